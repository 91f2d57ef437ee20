/*
 * Makes checkerboard views with known answers by running one lens model both ways. A pose is a
 * homography from board millimetres to corrected pixels, built as a pinhole camera times the
 * board's plane. Corners go forward from there through the model to camera pixels; a picture is
 * drawn backward, each camera pixel freed of distortion, sent through the inverted pose and
 * coloured by where it lands. The two agree only when given the same model, pose and board. The
 * tables for the backward way are shared between calls and guarded by a lock.
 */
#include "tools/synthetic_board.hpp"

#include "lens-engineering/radial_polynomial.hpp"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace lc::test {
namespace {

using Matrix = std::array<double, 9>;

Matrix multiply(const Matrix &a, const Matrix &b) {
    Matrix c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                c[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return c;
}

// Angles in degrees, applied about x first, then y, then z. About z alone, 90 degrees turns (1, 0,
// 0) into (0, 1, 0).
Matrix rotation(double about_x, double about_y, double about_z) {
    const double rad = M_PI / 180;
    const double cx = std::cos(about_x * rad), sx = std::sin(about_x * rad);
    const double cy = std::cos(about_y * rad), sy = std::sin(about_y * rad);
    const double cz = std::cos(about_z * rad), sz = std::sin(about_z * rad);
    const Matrix x{1, 0, 0, 0, cx, -sx, 0, sx, cx};
    const Matrix y{cy, 0, sy, 0, 1, 0, -sy, 0, cy};
    const Matrix z{cz, -sz, 0, sz, cz, 0, 0, 0, 1};
    return multiply(z, multiply(y, x));
}

// Uses the adjugate, the inverse times the determinant, so nothing is divided; the matrix must
// still be invertible. For diag(2, 2, 1) it gives diag(2, 2, 4), which takes (2, 2, 1) to (4, 4,
// 4), the point (1, 1).
Homography inverse(const Homography &m) {
    const auto &a = m.h;
    const Matrix adjugate{a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                          a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                          a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
    return {adjugate}; // a homography is defined up to scale
}

// The model's mapping undone along the radius: the corrected radius whose
// mapped radius is rho, from a table fine enough that interpolation errs
// by far less than a thousandth of a pixel.
class RadialInverse {
  public:
    // Solves m(t) = rho by Newton's method for each entry, starting from the solution before it,
    // which is already close. The mapping has to rise all the way to largest, since each step
    // divides by its slope.
    RadialInverse(const std::array<double, 4> &c, double largest) : step_(largest / samples) {
        const engineering::Polynomial m = engineering::mapped_radius(c);
        const engineering::Polynomial slope = m.derivative();
        double t = 0;
        for (int i = 0; i <= samples; ++i) {
            const double rho = i * step_;
            for (int n = 0; n < 20; ++n)
                t -= (m(t) - rho) / slope(t);
            radii_[i] = t;
        }
    }
    double operator()(double rho) const {
        // With largest 2 a step is 0.00005, so rho 0.000075 has index 1.5 and lies halfway between
        // entries 1 and 2. The last entry serves only as the upper neighbour, so asking for
        // largest itself throws.
        const double index = rho / step_;
        const int i = static_cast<int>(index);
        if (i >= samples)
            throw std::out_of_range("radius beyond the inverse's table");
        return radii_[i] + (radii_[i + 1] - radii_[i]) * (index - i);
    }

  private:
    static constexpr int samples = 40000;
    double step_;
    std::array<double, samples + 1> radii_;
};

// The inverse for each model and extent, made once: the pictures of one
// camera share it, and making it is most of the time of drawing one.
const RadialInverse &inverse_for(const std::array<double, 4> &c, double largest) {
    // The lock is held while a table is made, so two threads asking for the same one do not both
    // make it. The reference stays valid after the lock is released: entries are never removed,
    // and the table lives on the heap.
    static std::mutex lock;
    static std::map<std::pair<std::array<double, 4>, double>, std::unique_ptr<RadialInverse>> made;
    std::lock_guard guard(lock);
    std::unique_ptr<RadialInverse> &inverse = made[{c, largest}];
    if (!inverse)
        inverse = std::make_unique<RadialInverse>(c, largest);
    return *inverse;
}

} // namespace

std::vector<Homography> board_poses(ImageSize size, Position principal_point) {
    const double f = 1.1 * size.width;
    const Matrix camera{f, 0, principal_point.x, 0, f, principal_point.y, 0, 0, 1};
    const BoardGeometry &b = test_board;
    const double centre_x = (b.columns - 1) * b.square / 2, centre_y = (b.rows - 1) * b.square / 2;
    struct Pose {
        double about_x, about_y, about_z; // degrees
        double at_x, at_y;                // the board's centre, as a fraction of the picture
        double distance;                  // millimetres
    };
    const Pose poses[] = {
        {0, 0, 0, 0.5, 0.5, 450},    {30, -25, 5, 0.5, 0.5, 420},    {-20, 25, -10, 0.27, 0.3, 540},
        {20, 25, 8, 0.73, 0.3, 540}, {-25, -25, 12, 0.27, 0.7, 540}, {20, -20, -6, 0.73, 0.7, 540},
        {-35, 5, 90, 0.5, 0.5, 520}, {10, 35, -3, 0.45, 0.5, 430},
    };
    std::vector<Homography> result;
    for (const auto &pose : poses) {
        const Matrix r = rotation(pose.about_x, pose.about_y, pose.about_z);
        // The pinhole projection turned round: the offset from the optical axis that, at this
        // distance, shows at the wanted pixel. For width 1920 and the axis at 960, f is 2112, and
        // 0.27 at 540 mm gives (518.4 - 960) / 2112 * 540, about -113 mm.
        const double tx = (pose.at_x * size.width - principal_point.x) / f * pose.distance;
        const double ty = (pose.at_y * size.height - principal_point.y) / f * pose.distance;
        // Camera coordinates of board point (X, Y): X r1 + Y r2 + t, with the
        // board's centre at (tx, ty, distance).
        const double t[3] = {tx - centre_x * r[0] - centre_y * r[1], ty - centre_x * r[3] - centre_y * r[4],
                             pose.distance - centre_x * r[6] - centre_y * r[7]};
        // Board points have Z 0, so the third column of the rotation drops out and the translation
        // takes its place.
        const Matrix columns{r[0], r[1], t[0], r[3], r[4], t[1], r[6], r[7], t[2]};
        result.push_back({multiply(camera, columns)});
    }
    return result;
}

std::vector<std::vector<Position>> camera_corners(const ModelGeometry &model, const std::vector<Homography> &poses,
                                                  const BoardGeometry &board) {
    std::vector<std::vector<Position>> result;
    for (const auto &pose : poses) {
        std::vector<Position> corners;
        for (const auto &corner : calibration::board_points(board))
            corners.push_back(camera_position(model, pose(corner)));
        result.push_back(std::move(corners));
    }
    return result;
}

engineering::RgbImage board_picture(const ModelGeometry &model, ImageSize size, const Homography &pose,
                                    const BoardGeometry &board) {
    const double farthest = std::hypot(std::max(model.axis_x, size.width - model.axis_x),
                                       std::max(model.axis_y, size.height - model.axis_y)) /
                            model.norm_radius;
    // The 5 percent of margin is needed: with the axis right of and below the middle, pixel (0, 0)
    // lies at farthest itself, and the table refuses its own end. The model's mapping must still
    // be rising out there.
    const RadialInverse &inverse_radius = inverse_for(model.coefficients, 1.05 * farthest);
    const Homography to_board = inverse(pose);
    const auto on_board = [&](double x, double y) {
        const double dx = x - model.axis_x, dy = y - model.axis_y;
        const double rho = std::hypot(dx, dy) / model.norm_radius;
        // At the axis dx and dy are 0, so any finite value would do, but 0 / 0 would make the
        // position NaN.
        const double stretch = rho > 0 ? inverse_radius(rho) / rho : 1 / model.coefficients[0];
        return to_board({model.axis_x + dx * stretch, model.axis_y + dy * stretch});
    };
    const double s = board.square;
    // The square wave of one board coordinate averaged over an extent `w`
    // along it: +1 on even squares, -1 on odd ones, a linear ramp across an
    // edge.
    const auto wave = [s](double v, double w) {
        // With s 20 and w 4, v 19 gives +0.25 and v 21 gives -0.25, passing 0 at the edge; v 10 is
        // capped at 1. Comparing the remainder with 0 also suits negative squares, where fmod
        // gives -1 for odd ones.
        const double edge = std::round(v / s) * s;
        const double side = std::fmod(std::floor(v / s), 2.0) == 0 ? 1.0 : -1.0;
        return side * std::min(1.0, std::fabs(v - edge) / w);
    };
    engineering::RgbImage picture(size.width, size.height);
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x) {
            const Position b = on_board(x, y), right = on_board(x + 1.0, y), below = on_board(x, y + 1.0);
            const double column = std::floor(b.x / s), row = std::floor(b.y / s);
            double value = 128;
            // Coordinates start at the first inner corner, so the squares begin one before it: for
            // 9 by 6 corners, columns -1 to 8 and rows -1 to 5.
            if (column >= -1 && row >= -1 && column <= board.columns - 1.0 && row <= board.rows - 1.0) {
                // A pixel's extent along each board axis: the ramps are two
                // pixels wide.
                const double wx = std::fabs(right.x - b.x) + std::fabs(below.x - b.x);
                const double wy = std::fabs(right.y - b.y) + std::fabs(below.y - b.y);
                // Equal signs give 0, black, and opposite signs 255, white, so square (0, 0) is
                // black.
                value = 127.5 - 127.5 * wave(b.x, wx) * wave(b.y, wy);
            } else if (column >= -2 && row >= -2 && column <= board.columns && row <= board.rows) {
                value = 255;
            }
            const auto v = static_cast<uint8_t>(std::lround(value));
            picture.set(x, y, {v, v, v});
        }
    return picture;
}

engineering::RgbImage empty_picture(ImageSize size) {
    engineering::RgbImage picture(size.width, size.height);
    std::fill(picture.samples.begin(), picture.samples.end(), uint8_t{128});
    return picture;
}

std::vector<Homography> spread_poses(const ModelGeometry &model, ImageSize size, std::size_t count,
                                     const BoardGeometry &board) {
    const double f = 1.1 * size.width;
    const cv::Matx33d camera(f, 0, model.axis_x, 0, f, model.axis_y, 0, 0, 1);
    const double centre_x = (board.columns - 1) * board.square / 2, centre_y = (board.rows - 1) * board.square / 2;
    const double wide = (board.columns + 1) * board.square;
    std::vector<Homography> result;
    for (std::size_t i = 0; i < count; ++i) {
        // Computed from the index alone, so a repeated call gives the same poses and a larger
        // count only adds to them.
        const double a = 0.6 * std::sin(1.3 * i + 0.4), b = 0.6 * std::cos(0.7 * i), c = 0.25 * std::sin(2.1 * i);
        cv::Mat r;
        cv::Rodrigues(cv::Vec3d(a, b, c), r);
        const cv::Matx33d rotation(r);
        const double phase_x = std::fmod(0.618 * i, 1.0), phase_y = std::fmod(0.382 * i + 0.2, 1.0);
        // Starts where the untilted board fills 0.3 of the width, about 733 mm for test_board at
        // any picture size; each further try is 8 percent farther away and a tenth closer to the
        // middle. A pose that fits is the only way out of the loop, so the picture must have room
        // inside its 10 pixel margins.
        for (double distance = f * wide / (0.3 * size.width), pull = 1;; distance *= 1.08, pull *= 0.9) {
            const double at_x = 0.5 + pull * (phase_x - 0.5) * 0.7, at_y = 0.5 + pull * (phase_y - 0.5) * 0.7;
            const cv::Vec3d centre((at_x * size.width - model.axis_x) / f * distance,
                                   (at_y * size.height - model.axis_y) / f * distance, distance);
            const cv::Vec3d t = centre - rotation * cv::Vec3d(centre_x, centre_y, 0);
            const cv::Matx33d plane(rotation(0, 0), rotation(0, 1), t[0], rotation(1, 0), rotation(1, 1), t[1],
                                    rotation(2, 0), rotation(2, 1), t[2]);
            const cv::Matx33d h = camera * plane;
            const Homography homography{
                {h(0, 0), h(0, 1), h(0, 2), h(1, 0), h(1, 1), h(1, 2), h(2, 0), h(2, 1), h(2, 2)}};
            bool inside = true;
            for (const double x : {-board.square, board.columns * board.square})
                for (const double y : {-board.square, board.rows * board.square}) {
                    // Tests the outer corners of the squares, one square beyond the inner corners,
                    // and only after distortion, which decides where they land in the picture.
                    const Position p = camera_position(model, homography({x, y}));
                    inside = inside && p.x > 10 && p.y > 10 && p.x < size.width - 10.0 && p.y < size.height - 10.0;
                }
            if (inside) {
                result.push_back(homography);
                break;
            }
        }
    }
    return result;
}

} // namespace lc::test
