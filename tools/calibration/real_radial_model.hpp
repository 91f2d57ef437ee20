// The library's radial model in real numbers, as the fit sees it: a
// position of the corrected picture goes to A + (p - A) k(|p - A| / n) in
// the camera's picture, with A the optical axis and n half the smaller
// side of the picture.
#pragma once

#include "lens-engineering/exact_mapping.hpp"

#include <array>
#include <cstdint>

namespace lc::calibration {

using engineering::Position;

struct PictureSize {
    uint32_t width = 0, height = 0;
    // The model's unit of radius for pictures of this size.
    double norm_radius() const { return (width < height ? width : height) / 2.0; }
};

struct RadialModel {
    std::array<double, 4> coefficients{1, 0, 0, 0}; // c1 .. c4
    Position axis{0, 0};                            // pixels
    double norm_radius = 1;                         // pixels

    // Where the camera sees the point that lies at `corrected` in the
    // corrected picture.
    Position camera_position(Position corrected) const;
};

// A plane-to-plane projective map, row by row, h[8] the bottom right.
struct Homography {
    std::array<double, 9> h{1, 0, 0, 0, 1, 0, 0, 0, 1};

    Position operator()(Position p) const;
    Homography after(const Homography &first) const; // this applied to first's result
};

} // namespace lc::calibration
