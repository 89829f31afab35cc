#pragma once

#include <cstdint>

namespace nembra {

// One colour of the indicator's gradation, as stored per battery band.
struct GradColor {
    int16_t Red = 0;
    int16_t Green = 0;
    int16_t Blue = 0;
};

} // namespace nembra
