/*
 * Visits the pixels row by row, maps each through both the table and the exact function, and keeps
 * the worst deviation with its place while summing all of them for the mean.
 */
#include "lens-engineering/interpolation_accuracy.hpp"

#include <cmath>

namespace lc::engineering {

InterpolationAccuracy measure_accuracy(const TableInterpolation &table, uint32_t width, uint32_t height,
                                       const ExactMapping &exact) {
    InterpolationAccuracy result;
    // Below any distance, so the first pixel is recorded even when its deviation is 0.
    result.largest = -1;
    double sum = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
            const Position want = exact(px, py);
            const Position got = table.at(px, py);
            const double deviation = std::hypot(got.x - want.x, got.y - want.y);
            sum += deviation;
            // Strictly greater, so ties keep the earlier pixel. The mean is overwritten with 0
            // here and set after the loop.
            if (deviation > result.largest)
                result = {deviation, 0, {px, py}, want, got};
        }
    const double pixels = static_cast<double>(width) * height;
    result.mean = pixels > 0 ? sum / pixels : 0;
    if (result.largest < 0)
        result.largest = 0;
    return result;
}

} // namespace lc::engineering
