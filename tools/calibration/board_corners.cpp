#include "calibration/board_corners.hpp"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lc::calibration {
namespace {

// Half the side of the refinement window, in pixels of the searched copy:
// squares of 12 pixels and more there.
constexpr int refinement_window = 5;
// The searched copy's larger side at most; the detector's time grows with
// the pixels, and squares of 1000-pixel pictures are large enough for it.
constexpr uint32_t searched_side = 1280;
// A picture whose steepest edges rise by less than this share of its
// contrast per pixel is too soft for the detector: a blur of a sigma of 4
// pixels and more, or ramps ten pixels wide.
constexpr double least_sharpness = 0.1;
// Grey levels: a picture of less contrast shows no board at all.
constexpr double least_contrast = 32;

int reduction(const engineering::RgbImage &picture) {
    const uint32_t side = std::max(picture.width, picture.height);
    return side <= searched_side ? 1 : static_cast<int>((side + 999) / 1000);
}

// The steepest edges' rise per pixel over the contrast: the 99.9th
// percentile of the gradient against the spread of the grey values; none
// without contrast.
std::optional<double> sharpness(const cv::Mat &grey) {
    cv::Mat dx, dy, magnitude;
    cv::Sobel(grey, dx, CV_32F, 1, 0, 3, 1.0 / 8);
    cv::Sobel(grey, dy, CV_32F, 0, 1, 3, 1.0 / 8);
    cv::magnitude(dx, dy, magnitude);
    std::vector<float> values(magnitude.begin<float>(), magnitude.end<float>());
    const auto at = [&values](double share) {
        auto position = values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
        std::nth_element(values.begin(), position, values.end());
        return static_cast<double>(*position);
    };
    const double steepest = at(0.999);
    std::vector<uint8_t> levels(grey.begin<uint8_t>(), grey.end<uint8_t>());
    std::sort(levels.begin(), levels.end());
    const double contrast = levels[levels.size() * 99 / 100] - levels[levels.size() / 100];
    if (contrast < least_contrast)
        return std::nullopt;
    return steepest / contrast;
}

// Why no whole board was found on `grey`: part of one at the picture's
// edge, edges too soft, or part or all of a board of another size.
BoardSearch explain_miss(const cv::Mat &grey) {
    BoardSearch search;
    std::vector<cv::Point2f> part;
    bool at_edge = false;
    if (cv::findChessboardCornersSB(grey, cv::Size(3, 3), part, cv::CALIB_CB_LARGER | cv::CALIB_CB_NORMALIZE_IMAGE)) {
        search.corners_seen = part.size();
        const cv::Rect2f around = cv::boundingRect(part);
        // A square's side, roughly: the board's extent over its corners.
        const double square = std::sqrt(around.area() / std::max<double>(1, static_cast<double>(part.size())));
        at_edge = around.x < 2 * square || around.y < 2 * square || around.x + around.width > grey.cols - 2 * square ||
                  around.y + around.height > grey.rows - 2 * square;
    }
    const auto sharp = sharpness(grey);
    if (at_edge)
        search.miss = BoardMiss::out_of_frame;
    else if (sharp && *sharp < least_sharpness)
        search.miss = BoardMiss::blurred;
    else
        search.miss = part.empty() ? BoardMiss::none : BoardMiss::other_size;
    return search;
}

} // namespace

BoardSearch find_board(const engineering::RgbImage &picture, const BoardGeometry &board) {
    // The detector only reads the picture.
    const cv::Mat rgb(static_cast<int>(picture.height), static_cast<int>(picture.width), CV_8UC3,
                      const_cast<uint8_t *>(picture.samples.data()));
    cv::Mat grey, searched;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    const int s = reduction(picture);
    if (s > 1)
        cv::resize(grey, searched, cv::Size(grey.cols / s, grey.rows / s), 0, 0, cv::INTER_AREA);
    else
        searched = grey;
    std::vector<cv::Point2f> found;
    const cv::Size pattern(static_cast<int>(board.columns), static_cast<int>(board.rows));
    // Without CALIB_CB_ACCURACY: its upsampled copy costs three times the
    // time and twice the memory for what the refinement below does anyway.
    const int flags = cv::CALIB_CB_NORMALIZE_IMAGE;
    if (!cv::findChessboardCornersSB(searched, pattern, found, flags))
        return explain_miss(searched);
    // A pixel of the copy covers s x s pixels of the picture.
    for (auto &corner : found)
        corner = {(corner.x + 0.5f) * static_cast<float>(s) - 0.5f, (corner.y + 0.5f) * static_cast<float>(s) - 0.5f};
    // The detector's own positions keep a bias of up to a quarter pixel that
    // depends on where a corner falls within its pixel; the gradient-based
    // refinement removes it. Its window must stay within one square.
    const int window = refinement_window * s;
    cv::cornerSubPix(grey, found, cv::Size(window, window), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 100, 1e-4));
    BoardSearch search;
    search.corners.emplace();
    for (const auto &corner : found)
        search.corners->push_back({corner.x, corner.y});
    return search;
}

std::string board_miss_reason(const BoardSearch &search, const BoardGeometry &board) {
    const std::string size = std::to_string(board.columns) + "x" + std::to_string(board.rows);
    switch (search.miss) {
    case BoardMiss::out_of_frame:
        return "the board is partly outside the picture (" + std::to_string(search.corners_seen) +
               " corners seen at its edge): keep the whole " + size + " board and a margin in the picture";
    case BoardMiss::other_size:
        return "a board of " + std::to_string(search.corners_seen) + " inner corners, not " + size + " (" +
               std::to_string(board.columns * board.rows) + "): check --board";
    case BoardMiss::blurred:
        return "the picture is too blurred to find corners on: focus, and hold the camera and board still";
    case BoardMiss::none:
        break;
    }
    return "no " + size + " board found";
}

} // namespace lc::calibration
