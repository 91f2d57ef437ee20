// calibrate's board search at scale: 15 rendered 1080p pictures of a 9x6
// board (30 mm squares, blur sigma 0.7, noise sigma 1.5 grey levels),
// searched one after another and on 4 workers; the time per picture and
// the process's peak memory. Goals: at most 0.3 s per picture on 4 cores,
// at most 400 MB for the 15.
#include "calibration/picture_search.hpp"
#include "lens-engineering/image_file.hpp"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace lc;

constexpr int width = 1920, height = 1080;
constexpr double square = 30, focal = 1100;
const calibration::BoardGeometry board{9, 6, square};

// The board with its white margin of a square, `pixels` per millimetre.
cv::Mat board_raster(double pixels) {
    // The 9x6 board counts inner corners, so it has one more square each way: 10 by 7.
    const int columns = static_cast<int>(board.columns) + 1, rows = static_cast<int>(board.rows) + 1;
    // At 8 raster pixels per millimetre a 30 mm square is 240 pixels, and with a margin square on
    // each side the raster is 2880 by 2160.
    const int side = static_cast<int>(std::lround(square * pixels));
    cv::Mat raster(side * (rows + 2), side * (columns + 2), CV_8U, cv::Scalar(255));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if ((r + c) % 2 == 0)
                raster(cv::Rect(side * (c + 1), side * (r + 1), side, side)).setTo(0);
    return raster;
}

engineering::RgbImage render(const cv::Mat &raster, double pixels, double about_x, double about_y, double at_x,
                             double at_y, double distance, std::mt19937 &random) {
    cv::Mat rotation;
    cv::Rodrigues(cv::Vec3d(about_x, about_y, 0.1 * about_x), rotation);
    const double centre_x = board.columns * square / 2, centre_y = board.rows * square / 2;
    const cv::Matx33d camera(focal, 0, width / 2.0, 0, focal, height / 2.0, 0, 0, 1);
    const cv::Matx33d r(rotation);
    // Chosen so that the board's origin projects to the fraction (at_x, at_y) of the picture:
    // focal * t[0] / distance + width / 2 gives at_x * width, so at_x = 0.25 lands on column 480
    // at any distance.
    const cv::Vec3d t((at_x - 0.5) * width / focal * distance, (at_y - 0.5) * height / focal * distance, distance);
    // Raster pixel -> board millimetres about the board's centre -> camera.
    const cv::Matx33d to_board(1 / pixels, 0, -centre_x - square, 0, 1 / pixels, -centre_y - square, 0, 0, 1);
    // The board is flat (z = 0), so the rotation's third column drops out and the translation
    // takes its place, leaving a 3x3 matrix that can be chained into one homography.
    const cv::Matx33d plane(r(0, 0), r(0, 1), t[0], r(1, 0), r(1, 1), t[1], r(2, 0), r(2, 1), t[2]);
    const cv::Matx33d homography = camera * plane * to_board;
    cv::Mat grey;
    cv::warpPerspective(raster, grey, cv::Mat(homography), cv::Size(width, height), cv::INTER_AREA, cv::BORDER_CONSTANT,
                        cv::Scalar(128));
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.7);
    std::normal_distribution<double> noise(0, 1.5);
    engineering::RgbImage picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Clamped before the cast because noise can push white above 255 or black below 0, and
            // converting an out-of-range double to uint8_t is undefined.
            const auto v = static_cast<uint8_t>(std::clamp(grey.at<uint8_t>(y, x) + noise(random), 0.0, 255.0));
            picture.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), {v, v, v});
        }
    return picture;
}

// ru_maxrss is a high-water mark in kilobytes on Linux: it never falls, so a later reading
// includes everything before it.
double peak_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main() {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("lc-calibration-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const double pixels = 8; // raster pixels per millimetre
    const cv::Mat raster = board_raster(pixels);
    // The fixed seed repeats the same noise from run to run; the generator is shared, so each
    // picture's noise depends on the pictures rendered before it.
    std::mt19937 random(24);
    std::vector<std::string> files;
    for (int i = 0; i < 15; ++i) {
        const double about_x = 0.45 * std::sin(i * 1.3), about_y = 0.45 * std::cos(i * 0.7);
        // 7 and 4 share no factor with 15, so each coordinate takes 15 distinct steps: at_x spans
        // 0.25 to 0.75 (i = 1 gives 0.5) and at_y 0.3 to 0.7.
        const double at_x = 0.25 + 0.5 * ((i * 7) % 15) / 14.0, at_y = 0.3 + 0.4 * ((i * 4) % 15) / 14.0;
        files.push_back((directory / (std::to_string(i) + ".png")).string());
        engineering::write_png(render(raster, pixels, about_x, about_y, at_x, at_y, 900 + 40 * (i % 5), random),
                               files.back());
    }
    // Read after rendering, so that the final peak can be told apart from what making the pictures
    // needed.
    const double before = peak_megabytes();
    for (const unsigned workers : {1u, 4u}) {
        const auto start = std::chrono::steady_clock::now();
        const auto results = calibration::search_pictures(files, board, workers);
        // Wall-clock time; divided by the number of pictures below, it gives throughput with 4
        // workers, not the duration of a single search.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::size_t found = 0;
        for (const auto &result : results)
            found += result.search.corners.has_value();
        std::printf("%u worker(s): %zu of %zu boards found, %.3f s per 1920x1080 picture (%.2f s in all)\n", workers,
                    found, files.size(), seconds / static_cast<double>(files.size()), seconds);
    }
    std::printf("peak memory: %.0f MB (%.0f MB before the searches)\n", peak_megabytes(), before);
    std::filesystem::remove_all(directory);
    return 0;
}
