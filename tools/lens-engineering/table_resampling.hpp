// The corrected picture: every output pixel takes the input at the position
// the interpolated table maps it to, sampled bilinearly, as the dewarp
// block does with a camera frame; and the other way, the picture a lens
// makes of a straight one.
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

// The inverse: the picture the lens makes of a straight one, which
// resample_through_table turns back into it. Each output pixel q takes
// `straight` at the position p that the interpolated table maps onto q,
// found in the first grid cell whose mapped quadrilateral holds q; pixels
// onto which nothing maps are outside_colour. The output has the input's
// size.
RgbImage resample_through_inverse(const RgbImage &straight, const TableInterpolation &table);

} // namespace lc::engineering
