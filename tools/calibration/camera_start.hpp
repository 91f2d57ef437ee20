// Where the camera's solve starts: from the boards' homographies alone
// (Zhang's closed form), or from OpenCV's pinhole calibration with k1 and
// k2 about a given axis.
#pragma once

#include "calibration/camera_model.hpp"

#include <optional>
#include <vector>

namespace lc::calibration {

// The pinhole camera and poses that the views' homographies (board frame
// to picture frame) imply, without distortion: with `principal_point`
// given (picture frame) only the focal length is solved for; without,
// the principal point too, from the boards' perspective. Nothing when the
// views do not determine it (boards all parallel to the picture, or a
// principal point far outside it).
std::optional<Camera> homography_start(const std::vector<BoardView> &views, std::optional<Position> principal_point);

// The same after the corners are freed of a distortion c3 about the
// picture's centre (or the kept axis): the c3 whose undistorted boards
// homographies fit best, searched on a grid and refined, so that a lens
// that distorts strongly still starts near its camera. Its c3 goes into
// the start.
std::optional<Camera> undistorted_homography_start(const std::vector<BoardView> &views, Position axis,
                                                   bool principal_point);

// OpenCV's calibration of the corners (pixels) with a pinhole camera whose
// principal point is `axis` (pixels) and its k1 and k2; the polynomial
// about the axis follows from where it puts the corners without
// distortion, by linear least squares: (p - A) = (u - A) k(|u - A| / n).
struct PinholeStart {
    Camera camera;
    double rms = 0;         // OpenCV's own, pixels
    double focal = 0;       // OpenCV's, pixels
    bool plausible = false; // near the corners, a focal length the picture allows, one-to-one
};
std::optional<PinholeStart> pinhole_start(const std::vector<std::vector<Position>> &pictures,
                                          const BoardGeometry &board, const FitSettings &settings, Position axis);

} // namespace lc::calibration
