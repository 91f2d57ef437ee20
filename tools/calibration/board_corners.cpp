#include "calibration/board_corners.hpp"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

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
// Grey levels: a picture of less contrast shows no board at all, squares
// of less are blurred into one grey.
constexpr double least_contrast = 32;
// Pixels: the rise from 10 to 90 % of an edge blurred with a sigma of 4.
constexpr double least_rise = 10;

int reduction(const engineering::RgbImage &picture) {
    const uint32_t side = std::max(picture.width, picture.height);
    return side <= searched_side ? 1 : static_cast<int>((side + 999) / 1000);
}

// The grey level below which `share` of the pixels lie.
int grey_percentile(const cv::Mat &grey, double share) {
    std::array<std::size_t, 256> counts{};
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t *row = grey.ptr<uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x)
            ++counts[row[x]];
    }
    const auto wanted = static_cast<std::size_t>(share * static_cast<double>(grey.total()));
    std::size_t below = 0;
    for (int level = 0; level < 256; ++level)
        if ((below += counts[static_cast<std::size_t>(level)]) > wanted)
            return level;
    return 255;
}

// The steepest edges' rise per pixel over the contrast: the 99.9th
// percentile of the gradient against the spread of the grey values; none
// without contrast. Judged at full size: a reduced copy is sharper by its
// reduction.
std::optional<double> sharpness(const cv::Mat &grey) {
    const double contrast = grey_percentile(grey, 0.99) - grey_percentile(grey, 0.01);
    if (contrast < least_contrast)
        return std::nullopt;
    cv::Mat dx, dy, magnitude;
    cv::Sobel(grey, dx, CV_32F, 1, 0, 3, 1.0 / 8);
    cv::Sobel(grey, dy, CV_32F, 0, 1, 3, 1.0 / 8);
    cv::magnitude(dx, dy, magnitude);
    dx.release();
    dy.release();
    std::vector<float> values(magnitude.begin<float>(), magnitude.end<float>());
    magnitude.release();
    auto position = values.begin() + static_cast<std::ptrdiff_t>(0.999 * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), position, values.end());
    return static_cast<double>(*position) / contrast;
}

// The whole board by the detector on `searched`, in its pixels.
std::optional<std::vector<cv::Point2f>> detect(const cv::Mat &searched, const BoardGeometry &board) {
    std::vector<cv::Point2f> found;
    const cv::Size pattern(static_cast<int>(board.columns), static_cast<int>(board.rows));
    // Without CALIB_CB_ACCURACY: its upsampled copy costs three times the
    // time and twice the memory for what the refinement below does anyway.
    if (!cv::findChessboardCornersSB(searched, pattern, found, cv::CALIB_CB_NORMALIZE_IMAGE))
        return std::nullopt;
    return found;
}

// The shortest distance between neighbouring corners of a detected grid.
double smallest_square(const std::vector<cv::Point2f> &corners, int columns, int rows) {
    double square = std::numeric_limits<double>::infinity();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const cv::Point2f p = corners[static_cast<std::size_t>(r * columns + c)];
            if (c + 1 < columns)
                square = std::min(square, cv::norm(corners[static_cast<std::size_t>(r * columns + c + 1)] - p));
            if (r + 1 < rows)
                square = std::min(square, cv::norm(corners[static_cast<std::size_t>((r + 1) * columns + c)] - p));
        }
    return square;
}

// The corners of the copy reduced by `s`, refined on the whole picture;
// none when the refinement leaves a corner far from where it was found,
// which a board found in the wrong place, or a misread grid, does.
std::optional<std::vector<cv::Point2f>> refined(std::vector<cv::Point2f> found, int s, const cv::Mat &grey,
                                                const BoardGeometry &board) {
    // A pixel of the copy covers s x s pixels of the picture.
    for (auto &corner : found)
        corner = {(corner.x + 0.5f) * static_cast<float>(s) - 0.5f, (corner.y + 0.5f) * static_cast<float>(s) - 0.5f};
    const std::vector<cv::Point2f> before = found;
    const double square = smallest_square(before, static_cast<int>(board.columns), static_cast<int>(board.rows));
    // The detector's own positions keep a bias of up to a quarter pixel that
    // depends on where a corner falls within its pixel; the gradient-based
    // refinement removes it. Its window must stay within one square.
    const int window = std::max(2, std::min(refinement_window * s, static_cast<int>(0.4 * square)));
    cv::cornerSubPix(grey, found, cv::Size(window, window), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 100, 1e-4));
    // On soft edges a corner may move by a third of a square; one that
    // moves by half of one was not where the detector put it.
    for (std::size_t i = 0; i < found.size(); ++i)
        if (cv::norm(found[i] - before[i]) > 0.5 * square)
            return std::nullopt;
    return found;
}

// What part of a board the detector sees at full size, where it is, and
// whether the board goes on beyond it.
struct Part {
    int columns = 0, rows = 0;
    std::vector<cv::Point2f> corners; // row by row
    // Grid (column, row) to pixels near each side (top, bottom, left,
    // right): from the corners of the three lines there only, which bend
    // with the lens less than the whole grid does.
    std::array<cv::Mat, 4> near_side;
};

std::optional<Part> grown_from(const cv::Mat &grey, int seed) {
    Part part;
    cv::Mat meta;
    if (!cv::findChessboardCornersSB(grey, cv::Size(seed, seed), part.corners,
                                     cv::CALIB_CB_LARGER | cv::CALIB_CB_NORMALIZE_IMAGE, meta) ||
        part.corners.empty())
        return std::nullopt;
    part.columns = meta.cols;
    part.rows = meta.rows;
    if (static_cast<std::size_t>(part.columns * part.rows) != part.corners.size())
        return std::nullopt;
    for (int side = 0; side < 4; ++side) {
        std::vector<cv::Point2f> at, seen;
        for (int r = 0; r < part.rows; ++r)
            for (int c = 0; c < part.columns; ++c) {
                const int line = side == 0 ? r : side == 1 ? part.rows - 1 - r : side == 2 ? c : part.columns - 1 - c;
                if (line < 3) {
                    at.emplace_back(static_cast<float>(c), static_cast<float>(r));
                    seen.push_back(part.corners[static_cast<std::size_t>(r * part.columns + c)]);
                }
            }
        part.near_side[static_cast<std::size_t>(side)] = cv::findHomography(at, seen);
        if (part.near_side[static_cast<std::size_t>(side)].empty())
            return std::nullopt;
    }
    return part;
}

// The detector grows a board from the smallest one it finds; from 3x3
// corners it sometimes stops there, from 4x4 it misses boards of three
// rows. The larger of the two.
std::optional<Part> part_seen(const cv::Mat &grey) {
    auto part = grown_from(grey, 3);
    if (part && part->corners.size() > 9)
        return part;
    auto larger = grown_from(grey, 4);
    return larger ? larger : part;
}

// The grid positions `ring` squares beyond the part's outer corners on
// one side (0 top, 1 bottom, 2 left, 3 right); at a half square, the
// centres of the squares there.
std::vector<cv::Point2d> side_beyond(const Part &part, double ring, int side) {
    std::vector<cv::Point2d> positions;
    const double left = -ring, top = -ring, right = part.columns - 1 + ring, bottom = part.rows - 1 + ring;
    if (side < 2)
        for (double c = left; c <= right + 1e-9; c += 1)
            positions.emplace_back(c, side == 0 ? top : bottom);
    else
        for (double r = top; r <= bottom + 1e-9; r += 1)
            positions.emplace_back(side == 2 ? left : right, r);
    return positions;
}

std::vector<cv::Point2d> in_pixels(const Part &part, const std::vector<cv::Point2d> &positions, int side) {
    std::vector<cv::Point2d> points;
    cv::perspectiveTransform(positions, points, part.near_side[static_cast<std::size_t>(side)]);
    return points;
}

bool inside(const cv::Point2d &p, const cv::Mat &grey, double margin) {
    return p.x >= margin && p.y >= margin && p.x <= grey.cols - 1 - margin && p.y <= grey.rows - 1 - margin;
}

// Whether the corners next to the part lie outside the picture, or too
// near its edge for the detector: there the board is cut off.
bool reaches_edge(const Part &part, const cv::Mat &grey) {
    const double margin = 0.5 * smallest_square(part.corners, part.columns, part.rows);
    for (int side = 0; side < 4; ++side)
        for (const auto &p : in_pixels(part, side_beyond(part, 1, side), side))
            if (!inside(p, grey, margin))
                return true;
    return false;
}

// How strongly the squares centred `ring` squares beyond the part's
// outer corners on `side` alternate as a board's do: half the difference
// of their grey levels, about 0 on a plain margin; none when they are not
// all in the picture.
std::optional<double> checker_strength(const Part &part, const cv::Mat &grey, double ring, int side) {
    const auto positions = side_beyond(part, ring, side);
    const auto points = in_pixels(part, positions, side);
    double sum = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!inside(points[i], grey, 0))
            return std::nullopt;
        const long parity = std::lround(std::floor(positions[i].x) + std::floor(positions[i].y));
        const uint8_t level =
            grey.at<uint8_t>(static_cast<int>(std::lround(points[i].y)), static_cast<int>(std::lround(points[i].x)));
        sum += (parity % 2 == 0 ? 1 : -1) * static_cast<double>(level);
    }
    return std::fabs(sum) / static_cast<double>(points.size());
}

// Whether the board ends at the part on every side: its outermost squares
// alternate, the ones beyond them, all in the picture, no longer do.
bool board_ends(const Part &part, const cv::Mat &grey) {
    for (int side = 0; side < 4; ++side) {
        const auto outermost = checker_strength(part, grey, 0.5, side);
        const auto beyond = checker_strength(part, grey, 1.5, side);
        if (!outermost || !beyond || *beyond >= 0.3 * *outermost)
            return false;
    }
    return true;
}

// How far apart the part's dark and light squares are, in grey levels:
// the levels at their centres, each the middle of its four corners.
double square_contrast(const Part &part, const cv::Mat &grey) {
    std::array<double, 2> sum{}, count{};
    const auto at = [&part](int c, int r) { return part.corners[static_cast<std::size_t>(r * part.columns + c)]; };
    for (int r = 0; r + 1 < part.rows; ++r)
        for (int c = 0; c + 1 < part.columns; ++c) {
            const cv::Point2f centre = (at(c, r) + at(c + 1, r) + at(c, r + 1) + at(c + 1, r + 1)) * 0.25f;
            const auto parity = static_cast<std::size_t>((r + c) % 2);
            sum[parity] +=
                grey.at<uint8_t>(static_cast<int>(std::lround(centre.y)), static_cast<int>(std::lround(centre.x)));
            ++count[parity];
        }
    if (count[0] == 0 || count[1] == 0)
        return 255;
    return std::fabs(sum[0] / count[0] - sum[1] / count[1]);
}

// Whether the part's squares are too soft for the detector: blurred
// nearly into one grey, or, on squares large enough to measure it (OpenCV
// prints to standard output and measures nothing on smaller ones), with
// edges that rise over half a square or over ten pixels (a blur of a
// sigma of 4 pixels). Judged on the squares themselves, at full size.
bool part_blurred(const Part &part, const cv::Mat &grey) {
    if (square_contrast(part, grey) < least_contrast)
        return true;
    const double square = smallest_square(part.corners, part.columns, part.rows);
    if (square < 12)
        return false;
    const cv::Scalar edges = cv::estimateChessboardSharpness(grey, cv::Size(part.columns, part.rows), part.corners);
    // 9999 where no edge could be measured.
    return edges[0] < 9999 && (edges[0] > std::min(least_rise, 0.5 * square) || edges[2] - edges[1] < least_contrast);
}

// Without even part of a board: the picture's steepest edges.
bool whole_blurred(const cv::Mat &grey) {
    const auto sharp = sharpness(grey);
    return sharp && *sharp < least_sharpness;
}

// Why no whole board was found on the picture: a board of another size,
// part of one cut off by the picture's edge, edges too soft, or part of a
// board.
BoardSearch explain_miss(const cv::Mat &grey, const BoardGeometry &board, const std::optional<Part> &part) {
    BoardSearch search;
    if (part) {
        // Named the way round --board names the board.
        const bool across = (part->columns >= part->rows) == (board.columns >= board.rows);
        search.columns_seen = static_cast<uint32_t>(across ? part->columns : part->rows);
        search.rows_seen = static_cast<uint32_t>(across ? part->rows : part->columns);
    }
    const auto seen_long = static_cast<uint32_t>(std::max(search.columns_seen, search.rows_seen));
    const auto seen_short = static_cast<uint32_t>(std::min(search.columns_seen, search.rows_seen));
    const uint32_t wanted_long = std::max(board.columns, board.rows),
                   wanted_short = std::min(board.columns, board.rows);
    const bool blurred = part ? part_blurred(*part, grey) : whole_blurred(grey);
    if (part && (seen_long > wanted_long || seen_short > wanted_short || board_ends(*part, grey)))
        search.miss = BoardMiss::other_size;
    else if (part && reaches_edge(*part, grey))
        search.miss = BoardMiss::out_of_frame;
    else if (blurred)
        search.miss = BoardMiss::blurred;
    else
        search.miss = part ? BoardMiss::part : BoardMiss::none;
    return search;
}

BoardSearch found_at(const std::vector<cv::Point2f> &corners) {
    BoardSearch search;
    search.corners.emplace();
    for (const auto &corner : corners)
        search.corners->push_back({corner.x, corner.y});
    return search;
}

} // namespace

BoardSearch find_board(const engineering::RgbImage &picture, const BoardGeometry &board) {
    // The detector only reads the picture.
    const cv::Mat rgb(static_cast<int>(picture.height), static_cast<int>(picture.width), CV_8UC3,
                      const_cast<uint8_t *>(picture.samples.data()));
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    std::optional<std::vector<cv::Point2f>> corners;
    // The reduced copy first, for speed; where it shows no board or one
    // that the picture does not confirm, the picture itself.
    const int s = reduction(picture);
    if (s > 1) {
        cv::Mat searched;
        cv::resize(grey, searched, cv::Size(grey.cols / s, grey.rows / s), 0, 0, cv::INTER_AREA);
        if (auto found = detect(searched, board))
            corners = refined(std::move(*found), s, grey, board);
    }
    if (corners)
        return found_at(*corners);
    // The detector takes some 70 bytes a pixel on a whole large picture
    // (800 MB at 4000x3000): one such search at a time, whatever the
    // workers.
    static std::mutex full_size;
    std::unique_lock<std::mutex> alone(full_size, std::defer_lock);
    if (s > 1)
        alone.lock();
    if (auto found = detect(grey, board))
        corners = refined(std::move(*found), 1, grey, board);
    // The detector grows a board from a part where it does not find the
    // whole one at once; grown to the board's size, it is the board.
    std::optional<Part> part;
    if (!corners) {
        part = part_seen(grey);
        if (part && static_cast<uint32_t>(part->columns) == board.columns &&
            static_cast<uint32_t>(part->rows) == board.rows)
            corners = refined(part->corners, 1, grey, board);
    }
    if (!corners)
        return explain_miss(grey, board, part);
    return found_at(*corners);
}

std::string board_miss_reason(const BoardSearch &search, const BoardGeometry &board) {
    const auto named = [](uint32_t columns, uint32_t rows) {
        return std::to_string(columns) + "x" + std::to_string(rows);
    };
    const std::string size = named(board.columns, board.rows);
    const std::string seen = named(search.columns_seen, search.rows_seen);
    switch (search.miss) {
    case BoardMiss::out_of_frame:
        return "the board is partly outside the picture (a " + seen + " part of it seen at the edge): keep the whole " +
               size + " board and a margin in the picture";
    case BoardMiss::other_size:
        return "a board of " + seen + " inner corners, not " + size + ": check --board";
    case BoardMiss::blurred:
        return "the picture is too blurred to find corners on: focus, and hold the camera and board still";
    case BoardMiss::part:
        return "only a " + seen + " part of the " + size +
               " board found: light the board evenly, without glare, or check --board";
    case BoardMiss::none:
        break;
    }
    return "no " + size + " board found";
}

} // namespace lc::calibration
