// The corrected picture: every output pixel takes the input at the position
// the interpolated table maps it to, sampled bilinearly, as the dewarp
// block does with a camera frame.
#pragma once

#include "lens-engineering/rgb_image.hpp"
#include "lens-engineering/table_interpolation.hpp"

namespace lc::engineering {

// Output pixels whose source lies outside the input.
inline constexpr Rgb outside_colour{0, 0, 0};
// The grid overlay: the table's grid lines every 32 pixels.
inline constexpr Rgb grid_colour{255, 0, 0};

struct ResampleOptions {
    bool grid = false;
};

// The output has the input's size; the table must cover it.
RgbImage resample_through_table(const RgbImage &input, const TableInterpolation &table,
                                const ResampleOptions &options = {});

} // namespace lc::engineering
