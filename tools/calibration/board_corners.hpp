// The inner corners of a checkerboard in a picture, found by OpenCV's
// sector-based detector and refined to a fraction of a pixel; for a
// picture without the whole board, why not.
#pragma once

#include "calibration/model_fit.hpp"
#include "lens-engineering/rgb_image.hpp"

#include <optional>
#include <string>
#include <vector>

namespace lc::calibration {

enum class BoardMiss {
    none,         // no checkerboard
    out_of_frame, // part of a board, at the picture's edge
    other_size,   // a whole board, with other numbers of corners
    blurred,      // edges too soft to find corners on
    part,         // part of a board, inside the picture
};

struct BoardSearch {
    std::optional<std::vector<Position>> corners; // in board_points order
    BoardMiss miss = BoardMiss::none;             // when there are none
    uint32_t columns_seen = 0, rows_seen = 0;     // inner corners of a part or other board
};

// Large pictures are searched on a reduced copy, the corners then refined
// at full size; where the copy shows no board, or one the refinement does
// not confirm, the whole picture is searched. Why not is judged on the
// whole picture.
BoardSearch find_board(const engineering::RgbImage &picture, const BoardGeometry &board);

// Why a picture was skipped, for a message that goes on "... : skipped".
std::string board_miss_reason(const BoardSearch &search, const BoardGeometry &board);

} // namespace lc::calibration
