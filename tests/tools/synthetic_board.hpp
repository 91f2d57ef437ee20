// Checkerboard photographs made from a known model, for the calibration's
// tests: board poses that cover the picture, the corners a perfect detector
// would find, and the pictures themselves.
#pragma once

#include "calibration/model_fit.hpp"
#include "lens-engineering/rgb_image.hpp"

#include <array>
#include <vector>

namespace lc::test {

using calibration::BoardGeometry;
using calibration::Homography;
using calibration::Position;
using engineering::ModelGeometry;
using tools::ImageSize;

// The model of a camera with these coefficients and optical axis taking
// pictures of `size`, in the library's unit of radius; scale 1.
inline ModelGeometry picture_model(const std::array<double, 4> &c, Position axis, ImageSize size) {
    return {c, 1, axis.x, axis.y, engineering::norm_radius_for(size.width, size.height), size.width, size.height};
}

// A 9x6 board of 20 mm squares.
inline constexpr BoardGeometry test_board{9, 6, 20};

// Eight poses of the board in front of a pinhole camera whose principal
// point is the model's optical axis: in the middle and near each corner,
// tilted, each wholly inside the picture with its margin. Board
// millimetres to corrected pixels.
std::vector<Homography> board_poses(ImageSize size, Position principal_point);

// `count` poses of the board in front of a pinhole camera whose principal
// point is the axis: tilted up to 35 degrees, spread over the picture,
// each wholly inside it with a margin of a square once distorted.
std::vector<Homography> spread_poses(const ModelGeometry &model, ImageSize size, std::size_t count,
                                     const BoardGeometry &board = test_board);

// Where the camera sees every board corner, picture by picture.
std::vector<std::vector<Position>> camera_corners(const ModelGeometry &model, const std::vector<Homography> &poses,
                                                  const BoardGeometry &board = test_board);

// The camera's picture of the board at `pose`: black and white squares, a
// white margin of one square and grey around it. Each edge between squares
// is a ramp two pixels wide, as a lens that blurs a little draws it (on
// sharper edges the corner refinement errs by up to a tenth of a pixel,
// depending on where a corner falls within its pixel).
engineering::RgbImage board_picture(const ModelGeometry &model, ImageSize size, const Homography &pose,
                                    const BoardGeometry &board = test_board);

// A grey picture with nothing on it.
engineering::RgbImage empty_picture(ImageSize size);

} // namespace lc::test
