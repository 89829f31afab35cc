#pragma once

#include "core/GradColor.h"

#include <cstdint>

namespace nembra {

class AppContext;
class FrmIndicator;

// Fills the colour tables of the six battery bands.
void MakeGradColor(AppContext& ctx);
// Paints one band's gradation on the indicator's persistent background.
void DrawGradation(AppContext& ctx, FrmIndicator& indicator, GradColor startColor, GradColor endColor);

} // namespace nembra
