// How far modelled corners lie from the detected ones: the root mean
// square and the largest of the distances, in pixels.
#pragma once

#include "calibration/homography.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace lc::calibration {

struct ReprojectionError {
    std::size_t corners = 0;
    double squares = 0; // the sum of the squared distances
    double largest = 0;

    double rms() const;
    void add(Position modelled, Position detected);
    void add(const ReprojectionError &other);
};

// Picture by picture, and over all pictures.
struct ReprojectionErrors {
    std::vector<ReprojectionError> pictures;
    ReprojectionError overall;
};

// `modelled` and `detected` hold the same corners, picture by picture; a
// corner without a modelled position is left out.
ReprojectionErrors reprojection_errors(const std::vector<std::vector<std::optional<Position>>> &modelled,
                                       const std::vector<std::vector<Position>> &detected);
ReprojectionErrors reprojection_errors(const std::vector<std::vector<Position>> &modelled,
                                       const std::vector<std::vector<Position>> &detected);

} // namespace lc::calibration
