// How far the mapped images of the four edge points (where the lines
// through the optical axis meet the image edges) lie outside the image.
#pragma once

#include "geometry/correction_model.hpp"

#include <cstdint>

namespace lc {

// Top and left are 0 for an edge point mapped inside the image; bottom and
// right are then negative.
struct EdgeMargins {
    int32_t top;
    int32_t bottom;
    int32_t left;
    int32_t right;
};

// Evaluates the four edge points through the model (one of them is pixel
// (0, 0) when the axis lies on an edge, which updates corner_fit_factor).
EdgeMargins calculate_edge_margins(const CorrectionModel &model) noexcept;

} // namespace lc
