// A plane-to-plane projective map: a board's plane to a picture, or a
// picture to another.
#pragma once

#include "lens-engineering/model_geometry.hpp"

#include <array>

namespace lc::calibration {

using engineering::Position;

// Row by row, h[8] the bottom right.
struct Homography {
    std::array<double, 9> h{1, 0, 0, 0, 1, 0, 0, 0, 1};

    Position operator()(Position p) const;
    Homography after(const Homography &first) const; // this applied to first's result
};

} // namespace lc::calibration
