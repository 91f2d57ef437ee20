/*
 * Draws a calibration's result as an SVG and as PNGs. The SVG takes two passes over the same
 * corners: the first finds the largest error, which sets the scale, and the second draws the
 * corners with that scale. The two PNG writers read the picture from its file again, draw on it or
 * resample it in memory, and write the result to `path`.
 */
#include "calibration/calibration_pictures.hpp"

#include "lens-engineering/image_file.hpp"
#include "lens-engineering/table_resampling.hpp"

#include <glib.h>
#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace lc::calibration {
namespace {

// unique_ptr calls this only for a pointer that is not null, so a file that failed to open never
// reaches fclose, and an open one is closed on a throw too.
struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};

std::string number(double value) {
    char text[G_ASCII_DTOSTR_BUF_SIZE];
    // g_ascii_formatd writes a decimal point whatever the locale; a comma would split a coordinate
    // in two for an SVG reader.
    g_ascii_formatd(text, sizeof text, "%.2f", value);
    return text;
}

// A picture the search has read: one cut off was used with a warning
// then, and is drawn as it is.
engineering::RgbImage read_again(const std::string &file) {
    std::string damage;
    return engineering::read_image(file, &damage);
}

} // namespace

void write_residual_svg(const std::vector<std::vector<Position>> &detected,
                        const std::vector<std::vector<Position>> &modelled, ImageSize size, const std::string &path) {
    double largest = 0;
    // modelled is indexed by the sizes of detected, so it must hold at least as many pictures and
    // corners, in the same order.
    for (std::size_t p = 0; p < detected.size(); ++p)
        for (std::size_t i = 0; i < detected[p].size(); ++i)
            largest =
                std::max(largest, std::hypot(modelled[p][i].x - detected[p][i].x, modelled[p][i].y - detected[p][i].y));
    // With a width of 1920 and a largest error of 0.5, the scale is 1920 / 20 / 0.5 = 192 and the
    // longest line is 96 px. When no corner is off, 1 avoids a division by zero.
    const double scale = largest > 0 ? size.width / 20.0 / largest : 1;
    std::unique_ptr<FILE, FileCloser> out(std::fopen(path.c_str(), "w"));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    FILE *f = out.get();
    std::fprintf(f,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%u\" height=\"%u\" viewBox=\"0 0 %u %u\">\n"
                 "<rect width=\"%u\" height=\"%u\" fill=\"white\" stroke=\"black\"/>\n",
                 size.width, size.height, size.width, size.height, size.width, size.height);
    for (std::size_t p = 0; p < detected.size(); ++p)
        for (std::size_t i = 0; i < detected[p].size(); ++i) {
            const Position a = detected[p][i];
            const Position b{a.x + (modelled[p][i].x - a.x) * scale, a.y + (modelled[p][i].y - a.y) * scale};
            std::fprintf(f,
                         "<circle cx=\"%s\" cy=\"%s\" r=\"1.5\" fill=\"blue\"/><line x1=\"%s\" y1=\"%s\" x2=\"%s\" "
                         "y2=\"%s\" stroke=\"red\"/>\n",
                         number(a.x).c_str(), number(a.y).c_str(), number(a.x).c_str(), number(a.y).c_str(),
                         number(b.x).c_str(), number(b.y).c_str());
        }
    std::fprintf(f,
                 "<text x=\"10\" y=\"20\" font-size=\"14\">corner errors (detected to modelled) drawn %s times "
                 "longer; the largest is %s px</text>\n</svg>\n",
                 number(scale).c_str(), number(largest).c_str());
    if (std::ferror(f))
        throw std::runtime_error("cannot write " + path);
}

void write_corner_picture(const std::string &file, const std::vector<Position> &corners, const BoardGeometry &board,
                          const std::string &path) {
    engineering::RgbImage picture = read_again(file);
    // The Mat owns no pixels: it is a view of picture.samples, three bytes to a pixel with no
    // padding between rows. Drawing on it therefore changes picture, which write_png then gets.
    const cv::Mat rgb(static_cast<int>(picture.height), static_cast<int>(picture.width), CV_8UC3,
                      picture.samples.data());
    std::vector<cv::Point2f> points;
    for (const auto &p : corners)
        points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    // true joins the corners in order, row after row, so points must hold columns times rows of
    // them.
    cv::drawChessboardCorners(rgb, cv::Size(static_cast<int>(board.columns), static_cast<int>(board.rows)), points,
                              true);
    engineering::write_png(picture, path);
}

void write_corrected_picture(const std::string &file, const engineering::TableInterpolation &table,
                             const std::string &path) {
    engineering::write_png(engineering::resample_through_table(read_again(file), table), path);
}

} // namespace lc::calibration
