#pragma once

#include <cstdint>

namespace nembra {

class AppContext;
class FrmIndicator;

struct GradColor {
    int16_t Red = 0;
    int16_t Green = 0;
    int16_t Blue = 0;
};

// Fills the colour tables of the six battery bands.
void MakeGradColor(AppContext& ctx);
// Paints one band's gradation on the indicator's persistent background.
void DrawGradation(AppContext& ctx, FrmIndicator& indicator, GradColor startColor, GradColor endColor);

} // namespace nembra
