// The board searched for in many pictures at once: one picture per worker
// in memory at a time, and only the corners kept.
#pragma once

#include "calibration/board_corners.hpp"

#include <optional>
#include <string>
#include <vector>

namespace lc::calibration {

struct PictureSearch {
    std::string file;
    ImageSize size;
    BoardSearch search;
    std::optional<std::string> unreadable; // why the file is no picture
};

// In the order of `files`; `workers` 0 takes one per core.
std::vector<PictureSearch> search_pictures(const std::vector<std::string> &files, const BoardGeometry &board,
                                           unsigned workers = 0);

} // namespace lc::calibration
