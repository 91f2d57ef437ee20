// The solvers work in frames where every number is near 1: board corners
// about the board's centre in units of half its larger extent, picture
// positions about the picture's centre in units of the model's radius.
#pragma once

#include "calibration/homography.hpp"
#include "calibration/model_fit.hpp"

#include <algorithm>

namespace lc::calibration {

struct Frame {
    Position origin;
    double unit;
    Position in(Position p) const { return {(p.x - origin.x) / unit, (p.y - origin.y) / unit}; }
    Position out(Position p) const { return {origin.x + p.x * unit, origin.y + p.y * unit}; }
    Homography to_frame() const { return {{1 / unit, 0, -origin.x / unit, 0, 1 / unit, -origin.y / unit, 0, 0, 1}}; }
    Homography from_frame() const { return {{unit, 0, origin.x, 0, unit, origin.y, 0, 0, 1}}; }
};

inline Frame board_frame(const BoardGeometry &board) {
    const double extent = std::max(board.columns - 1, board.rows - 1) * board.square / 2;
    return {{(board.columns - 1) * board.square / 2, (board.rows - 1) * board.square / 2}, extent > 0 ? extent : 1};
}

inline Frame picture_frame(ImageSize size) {
    return {{size.width / 2.0, size.height / 2.0}, engineering::norm_radius_for(size.width, size.height)};
}

// One board's corners and where they were seen, both in their frames.
struct BoardView {
    std::vector<Position> board, seen;
};

} // namespace lc::calibration
