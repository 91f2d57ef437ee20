// An 8-bit RGB picture in memory, rows top to bottom, no padding.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace lc::engineering {

using Rgb = std::array<uint8_t, 3>;

// Packed RGB samples with their size. Coordinates are not checked, so callers must keep x below
// width and y below height.
struct RgbImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> samples; // width * height * 3

    RgbImage() = default;
    // Widened before multiplying, so that large sizes do not wrap in 32 bits. The samples start at
    // 0, which is black.
    RgbImage(uint32_t w, uint32_t h) : width(w), height(h), samples(std::size_t{w} * h * 3) {}

    Rgb at(uint32_t x, uint32_t y) const {
        const std::size_t i = index(x, y);
        return {samples[i], samples[i + 1], samples[i + 2]};
    }
    void set(uint32_t x, uint32_t y, Rgb colour) {
        const std::size_t i = index(x, y);
        samples[i] = colour[0];
        samples[i + 1] = colour[1];
        samples[i + 2] = colour[2];
    }

  private:
    // In a picture 4 wide, pixel (1, 1) starts at (4 + 1) * 3 = 15.
    std::size_t index(uint32_t x, uint32_t y) const { return (std::size_t{y} * width + x) * 3; }
};

} // namespace lc::engineering
