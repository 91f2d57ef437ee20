#include "calibration/result_gates.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace lc::calibration {
namespace {

// A corner detector places a sharp corner within a few tenths of a pixel;
// an error far above that is a wrong board size, a bent board or blur.
constexpr double largest_rms = 1.0;
// A picture stands out when it fits this many times worse than the median
// picture, and by more than the detector's precision.
constexpr double standout_ratio = 3, standout_rms = 0.5;
// Two pictures whose corners lie this close on average (pixels) are the
// same view, which adds nothing but weight.
constexpr double same_view = 1.0;
constexpr std::size_t fewest_views = 3;
constexpr double least_share = 0.2;
// A quarter of the picture whose share the boards cover is below this is
// bare.
constexpr double bare_share = 0.05;
// The fit failed, whatever the pictures, when it ends this far above
// OpenCV's calibration of the same corners (whose model has more terms but
// the same kind of camera): twice its RMS and a tenth of a pixel.
constexpr double failed_ratio = 2, failed_margin = 0.1;
// Coverage is counted on cells of this many pixels.
constexpr int cell = 8;

// `format` must take exactly one double; text beyond 63 characters is cut off.
std::string fixed(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Corners are paired by index, so `b` must be at least as long as `a`. An empty `a` gives 0, which
// counts as the same view.
double mean_distance(const std::vector<Position> &a, const std::vector<Position> &b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::hypot(a[i].x - b[i].x, a[i].y - b[i].y);
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

} // namespace

std::optional<std::size_t> Coverage::bare_quarter() const {
    const auto least = std::min_element(quarter_shares.begin(), quarter_shares.end());
    if (*least >= bare_share)
        return std::nullopt;
    return static_cast<std::size_t>(least - quarter_shares.begin());
}

const char *quarter_name(std::size_t quarter) {
    static const char *const names[] = {"top left", "top right", "bottom left", "bottom right"};
    return quarter < 4 ? names[quarter] : "";
}

Coverage coverage(const std::vector<std::vector<Position>> &corners, ImageSize size, Position axis,
                  double norm_radius) {
    Coverage result;
    const int columns = static_cast<int>((size.width + cell - 1) / cell);
    const int rows = static_cast<int>((size.height + cell - 1) / cell);
    cv::Mat covered = cv::Mat::zeros(rows, columns, CV_8U);
    bool first = true;
    for (const auto &picture : corners) {
        std::vector<cv::Point> cells, outline;
        for (const auto &p : picture) {
            cells.emplace_back(static_cast<int>(p.x / cell), static_cast<int>(p.y / cell));
            const double r = std::hypot(p.x - axis.x, p.y - axis.y) / norm_radius;
            result.smallest_radius = first ? r : std::min(result.smallest_radius, r);
            result.largest_radius = first ? r : std::max(result.largest_radius, r);
            first = false;
        }
        if (cells.size() < 3)
            continue;
        cv::convexHull(cells, outline);
        cv::fillConvexPoly(covered, outline, cv::Scalar(1));
    }
    result.share = static_cast<double>(cv::countNonZero(covered)) / (static_cast<double>(rows) * columns);
    const int half_columns = columns / 2, half_rows = rows / 2;
    const cv::Rect quarters[] = {{0, 0, half_columns, half_rows},
                                 {half_columns, 0, columns - half_columns, half_rows},
                                 {0, half_rows, half_columns, rows - half_rows},
                                 {half_columns, half_rows, columns - half_columns, rows - half_rows}};
    for (std::size_t q = 0; q < 4; ++q)
        if (quarters[q].area() > 0)
            result.quarter_shares[q] = static_cast<double>(cv::countNonZero(covered(quarters[q]))) / quarters[q].area();
    result.corner_radius =
        std::hypot(std::max(axis.x, size.width - axis.x), std::max(axis.y, size.height - axis.y)) / norm_radius;
    return result;
}

std::vector<std::string> failed_gates(const GateInput &input) {
    std::vector<std::string> failed;
    const auto &pictures = input.errors.pictures;
    const double rms = input.errors.overall.rms();
    // A solver that ended away from the best camera is no fault of a
    // picture: none is blamed then.
    const bool solver_failed = input.reference_rms && rms > failed_ratio * *input.reference_rms + failed_margin;
    if (solver_failed)
        failed.push_back("the fit failed: the corners lie " + fixed("%.2f", rms) +
                         " px from the model where OpenCV's calibration of the same corners reaches " +
                         fixed("%.2f", *input.reference_rms) +
                         " px: the solver ended away from the best camera, which no picture explains; try "
                         "--terms c1,c3, or more views from other places and angles");
    else if (rms > largest_rms)
        failed.push_back("the corners lie " + fixed("%.2f", rms) + " px from the model on average, far above a " +
                         "corner detector's precision (" + fixed("%.1f", largest_rms) +
                         " px at most): check --board (the inner corners, COLSxROWS), and that the board is flat "
                         "and the pictures sharp");
    if (!solver_failed && pictures.size() >= fewest_views) {
        std::vector<double> each;
        for (const auto &picture : pictures)
            each.push_back(picture.rms());
        std::vector<double> sorted = each;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        for (std::size_t i = 0; i < each.size(); ++i)
            if (each[i] > standout_rms && each[i] > standout_ratio * median)
                failed.push_back(input.files[i] + " fits at " + fixed("%.2f", each[i]) + " px against a median of " +
                                 fixed("%.2f", median) +
                                 " px: leave it out or take it again (a bent board, "
                                 "motion blur or a wrong detection)");
    }
    std::size_t distinct = input.corners.size();
    for (std::size_t i = 0; i < input.corners.size(); ++i)
        for (std::size_t j = i + 1; j < input.corners.size(); ++j)
            if (mean_distance(input.corners[i], input.corners[j]) < same_view) {
                failed.push_back(input.files[i] + " and " + input.files[j] +
                                 " show the same view: leave one out and take views from other places and angles");
                --distinct;
                break;
            }
    if (distinct < fewest_views)
        failed.push_back("only " + std::to_string(distinct) + " different views of the board; the fit needs at least " +
                         std::to_string(fewest_views) + ", 10 to 20 are better");
    if (input.coverage.share < least_share)
        failed.push_back("the boards cover " + fixed("%.0f", 100 * input.coverage.share) +
                         " % of the picture, less than " + fixed("%.0f", 100 * least_share) +
                         " %: put the board near every corner and edge of the picture");
    return failed;
}

} // namespace lc::calibration
