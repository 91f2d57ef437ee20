// The test picture of the preview: black and white squares from the top
// left corner, whose edges show at once whether straight lines stay
// straight.
#pragma once

#include "lens-engineering/rgb_image.hpp"

namespace lc::engineering {

inline constexpr Rgb checkerboard_dark{0, 0, 0};
inline constexpr Rgb checkerboard_light{255, 255, 255};

// `square` pixels per side, at least 1; the top left square is light.
RgbImage checkerboard(uint32_t width, uint32_t height, uint32_t square);

} // namespace lc::engineering
