// How far the mapped images of the four edge points (where the lines
// through the optical axis meet the image edges) lie outside the image.
#pragma once

#include "geometry/radial_model.hpp"

#include <cstdint>

namespace lc {

// Top and left are 0 for an edge point mapped inside the image; bottom and
// right are then negative.
struct EdgeMargins {
    int32_t top;
    int32_t bottom;
    int32_t left;
    int32_t right;

    friend constexpr bool operator==(const EdgeMargins &, const EdgeMargins &) = default;
};

// The four edge points of a width x height image mapped through `model`,
// limited by `fit_limit` (an edge point at pixel (0, 0), where the axis lies
// on an edge, by its own corner limit).
EdgeMargins calculate_edge_margins(const CorrectionModel &model, uint32_t width, uint32_t height,
                                   double fit_limit) noexcept;

} // namespace lc
