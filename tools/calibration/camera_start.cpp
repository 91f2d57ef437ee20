#include "calibration/camera_start.hpp"

#include "calibration/opencv_points.hpp"

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <limits>

namespace lc::calibration {
namespace {

// Picture frame units (half the smaller side): a principal point further
// out than this from the picture's centre is no camera's.
constexpr double farthest_principal_point = 2.0;
// Pixels: a pinhole estimate further from the corners is no start.
constexpr double plausible_start_rms = 1.0;

std::vector<cv::Point2d> points(const std::vector<Position> &positions) {
    std::vector<cv::Point2d> result;
    for (const auto &p : positions)
        result.emplace_back(p.x, p.y);
    return result;
}

// Column c of H as (h0, h1, h2).
cv::Vec3d column(const cv::Matx33d &h, int c) { return {h(0, c), h(1, c), h(2, c)}; }

// Zhang's constraints on B = K^-T K^-1 for square pixels without skew, B =
// (B11, B13, B23, B33) with B22 = B11 and B12 = 0: the images of the
// board's axes are orthogonal under B, and so are those of its diagonals
// (which says that the axes are of one length). Each row is made
// independent of the homography's scale, as OpenCV's first estimate does,
// so that no view outweighs the others by the size of its numbers.
std::array<cv::Vec4d, 2> constraints(const cv::Matx33d &h) {
    const cv::Vec3d a = column(h, 0), b = column(h, 1);
    const auto row = [](cv::Vec3d p, cv::Vec3d q) {
        p /= cv::norm(p);
        q /= cv::norm(q);
        return cv::Vec4d(p[0] * q[0] + p[1] * q[1], p[0] * q[2] + p[2] * q[0], p[1] * q[2] + p[2] * q[1], p[2] * q[2]);
    };
    return {row(a, b), row((a + b) * 0.5, (a - b) * 0.5)};
}

// A pose from a homography, given the camera matrix: [r1 r2 t] = s K^-1 H,
// the rotation made orthonormal.
Pose pose_from(const cv::Matx33d &h, double focal, Position principal_point) {
    const cv::Matx33d inverse(1 / focal, 0, -principal_point.x / focal, 0, 1 / focal, -principal_point.y / focal, 0, 0,
                              1);
    const cv::Matx33d a = inverse * h;
    double s = 2 / (cv::norm(column(a, 0)) + cv::norm(column(a, 1)));
    if (a(2, 2) < 0)
        s = -s; // the board in front of the camera
    const cv::Vec3d r1 = s * column(a, 0), r2 = s * column(a, 1), r3 = r1.cross(r2), t = s * column(a, 2);
    const cv::Matx33d r(r1[0], r2[0], r3[0], r1[1], r2[1], r3[1], r1[2], r2[2], r3[2]);
    cv::Mat w, u, vt;
    cv::SVD::compute(cv::Mat(r), w, u, vt);
    cv::Mat rotation;
    cv::Rodrigues(cv::Mat(u * vt), rotation);
    return {rotation.at<double>(0), rotation.at<double>(1), rotation.at<double>(2), t[0], t[1], t[2]};
}

} // namespace

std::optional<Camera> homography_start(const std::vector<BoardView> &views, std::optional<Position> principal_point) {
    std::vector<cv::Matx33d> homographies;
    for (const auto &view : views) {
        const cv::Mat found = cv::findHomography(points(view.board), points(view.seen), 0);
        if (found.empty())
            return std::nullopt;
        homographies.emplace_back(found);
    }
    double focal2 = 0;
    Position centre{0, 0};
    if (principal_point) {
        // About the known point B is diag(1, 1, f^2) up to scale: each
        // constraint B11 row0 + B33 row3 = 0 is linear in 1/f^2.
        centre = *principal_point;
        const cv::Matx33d shift(1, 0, -centre.x, 0, 1, -centre.y, 0, 0, 1);
        double products = 0, squares = 0;
        for (const auto &h : homographies)
            for (const auto &row : constraints(shift * h)) {
                products += row[0] * row[3];
                squares += row[0] * row[0];
            }
        const double reciprocal = squares > 0 ? -products / squares : 0;
        if (!(reciprocal > 0))
            return std::nullopt;
        focal2 = 1 / reciprocal;
    } else {
        if (homographies.size() < 2)
            return std::nullopt;
        cv::Mat rows(0, 4, CV_64F);
        for (const auto &h : homographies)
            for (const auto &row : constraints(h))
                rows.push_back(cv::Mat(row).t());
        cv::Mat w, u, vt;
        cv::SVD::compute(rows, w, u, vt, cv::SVD::FULL_UV);
        const cv::Mat b = vt.row(3);
        const double b11 = b.at<double>(0);
        if (std::fabs(b11) < 1e-15)
            return std::nullopt;
        centre = {-b.at<double>(1) / b11, -b.at<double>(2) / b11};
        focal2 = b.at<double>(3) / b11 - centre.x * centre.x - centre.y * centre.y;
        if (!(focal2 > 0) || std::hypot(centre.x, centre.y) > farthest_principal_point)
            return std::nullopt;
    }
    Camera camera;
    camera.intrinsics = {std::sqrt(focal2), centre.x, centre.y, 0, 0, 0};
    for (const auto &h : homographies)
        camera.poses.push_back(pose_from(h, camera.focal(), centre));
    return camera;
}

namespace {

// Where a seen position lies without the distortion c3 about `axis`: the r
// with r (1 + c3 r^2) = rho along the same ray, by Newton's method.
std::optional<Position> undistorted(Position seen, Position axis, double c3) {
    const double dx = seen.x - axis.x, dy = seen.y - axis.y, rho = std::hypot(dx, dy);
    if (rho < 1e-12)
        return seen;
    double r = rho;
    for (int i = 0; i < 20; ++i) {
        const double slope = 1 + 3 * c3 * r * r;
        if (!(slope > 0))
            return std::nullopt;
        const double next = r - (r * (1 + c3 * r * r) - rho) / slope;
        if (std::fabs(next - r) < 1e-12) {
            r = next;
            break;
        }
        r = next;
    }
    return Position{axis.x + dx * r / rho, axis.y + dy * r / rho};
}

// The homography with h33 = 1 that takes the board points onto `ideal`
// by linear least squares, without OpenCV's refinement: both sets are in
// frames where every number is near 1, and the search only compares
// misfits.
std::optional<cv::Matx33d> linear_homography(const std::vector<Position> &board,
                                             const std::vector<cv::Point2d> &ideal) {
    cv::Matx<double, 8, 8> normal = cv::Matx<double, 8, 8>::zeros();
    cv::Vec<double, 8> right = cv::Vec<double, 8>::all(0);
    for (std::size_t i = 0; i < board.size(); ++i) {
        const double x = board[i].x, y = board[i].y, u = ideal[i].x, v = ideal[i].y;
        const double rows[2][8] = {{x, y, 1, 0, 0, 0, -u * x, -u * y}, {0, 0, 0, x, y, 1, -v * x, -v * y}};
        const double values[2] = {u, v};
        for (int r = 0; r < 2; ++r)
            for (int j = 0; j < 8; ++j) {
                right[j] += rows[r][j] * values[r];
                for (int k = 0; k < 8; ++k)
                    normal(j, k) += rows[r][j] * rows[r][k];
            }
    }
    bool ok = true;
    const cv::Matx<double, 8, 8> inverse = normal.inv(cv::DECOMP_CHOLESKY, &ok);
    if (!ok)
        return std::nullopt;
    const cv::Vec<double, 8> g = inverse * right;
    return cv::Matx33d(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], 1);
}

// The views' boards undistorted by c3 and placed by homographies, then
// distorted again: the sum of squares from where they were seen, or
// nothing where c3 folds the picture over.
std::optional<double> homography_misfit(const std::vector<BoardView> &views, Position axis, double c3,
                                        std::vector<cv::Matx33d> *homographies) {
    double sum = 0;
    for (const auto &view : views) {
        std::vector<cv::Point2d> ideal;
        for (const auto &p : view.seen) {
            const auto u = undistorted(p, axis, c3);
            if (!u)
                return std::nullopt;
            ideal.emplace_back(u->x, u->y);
        }
        const auto found = linear_homography(view.board, ideal);
        if (!found)
            return std::nullopt;
        const cv::Matx33d &h = *found;
        for (std::size_t i = 0; i < view.board.size(); ++i) {
            const cv::Vec3d w = h * cv::Vec3d(view.board[i].x, view.board[i].y, 1);
            const double dx = w[0] / w[2] - axis.x, dy = w[1] / w[2] - axis.y;
            const double k = 1 + c3 * (dx * dx + dy * dy);
            sum += std::pow(axis.x + dx * k - view.seen[i].x, 2) + std::pow(axis.y + dy * k - view.seen[i].y, 2);
        }
        if (homographies)
            homographies->push_back(h);
    }
    return sum;
}

// The c3 searched over: beyond, a lens folds its picture over or is a
// fisheye, which this model does not describe.
constexpr double largest_c3 = 0.3;
constexpr int grid_steps = 12;
constexpr int refinements = 12;

} // namespace

std::optional<Camera> undistorted_homography_start(const std::vector<BoardView> &views, Position axis,
                                                   bool principal_point) {
    const auto misfit = [&](double c3) {
        return homography_misfit(views, axis, c3, nullptr).value_or(std::numeric_limits<double>::infinity());
    };
    double best = 0, best_misfit = misfit(0);
    const double step = 2 * largest_c3 / grid_steps;
    for (int i = 0; i <= grid_steps; ++i) {
        const double c3 = -largest_c3 + i * step, m = misfit(c3);
        if (m < best_misfit) {
            best = c3;
            best_misfit = m;
        }
    }
    // Golden-section search in the grid's cell about the best.
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double low = best - step, high = best + step;
    double a = high - ratio * (high - low), b = low + ratio * (high - low), fa = misfit(a), fb = misfit(b);
    for (int i = 0; i < refinements; ++i) {
        if (fa < fb) {
            high = b;
            b = a;
            fb = fa;
            a = high - ratio * (high - low);
            fa = misfit(a);
        } else {
            low = a;
            a = b;
            fa = fb;
            b = low + ratio * (high - low);
            fb = misfit(b);
        }
    }
    const double c3 = fa < fb ? a : b;
    if (!(std::min(fa, fb) <= best_misfit))
        return std::nullopt;
    std::vector<BoardView> freed = views;
    for (auto &view : freed)
        for (auto &p : view.seen)
            p = undistorted(p, axis, c3).value_or(p);
    auto camera = homography_start(freed, principal_point ? std::nullopt : std::optional<Position>(axis));
    if (!camera && principal_point)
        camera = homography_start(freed, axis);
    if (camera)
        camera->intrinsics[c3_term] = c3;
    return camera;
}

std::optional<PinholeStart> pinhole_start(const std::vector<std::vector<Position>> &pictures,
                                          const BoardGeometry &board, const FitSettings &settings, Position axis) {
    const ImageSize size = settings.size;
    const cv::Size picture(static_cast<int>(size.width), static_cast<int>(size.height));
    const std::vector<cv::Point3f> plane = board_plane(board);
    const std::vector<std::vector<cv::Point3f>> objects(pictures.size(), plane);
    const auto images = image_points(pictures);
    const int flags = cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_FIX_PRINCIPAL_POINT | cv::CALIB_FIX_ASPECT_RATIO |
                      cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K3;
    PinholeStart start;
    cv::Mat camera, coefficients = cv::Mat::zeros(5, 1, CV_64F);
    std::vector<cv::Mat> rotations, translations;
    try {
        camera = cv::initCameraMatrix2D(objects, images, picture);
        camera.at<double>(0, 2) = axis.x;
        camera.at<double>(1, 2) = axis.y;
        start.rms = cv::calibrateCamera(objects, images, picture, camera, coefficients, rotations, translations, flags);
    } catch (const cv::Exception &) {
        return std::nullopt;
    }
    start.focal = camera.at<double>(0, 0);
    if (!(start.focal > 0) || !std::isfinite(start.rms))
        return std::nullopt;
    const double k1 = coefficients.at<double>(0), k2 = coefficients.at<double>(1);
    // d/dr of r (1 + k1 r^2 + k2 r^4) out to the picture's farthest corner.
    bool monotone = true;
    const double farthest = std::hypot(std::max(axis.x, size.width - axis.x), std::max(axis.y, size.height - axis.y));
    for (double t = 0; t <= 1; t += 0.01) {
        const double r2 = std::pow(t * farthest / start.focal, 2);
        monotone = monotone && 1 + 3 * k1 * r2 + 5 * k2 * r2 * r2 > 0;
    }
    // A field of view between 5 and 170 degrees across the larger side.
    const double across = std::max(size.width, size.height) / 2.0, radians = M_PI / 180;
    start.plausible = start.rms <= plausible_start_rms && monotone && start.focal >= across / std::tan(85 * radians) &&
                      start.focal <= across / std::tan(2.5 * radians);

    // The poses in the board frame: the board point B = origin + unit b.
    const Frame on_board = board_frame(board);
    std::vector<std::vector<cv::Point2d>> undistorted(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        cv::Mat r;
        cv::Rodrigues(rotations[i], r);
        const cv::Mat origin = (cv::Mat_<double>(3, 1) << on_board.origin.x, on_board.origin.y, 0);
        const cv::Mat t = (r * origin + translations[i]) / on_board.unit;
        start.camera.poses.push_back({rotations[i].at<double>(0), rotations[i].at<double>(1),
                                      rotations[i].at<double>(2), t.at<double>(0), t.at<double>(1), t.at<double>(2)});
        std::vector<cv::Point3d> points(plane.begin(), plane.end());
        cv::projectPoints(points, rotations[i], translations[i], camera, cv::noArray(), undistorted[i]);
    }

    const double n = engineering::norm_radius_for(size.width, size.height);
    const int terms = 2 + settings.fit_c2 + settings.fit_c4;
    cv::Mat rows(0, terms, CV_64F), values(0, 1, CV_64F);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = 0; j < pictures[i].size(); ++j) {
            const double dx = undistorted[i][j].x - axis.x, dy = undistorted[i][j].y - axis.y;
            const double r = std::hypot(dx, dy) / n;
            for (const auto &[d, seen] :
                 {std::pair{dx, pictures[i][j].x - axis.x}, std::pair{dy, pictures[i][j].y - axis.y}}) {
                cv::Mat row(1, terms, CV_64F);
                int t = 0;
                row.at<double>(t++) = d;
                if (settings.fit_c2)
                    row.at<double>(t++) = d * r;
                row.at<double>(t++) = d * r * r;
                if (settings.fit_c4)
                    row.at<double>(t++) = d * r * r * r;
                rows.push_back(row);
                values.push_back(seen);
            }
        }
    cv::Mat c;
    if (!cv::solve(rows, values, c, cv::DECOMP_SVD) || !(c.at<double>(0) > 0))
        return std::nullopt;
    // The same mapping with c1 = 1: every c_i divided by c1^i, and the
    // corrected picture c1 times as large about the axis.
    const double c1 = c.at<double>(0);
    int t = 1;
    const Frame in_picture = picture_frame(size);
    const Position centre = in_picture.in(axis);
    start.camera.intrinsics[focal_term] = c1 * start.focal / n;
    start.camera.intrinsics[axis_x_term] = centre.x;
    start.camera.intrinsics[axis_y_term] = centre.y;
    start.camera.intrinsics[c2_term] = settings.fit_c2 ? c.at<double>(t++) / (c1 * c1) : 0;
    start.camera.intrinsics[c3_term] = c.at<double>(t++) / (c1 * c1 * c1);
    start.camera.intrinsics[c4_term] = settings.fit_c4 ? c.at<double>(t++) / (c1 * c1 * c1 * c1) : 0;
    return start;
}

} // namespace lc::calibration
