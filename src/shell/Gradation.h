#pragma once

#include "core/GradColor.h"

#include <cstdint>

class QImage;

namespace nembra {

class AppContext;
class FrmIndicator;

// Fills the colour tables of the six battery bands.
void MakeGradColor(AppContext& ctx);
// The rows of a gradation on a surface `width` by `height` pixels of the window, whatever its
// pixel ratio: row i covers the device rows of window row i exactly.
void PaintGradationRows(QImage& surface, int width, int height, GradColor startColor, GradColor endColor);
// Paints one band's gradation on the indicator's persistent background.
void DrawGradation(AppContext& ctx, FrmIndicator& indicator, GradColor startColor, GradColor endColor);

} // namespace nembra
