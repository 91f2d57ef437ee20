#include "calibration/board_corners.hpp"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace lc::calibration {
namespace {

// Half the side of the refinement window, in pixels: squares of 12 pixels
// and more.
constexpr int refinement_window = 5;

} // namespace

std::optional<std::vector<Position>> find_board_corners(const engineering::RgbImage &picture,
                                                        const BoardGeometry &board) {
    // The detector only reads the picture.
    const cv::Mat rgb(static_cast<int>(picture.height), static_cast<int>(picture.width), CV_8UC3,
                      const_cast<uint8_t *>(picture.samples.data()));
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    std::vector<cv::Point2f> found;
    const cv::Size pattern(static_cast<int>(board.columns), static_cast<int>(board.rows));
    if (!cv::findChessboardCornersSB(grey, pattern, found, cv::CALIB_CB_NORMALIZE_IMAGE | cv::CALIB_CB_ACCURACY))
        return std::nullopt;
    // The detector's own positions keep a bias of up to a quarter pixel that
    // depends on where a corner falls within its pixel; the gradient-based
    // refinement removes it. Its window must stay within one square.
    cv::cornerSubPix(grey, found, cv::Size(refinement_window, refinement_window), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 100, 1e-4));
    std::vector<Position> corners;
    for (const auto &corner : found)
        corners.push_back({corner.x, corner.y});
    return corners;
}

} // namespace lc::calibration
