// The board's corners and the detected ones in OpenCV's types, for the
// units that call its calibration.
#pragma once

#include "calibration/model_fit.hpp"

#include <opencv2/core/types.hpp>

#include <vector>

namespace lc::calibration {

// The board's corners on its plane z = 0, in board_points order.
inline std::vector<cv::Point3f> board_plane(const BoardGeometry &board) {
    std::vector<cv::Point3f> plane;
    for (const auto &corner : board_points(board))
        plane.emplace_back(static_cast<float>(corner.x), static_cast<float>(corner.y), 0.0f);
    return plane;
}

inline std::vector<std::vector<cv::Point2f>> image_points(const std::vector<std::vector<Position>> &pictures) {
    std::vector<std::vector<cv::Point2f>> images;
    for (const auto &picture : pictures) {
        images.emplace_back();
        for (const auto &p : picture)
            images.back().emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    return images;
}

} // namespace lc::calibration
