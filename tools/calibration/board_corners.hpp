// The inner corners of a checkerboard in a picture, found by OpenCV's
// sector-based detector and refined to a fraction of a pixel.
#pragma once

#include "calibration/model_fit.hpp"
#include "lens-engineering/rgb_image.hpp"

#include <optional>
#include <vector>

namespace lc::calibration {

// Every inner corner, in board_points order, or nothing when the picture
// does not show the whole board.
std::optional<std::vector<Position>> find_board_corners(const engineering::RgbImage &picture,
                                                        const BoardGeometry &board);

} // namespace lc::calibration
