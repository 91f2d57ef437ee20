#include "lens-engineering/table_resampling.hpp"

#include "geometry/table_layout.hpp"

#include <cmath>

namespace lc::engineering {
namespace {

// The input at a position between pixel centres; a position less than a
// pixel beyond the outermost centres takes the edge pixels.
Rgb sample(const RgbImage &image, Position at) {
    const double max_x = image.width - 1.0, max_y = image.height - 1.0;
    if (!(at.x > -1 && at.y > -1 && at.x < image.width && at.y < image.height))
        return outside_colour;
    const double x = std::fmin(std::fmax(at.x, 0.0), max_x), y = std::fmin(std::fmax(at.y, 0.0), max_y);
    const auto x0 = static_cast<uint32_t>(x), y0 = static_cast<uint32_t>(y);
    const uint32_t x1 = x0 + 1 < image.width ? x0 + 1 : x0, y1 = y0 + 1 < image.height ? y0 + 1 : y0;
    const double tx = x - x0, ty = y - y0;
    Rgb result{};
    for (std::size_t channel = 0; channel < result.size(); ++channel) {
        const double top = image.at(x0, y0)[channel] * (1 - tx) + image.at(x1, y0)[channel] * tx;
        const double bottom = image.at(x0, y1)[channel] * (1 - tx) + image.at(x1, y1)[channel] * tx;
        result[channel] = static_cast<uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
    }
    return result;
}

bool on_grid_line(uint32_t x, uint32_t y) { return x % grid_spacing == 0 || y % grid_spacing == 0; }

} // namespace

RgbImage resample_through_table(const RgbImage &input, const TableInterpolation &table,
                                const ResampleOptions &options) {
    RgbImage output(input.width, input.height);
    for (uint32_t y = 0; y < output.height; ++y)
        for (uint32_t x = 0; x < output.width; ++x) {
            const bool grid = options.grid && on_grid_line(x, y);
            output.set(x, y,
                       grid ? grid_colour : sample(input, table.at(static_cast<int32_t>(x), static_cast<int32_t>(y))));
        }
    return output;
}

} // namespace lc::engineering
