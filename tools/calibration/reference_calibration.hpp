// OpenCV's own camera calibration on the same corners, with its default
// model (focal lengths, principal point, k1 k2 p1 p2 k3 and a pose per
// picture): the figure our purely radial model is measured against.
#pragma once

#include "calibration/model_fit.hpp"
#include "calibration/reprojection_error.hpp"

#include <array>
#include <optional>
#include <vector>

namespace lc::calibration {

struct ReferenceCalibration {
    ReprojectionErrors errors;
    double focal_x = 0, focal_y = 0; // pixels
    Position principal_point{0, 0};
    std::array<double, 5> distortion{}; // k1 k2 p1 p2 k3
    std::vector<double> distances;      // camera to the board's first corner, in the board's unit
};

// At least one picture; more than three to determine its model. Nothing
// when OpenCV's calibration fails.
std::optional<ReferenceCalibration> calibrate_reference(const std::vector<std::vector<Position>> &pictures,
                                                        const BoardGeometry &board, ImageSize size);

// Whether OpenCV's camera is one: a finite error, square pixels and its
// principal point in the picture.
bool reference_sane(const ReferenceCalibration &reference, ImageSize size);

// Whether OpenCV's fit is a yardstick: sane, and no more than twice our
// error on the same corners (when its solver diverged it is more).
bool reference_plausible(const ReferenceCalibration &reference, const ReprojectionError &ours, ImageSize size);

} // namespace lc::calibration
