/*
 * Colours each pixel by the parity of its square's column plus row: with squares of 32, pixel (40,
 * 10) gives 1 + 0, so dark.
 */
#include "lens-engineering/checkerboard.hpp"

namespace lc::engineering {

RgbImage checkerboard(uint32_t width, uint32_t height, uint32_t square) {
    RgbImage image(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.set(x, y, (x / square + y / square) % 2 == 0 ? checkerboard_light : checkerboard_dark);
    return image;
}

} // namespace lc::engineering
