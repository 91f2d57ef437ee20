// How far the interpolated table strays from the exact mapping, over every
// pixel of the image.
#pragma once

#include "lens-engineering/model_geometry.hpp"
#include "lens-engineering/table_interpolation.hpp"

#include <functional>

namespace lc::engineering {

struct InterpolationAccuracy {
    double largest = 0;             // pixels
    double mean = 0;                // pixels
    PixelPosition largest_at{0, 0}; // the first pixel, row by row, with the largest deviation
    Position exact_there{0, 0}, interpolated_there{0, 0};
};

using ExactMapping = std::function<Position(int32_t x, int32_t y)>;

// Deviations are Euclidean distances between the two mapped positions.
InterpolationAccuracy measure_accuracy(const TableInterpolation &table, uint32_t width, uint32_t height,
                                       const ExactMapping &exact);

} // namespace lc::engineering
