#include "calibration/model_fit.hpp"

#include "calibration/opencv_points.hpp"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// Two fits. The result is one camera for all views: the coefficients, a
// focal length and the optical axis shared, six pose unknowns per view,
// solved together. One of its starts comes from a weaker fit that places
// each board by a free homography and separates its two kinds of
// unknowns (variable projection): the solver varies only the shape (the
// free coefficients and the axis), and for every shape it tries, each
// board is placed anew by a small solve of its own; with 8 unknowns per
// board it needs no pose, but its axis trades against perspective. The
// homographies also place the boards anew for the table's mapping.
namespace lc::calibration {
namespace {

// The solvers work in frames where every number is near 1: board corners
// about the board's centre in units of half its larger extent, picture
// positions about the picture's centre in units of the model's radius.
struct Frame {
    Position origin;
    double unit;
    Position in(Position p) const { return {(p.x - origin.x) / unit, (p.y - origin.y) / unit}; }
    Position out(Position p) const { return {origin.x + p.x * unit, origin.y + p.y * unit}; }
    Homography to_frame() const { return {{1 / unit, 0, -origin.x / unit, 0, 1 / unit, -origin.y / unit, 0, 0, 1}}; }
    Homography from_frame() const { return {{unit, 0, origin.x, 0, unit, origin.y, 0, 0, 1}}; }
};

Frame board_frame(const BoardGeometry &board) {
    const double extent = std::max(board.columns - 1, board.rows - 1) * board.square / 2;
    return {{(board.columns - 1) * board.square / 2, (board.rows - 1) * board.square / 2}, extent > 0 ? extent : 1};
}

Frame picture_frame(ImageSize size) {
    return {{size.width / 2.0, size.height / 2.0}, engineering::norm_radius_for(size.width, size.height)};
}

constexpr int max_iterations = 200;
// Pixels: a pinhole estimate further from the corners is no start.
constexpr double plausible_start_rms = 1.0;
constexpr int homography_parameters = 8; // the bottom right element is 1
using Placement = std::array<double, homography_parameters>;

Homography homography(const Placement &g) { return {{g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], 1}}; }

// A homography's position at board point b, and its derivative by the
// eight elements: d(u)/d(g[j]) = (du[j][0], du[j][1]).
struct HomographyPoint {
    Position u;
    double du[homography_parameters][2];

    HomographyPoint(const Placement &g, Position b) {
        const double w = g[6] * b.x + g[7] * b.y + 1;
        u = {(g[0] * b.x + g[1] * b.y + g[2]) / w, (g[3] * b.x + g[4] * b.y + g[5]) / w};
        const double parts[homography_parameters][2] = {{b.x / w, 0},
                                                        {b.y / w, 0},
                                                        {1 / w, 0},
                                                        {0, b.x / w},
                                                        {0, b.y / w},
                                                        {0, 1 / w},
                                                        {-u.x * b.x / w, -u.y * b.x / w},
                                                        {-u.x * b.y / w, -u.y * b.y / w}};
        std::copy(&parts[0][0], &parts[0][0] + 2 * homography_parameters, &du[0][0]);
    }
};

// d(camera position)/d(corrected position), row by row.
using Derivative = std::array<double, 4>;

// A map from the corrected picture to the camera's, both in the picture
// frame, with its derivative.
using FrameMapping = std::function<Position(Position u, Derivative &d)>;

// The model in the picture frame, where its radius unit is 1; c1 is 1
// there, as it is in the result.
struct Shape {
    double c2 = 0, c3 = 0, c4 = 0;
    Position axis{0, 0};

    // The mapping, its derivative by the corrected position, and the
    // offset d from the axis with its radius (for the derivatives by the
    // shape).
    Position map(Position u, Derivative &m, Position &d, double &r) const {
        d = {u.x - axis.x, u.y - axis.y};
        r = std::hypot(d.x, d.y);
        const double k = 1 + r * (c2 + r * (c3 + r * c4));
        // k I + k'(r)/r d d^T; the second term vanishes with r.
        const double slope = r > 1e-12 ? (c2 + r * (2 * c3 + r * 3 * c4)) / r : 0;
        m = {k + slope * d.x * d.x, slope * d.x * d.y, slope * d.x * d.y, k + slope * d.y * d.y};
        return {axis.x + d.x * k, axis.y + d.y * k};
    }
};

// One board's corners and where they were seen, both in their frames.
struct BoardView {
    std::vector<Position> board, seen;
};

// One board placed for a mapping: residuals in pixels.
class PlacementResiduals : public cv::LMSolver::Callback {
  public:
    PlacementResiduals(const FrameMapping &mapping, const BoardView &view, double pixels)
        : mapping_(mapping), view_(view), pixels_(pixels) {}

    bool compute(cv::InputArray param, cv::OutputArray err, cv::OutputArray jacobian) const override {
        Placement g;
        std::copy_n(param.getMat().ptr<double>(), homography_parameters, g.begin());
        const int rows = 2 * static_cast<int>(view_.board.size());
        err.create(rows, 1, CV_64F);
        cv::Mat e = err.getMat();
        cv::Mat J;
        if (jacobian.needed()) {
            jacobian.create(rows, homography_parameters, CV_64F);
            J = jacobian.getMat();
        }
        for (std::size_t i = 0; i < view_.board.size(); ++i) {
            const int row = 2 * static_cast<int>(i);
            const HomographyPoint point(g, view_.board[i]);
            Derivative m;
            const Position q = mapping_(point.u, m);
            e.at<double>(row) = pixels_ * (q.x - view_.seen[i].x);
            e.at<double>(row + 1) = pixels_ * (q.y - view_.seen[i].y);
            if (J.empty())
                continue;
            for (int j = 0; j < homography_parameters; ++j) {
                J.at<double>(row, j) = pixels_ * (m[0] * point.du[j][0] + m[1] * point.du[j][1]);
                J.at<double>(row + 1, j) = pixels_ * (m[2] * point.du[j][0] + m[3] * point.du[j][1]);
            }
        }
        return true;
    }

  private:
    const FrameMapping &mapping_;
    const BoardView &view_;
    double pixels_;
};

// Places the board for the mapping, starting from and updating g; whether
// the solver converged.
bool place_board(const FrameMapping &mapping, const BoardView &view, double pixels, Placement &g) {
    cv::Mat parameters(homography_parameters, 1, CV_64F, g.data());
    const int iterations =
        cv::LMSolver::create(cv::makePtr<PlacementResiduals>(mapping, view, pixels), max_iterations)->run(parameters);
    return iterations >= 0;
}

// Which parts of the shape the solver varies, in the order of its vector.
struct ShapeLayout {
    bool c2, c4, axis;
    int size() const { return 1 + c2 + c4 + 2 * axis; }

    Shape read(const double *p, Shape shape) const {
        int i = 0;
        if (c2)
            shape.c2 = p[i++];
        shape.c3 = p[i++];
        if (c4)
            shape.c4 = p[i++];
        if (axis)
            shape.axis = {p[i], p[i + 1]};
        return shape;
    }
    void write(const Shape &shape, double *p) const {
        int i = 0;
        if (c2)
            p[i++] = shape.c2;
        p[i++] = shape.c3;
        if (c4)
            p[i++] = shape.c4;
        if (axis) {
            p[i] = shape.axis.x;
            p[i + 1] = shape.axis.y;
        }
    }
};

// The reduced problem: residuals of every corner with every board placed
// for the shape tried, and their derivative by the shape with the boards'
// share projected out (Kaufman's form of the variable-projection
// Jacobian, J_s - J_b (J_b^T J_b)^-1 J_b^T J_s per picture).
class ShapeResiduals : public cv::LMSolver::Callback {
  public:
    // The placements are where each board's solve starts, and are left
    // where the last one ended.
    ShapeResiduals(ShapeLayout layout, Shape fixed, const std::vector<BoardView> &views, double pixels,
                   std::vector<Placement> *placements)
        : layout_(layout), fixed_(fixed), views_(views), pixels_(pixels), placements_(placements) {
        for (const auto &view : views_)
            rows_ += 2 * static_cast<int>(view.board.size());
    }

    bool compute(cv::InputArray param, cv::OutputArray err, cv::OutputArray jacobian) const override {
        const Shape shape = layout_.read(param.getMat().ptr<double>(), fixed_);
        const FrameMapping mapping = [&shape](Position u, Derivative &m) {
            Position d;
            double r;
            return shape.map(u, m, d, r);
        };
        err.create(rows_, 1, CV_64F);
        cv::Mat e = err.getMat();
        cv::Mat J;
        if (jacobian.needed()) {
            jacobian.create(rows_, layout_.size(), CV_64F);
            J = jacobian.getMat();
        }
        int row = 0;
        for (std::size_t picture = 0; picture < views_.size(); ++picture) {
            const BoardView &view = views_[picture];
            Placement &g = (*placements_)[picture];
            place_board(mapping, view, pixels_, g);
            const int rows = 2 * static_cast<int>(view.board.size());
            cv::Mat shape_part(rows, layout_.size(), CV_64F), board_part(rows, homography_parameters, CV_64F);
            for (std::size_t i = 0; i < view.board.size(); ++i) {
                const int r0 = 2 * static_cast<int>(i);
                const HomographyPoint point(g, view.board[i]);
                Derivative m;
                Position d;
                double r;
                const Position q = shape.map(point.u, m, d, r);
                e.at<double>(row + r0) = pixels_ * (q.x - view.seen[i].x);
                e.at<double>(row + r0 + 1) = pixels_ * (q.y - view.seen[i].y);
                if (J.empty())
                    continue;
                double *sx = shape_part.ptr<double>(r0), *sy = shape_part.ptr<double>(r0 + 1);
                int c = 0;
                for (const auto &[free, power] :
                     {std::pair{layout_.c2, r}, std::pair{true, r * r}, std::pair{layout_.c4, r * r * r}})
                    if (free) {
                        sx[c] = pixels_ * d.x * power;
                        sy[c] = pixels_ * d.y * power;
                        ++c;
                    }
                if (layout_.axis) {
                    sx[c] = pixels_ * (1 - m[0]);
                    sx[c + 1] = pixels_ * -m[1];
                    sy[c] = pixels_ * -m[2];
                    sy[c + 1] = pixels_ * (1 - m[3]);
                }
                double *bx = board_part.ptr<double>(r0), *by = board_part.ptr<double>(r0 + 1);
                for (int j = 0; j < homography_parameters; ++j) {
                    bx[j] = pixels_ * (m[0] * point.du[j][0] + m[1] * point.du[j][1]);
                    by[j] = pixels_ * (m[2] * point.du[j][0] + m[3] * point.du[j][1]);
                }
            }
            if (!J.empty()) {
                cv::Mat projection;
                cv::solve(board_part.t() * board_part, board_part.t() * shape_part, projection, cv::DECOMP_SVD);
                cv::Mat reduced = shape_part - board_part * projection;
                reduced.copyTo(J.rowRange(row, row + rows));
            }
            row += rows;
        }
        return true;
    }

  private:
    ShapeLayout layout_;
    Shape fixed_;
    const std::vector<BoardView> &views_;
    double pixels_;
    std::vector<Placement> *placements_;
    int rows_ = 0;
};

std::vector<cv::Point2d> points(const std::vector<Position> &positions) {
    std::vector<cv::Point2d> result;
    for (const auto &p : positions)
        result.emplace_back(p.x, p.y);
    return result;
}

// The homography that takes the board onto positions in the corrected
// picture: where a placement starts.
Placement first_placement(const std::vector<Position> &board, const std::vector<Position> &ideal) {
    const cv::Mat found = cv::findHomography(points(board), points(ideal), 0);
    Placement g{1, 0, 0, 0, 1, 0, 0, 0};
    if (found.empty() || std::fabs(found.at<double>(2, 2)) < 1e-12)
        return g;
    for (int j = 0; j < homography_parameters; ++j)
        g[j] = found.at<double>(j / 3, j % 3) / found.at<double>(2, 2);
    return g;
}

// One run of the solver over the shape: the number of iterations, negative
// when they ran out (or -1 when a step failed), as OpenCV's solver counts.
int solve_shape(const ShapeLayout &layout, Shape &shape, const std::vector<BoardView> &views, double pixels,
                std::vector<Placement> &placements) {
    cv::Mat parameters(layout.size(), 1, CV_64F);
    layout.write(shape, parameters.ptr<double>());
    const auto residuals = cv::makePtr<ShapeResiduals>(layout, shape, views, pixels, &placements);
    const int iterations = cv::LMSolver::create(residuals, max_iterations)->run(parameters);
    shape = layout.read(parameters.ptr<double>(), shape);
    // The placements of the shape that the solver ended on.
    cv::Mat err;
    residuals->compute(parameters, err, cv::noArray());
    return iterations;
}

// One camera for all views, in the solvers' frames: the free coefficients
// (c1 is 1), the optical axis, which is both the pinhole's principal point
// and the distortion's centre, the focal length, and a pose per view
// (Rodrigues rotation and translation of the board frame). A position of
// the corrected picture is axis + f (X/Z, Y/Z).
struct Camera {
    Shape shape;
    double focal = 1;
    std::vector<std::array<double, 6>> poses;
};

// Which parts of the camera the solver varies, in the order of its vector:
// the shared ones first, then six per view.
struct CameraLayout {
    bool c2, c4, axis;
    std::size_t views;
    int shared() const { return 2 + c2 + c4 + 2 * axis; }
    int size() const { return shared() + 6 * static_cast<int>(views); }

    Camera read(const double *p, Camera camera) const {
        int i = 0;
        if (c2)
            camera.shape.c2 = p[i++];
        camera.shape.c3 = p[i++];
        if (c4)
            camera.shape.c4 = p[i++];
        if (axis) {
            camera.shape.axis = {p[i], p[i + 1]};
            i += 2;
        }
        camera.focal = p[i++];
        for (auto &pose : camera.poses)
            for (double &value : pose)
                value = p[i++];
        return camera;
    }
    void write(const Camera &camera, double *p) const {
        int i = 0;
        if (c2)
            p[i++] = camera.shape.c2;
        p[i++] = camera.shape.c3;
        if (c4)
            p[i++] = camera.shape.c4;
        if (axis) {
            p[i++] = camera.shape.axis.x;
            p[i++] = camera.shape.axis.y;
        }
        p[i++] = camera.focal;
        for (const auto &pose : camera.poses)
            for (double value : pose)
                p[i++] = value;
    }
};

// Every corner's residual in pixels, and its derivative by every unknown.
class CameraResiduals : public cv::LMSolver::Callback {
  public:
    CameraResiduals(CameraLayout layout, Camera fixed, const std::vector<BoardView> &views, double pixels)
        : layout_(layout), fixed_(std::move(fixed)), views_(views), pixels_(pixels) {
        for (const auto &view : views_) {
            rows_ += 2 * static_cast<int>(view.board.size());
            std::vector<cv::Point3d> plane;
            for (const auto &b : view.board)
                plane.emplace_back(b.x, b.y, 0);
            planes_.push_back(std::move(plane));
        }
    }

    bool compute(cv::InputArray param, cv::OutputArray err, cv::OutputArray jacobian) const override {
        const Camera camera = layout_.read(param.getMat().ptr<double>(), fixed_);
        const Shape &shape = camera.shape;
        err.create(rows_, 1, CV_64F);
        cv::Mat e = err.getMat();
        cv::Mat J;
        if (jacobian.needed()) {
            jacobian.create(rows_, layout_.size(), CV_64F);
            J = jacobian.getMat();
            J.setTo(0);
        }
        const cv::Mat unit = cv::Mat::eye(3, 3, CV_64F), none = cv::Mat::zeros(4, 1, CV_64F);
        int row = 0;
        for (std::size_t view = 0; view < views_.size(); ++view) {
            const auto &pose = camera.poses[view];
            const cv::Mat rotation(3, 1, CV_64F, const_cast<double *>(pose.data()));
            const cv::Mat translation(3, 1, CV_64F, const_cast<double *>(pose.data() + 3));
            std::vector<cv::Point2d> x;
            cv::Mat dx; // by rotation, translation, then the camera matrix's and distortion's
            cv::projectPoints(planes_[view], rotation, translation, unit, none, x, J.empty() ? cv::noArray() : dx);
            const int pose_column = layout_.shared() + 6 * static_cast<int>(view);
            for (std::size_t i = 0; i < x.size(); ++i, row += 2) {
                const Position u{shape.axis.x + camera.focal * x[i].x, shape.axis.y + camera.focal * x[i].y};
                Derivative m;
                Position d;
                double r;
                const Position q = shape.map(u, m, d, r);
                const Position &seen = views_[view].seen[i];
                e.at<double>(row) = pixels_ * (q.x - seen.x);
                e.at<double>(row + 1) = pixels_ * (q.y - seen.y);
                if (J.empty())
                    continue;
                double *jx = J.ptr<double>(row), *jy = J.ptr<double>(row + 1);
                int c = 0;
                for (const auto &[free, power] :
                     {std::pair{layout_.c2, r}, std::pair{true, r * r}, std::pair{layout_.c4, r * r * r}})
                    if (free) {
                        jx[c] = pixels_ * d.x * power;
                        jy[c] = pixels_ * d.y * power;
                        ++c;
                    }
                // d = f x does not depend on the axis: moving it moves the
                // whole mapping.
                if (layout_.axis) {
                    jx[c] = pixels_;
                    jy[c + 1] = pixels_;
                    c += 2;
                }
                jx[c] = pixels_ * (m[0] * x[i].x + m[1] * x[i].y);
                jy[c] = pixels_ * (m[2] * x[i].x + m[3] * x[i].y);
                const double *px = dx.ptr<double>(2 * static_cast<int>(i));
                const double *py = dx.ptr<double>(2 * static_cast<int>(i) + 1);
                for (int j = 0; j < 6; ++j) {
                    const double ux = camera.focal * px[j], uy = camera.focal * py[j];
                    jx[pose_column + j] = pixels_ * (m[0] * ux + m[1] * uy);
                    jy[pose_column + j] = pixels_ * (m[2] * ux + m[3] * uy);
                }
            }
        }
        return true;
    }

  private:
    CameraLayout layout_;
    Camera fixed_;
    const std::vector<BoardView> &views_;
    double pixels_;
    std::vector<std::vector<cv::Point3d>> planes_;
    int rows_ = 0;
};

// One run of the solver over the camera: the number of iterations,
// negative when they ran out (or -1 when a step failed), as OpenCV's solver
// counts.
int solve_camera(const CameraLayout &layout, Camera &camera, const std::vector<BoardView> &views, double pixels) {
    cv::Mat parameters(layout.size(), 1, CV_64F);
    layout.write(camera, parameters.ptr<double>());
    const int iterations =
        cv::LMSolver::create(cv::makePtr<CameraResiduals>(layout, camera, views, pixels), max_iterations)
            ->run(parameters);
    camera = layout.read(parameters.ptr<double>(), camera);
    return iterations;
}

double rms_of(const CameraLayout &layout, const Camera &camera, const std::vector<BoardView> &views, double pixels) {
    const CameraResiduals residuals(layout, camera, views, pixels);
    cv::Mat parameters(layout.size(), 1, CV_64F), e;
    layout.write(camera, parameters.ptr<double>());
    residuals.compute(parameters, e, cv::noArray());
    return std::sqrt(2 * e.dot(e) / e.rows);
}

// The covariance of (c2, c3, c4, axis x, axis y) in pixels, from the
// Jacobian at the solution scaled by the residual: sigma^2 (J^T J)^-1.
std::array<double, 25> shape_covariance(const CameraLayout &layout, const Camera &camera,
                                        const std::vector<BoardView> &views, double pixels) {
    const CameraResiduals residuals(layout, camera, views, pixels);
    cv::Mat parameters(layout.size(), 1, CV_64F), e, J;
    layout.write(camera, parameters.ptr<double>());
    residuals.compute(parameters, e, J);
    std::array<double, 25> covariance{};
    const int freedom = e.rows - layout.size();
    if (freedom <= 0)
        return covariance;
    cv::Mat inverse;
    cv::invert(J.t() * J, inverse, cv::DECOMP_SVD);
    inverse *= e.dot(e) / freedom;
    // Where each of the five lies in the solver's vector, and its unit.
    std::array<int, 5> at{-1, -1, -1, -1, -1};
    int i = 0;
    if (layout.c2)
        at[0] = i++;
    at[1] = i++;
    if (layout.c4)
        at[2] = i++;
    if (layout.axis) {
        at[3] = i++;
        at[4] = i++;
    }
    const double unit[5] = {1, 1, 1, pixels, pixels};
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            if (at[a] >= 0 && at[b] >= 0)
                covariance[a * 5 + b] = inverse.at<double>(at[a], at[b]) * unit[a] * unit[b];
    return covariance;
}

// A start for the solver: OpenCV's calibration of the same corners with a
// pinhole camera whose principal point is the axis, with or without its
// radial terms k1 and k2, gives the focal length and the poses; from the
// positions it undistorts to, a first polynomial about the axis follows by
// linear least squares, (p - A) = (u - A) k(|u - A| / n).
struct Start {
    Camera camera;
    std::vector<std::vector<Position>> ideal; // the corners without distortion, pixels, for c1 = 1
    double rms = 0;                           // OpenCV's own, pixels
    double focal = 0;                         // OpenCV's, pixels
    bool monotone = true;                     // OpenCV's radial mapping one-to-one over the picture
};

std::optional<Start> opencv_start(const std::vector<std::vector<Position>> &pictures, const BoardGeometry &board,
                                  const FitSettings &settings, Position axis, bool distortion) {
    const ImageSize size = settings.size;
    const cv::Size picture(static_cast<int>(size.width), static_cast<int>(size.height));
    const std::vector<cv::Point3f> plane = board_plane(board);
    const std::vector<std::vector<cv::Point3f>> objects(pictures.size(), plane);
    const auto images = image_points(pictures);
    const int flags = cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_FIX_PRINCIPAL_POINT | cv::CALIB_FIX_ASPECT_RATIO |
                      cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K3 |
                      (distortion ? 0 : cv::CALIB_FIX_K1 | cv::CALIB_FIX_K2);
    Start start;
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
    const double farthest = std::hypot(std::max(axis.x, size.width - axis.x), std::max(axis.y, size.height - axis.y));
    for (double t = 0; t <= 1; t += 0.01) {
        const double r2 = std::pow(t * farthest / start.focal, 2);
        start.monotone = start.monotone && 1 + 3 * k1 * r2 + 5 * k2 * r2 * r2 > 0;
    }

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
    cv::Mat c = (cv::Mat_<double>(4, 1) << 1, 0, 0, 0);
    if (distortion && (!cv::solve(rows, values, c, cv::DECOMP_SVD) || !(c.at<double>(0) > 0)))
        return std::nullopt;
    // The same mapping with c1 = 1: every c_i divided by c1^i, and the
    // corrected picture c1 times as large about the axis.
    const double c1 = c.at<double>(0);
    int t = 1;
    if (distortion) {
        start.camera.shape.c2 = settings.fit_c2 ? c.at<double>(t++) / (c1 * c1) : 0;
        start.camera.shape.c3 = c.at<double>(t++) / (c1 * c1 * c1);
        start.camera.shape.c4 = settings.fit_c4 ? c.at<double>(t++) / (c1 * c1 * c1 * c1) : 0;
    }
    start.camera.focal = c1 * start.focal / n;
    start.ideal = pictures;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = 0; j < pictures[i].size(); ++j)
            start.ideal[i][j] = {axis.x + (undistorted[i][j].x - axis.x) * c1,
                                 axis.y + (undistorted[i][j].y - axis.y) * c1};
    return start;
}

// A start from every board's own homography: those fitted first with the
// shared coefficients and axis, from `from` (variable projection, robust
// though weak about the axis), then OpenCV's pinhole calibration without
// distortion, principal point at that axis, of the ideal corners they give.
// Its poses are near the truth where a pinhole estimate of the distorted
// corners may settle on a board tilted the wrong way, its error the same
// as in a well-placed one.
std::optional<Start> board_homography_start(const std::vector<BoardView> &views, const Start &from,
                                            const BoardGeometry &board, const FitSettings &settings, Position axis) {
    const Frame in_picture = picture_frame(settings.size);
    std::vector<Placement> placements;
    for (std::size_t picture = 0; picture < views.size(); ++picture) {
        std::vector<Position> ideal;
        for (const auto &p : from.ideal[picture])
            ideal.push_back(in_picture.in(p));
        placements.push_back(first_placement(views[picture].board, ideal));
    }
    Shape shape = from.camera.shape;
    shape.axis = in_picture.in(axis);
    solve_shape({settings.fit_c2, settings.fit_c4, false}, shape, views, in_picture.unit, placements);
    if (!settings.fixed_axis)
        solve_shape({settings.fit_c2, settings.fit_c4, true}, shape, views, in_picture.unit, placements);
    std::vector<std::vector<Position>> ideal;
    for (std::size_t picture = 0; picture < views.size(); ++picture) {
        ideal.emplace_back();
        for (const auto &b : views[picture].board)
            ideal.back().push_back(in_picture.out(homography(placements[picture])(b)));
    }
    auto start = opencv_start(ideal, board, settings, in_picture.out(shape.axis), false);
    if (start)
        start->camera.shape = shape;
    return start;
}

// Whether OpenCV's pinhole estimate is worth starting from: its error near
// what a corner detector achieves, a focal length that the picture allows
// (a field of view between 5 and 170 degrees across its larger side) and a
// radial mapping that stays one-to-one over the picture.
bool plausible(const Start &start, ImageSize size) {
    const double across = std::max(size.width, size.height) / 2.0;
    const double radians = M_PI / 180;
    return start.rms <= plausible_start_rms && start.monotone && start.focal >= across / std::tan(85 * radians) &&
           start.focal <= across / std::tan(2.5 * radians);
}
} // namespace

std::vector<Position> board_points(const BoardGeometry &board) {
    std::vector<Position> points;
    for (uint32_t row = 0; row < board.rows; ++row)
        for (uint32_t column = 0; column < board.columns; ++column)
            points.push_back({column * board.square, row * board.square});
    return points;
}

ModelFit fit_model(const std::vector<std::vector<Position>> &pictures, const BoardGeometry &board,
                   const FitSettings &settings) {
    const std::vector<Position> corners = board_points(board);
    if (pictures.empty() || corners.empty())
        throw std::invalid_argument("the fit needs at least one picture of a board with corners");
    for (const auto &picture : pictures)
        if (picture.size() != corners.size())
            throw std::invalid_argument("every picture needs one detected position per board corner");

    const Frame on_board = board_frame(board), in_picture = picture_frame(settings.size);
    const Position axis = settings.fixed_axis.value_or(in_picture.origin);
    std::vector<BoardView> views;
    for (const auto &picture : pictures) {
        BoardView view;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            view.board.push_back(on_board.in(corners[i]));
            view.seen.push_back(in_picture.in(picture[i]));
        }
        views.push_back(std::move(view));
    }

    // Candidates: the pinhole estimate when it is plausible, and always no
    // distortion at all; the one that ends closest to the corners is kept.
    struct Candidate {
        StartKind kind;
        Camera camera;
    };
    std::vector<Candidate> candidates;
    ModelFit fit;
    const auto pinhole = opencv_start(pictures, board, settings, axis, true);
    if (pinhole) {
        fit.pinhole = {plausible(*pinhole, settings.size), pinhole->rms, pinhole->focal};
        if (fit.pinhole->plausible)
            candidates.push_back({StartKind::pinhole, pinhole->camera});
    }
    const auto plain = opencv_start(pictures, board, settings, axis, false);
    if (plain)
        candidates.push_back({StartKind::zero_distortion, plain->camera});
    const Start *base = fit.pinhole && fit.pinhole->plausible ? &*pinhole : plain ? &*plain : nullptr;
    if (base)
        if (const auto boards_first = board_homography_start(views, *base, board, settings, axis))
            candidates.push_back({StartKind::board_homographies, boards_first->camera});
    if (candidates.empty())
        throw std::runtime_error("OpenCV finds no pinhole camera for these corners to start from");

    const CameraLayout kept_axis{settings.fit_c2, settings.fit_c4, false, views.size()};
    const CameraLayout free_axis{settings.fit_c2, settings.fit_c4, !settings.fixed_axis, views.size()};
    std::optional<double> best_rms;
    Camera best;
    for (auto &candidate : candidates) {
        Camera camera = candidate.camera;
        if (candidate.kind != StartKind::board_homographies)
            camera.shape.axis = in_picture.in(axis);
        // First with the axis where it starts: were there no distortion to
        // centre, the axis would be undetermined.
        const int first = solve_camera(kept_axis, camera, views, in_picture.unit);
        int iterations = std::abs(first);
        bool converged = first >= 0;
        if (!settings.fixed_axis) {
            const int more = solve_camera(free_axis, camera, views, in_picture.unit);
            iterations += std::abs(more);
            converged = more >= 0;
        }
        const double rms = rms_of(free_axis, camera, views, in_picture.unit);
        // A fit that converged beats one that did not; then the closer one.
        const bool better =
            !best_rms || (converged && !fit.converged) || (converged == fit.converged && rms < *best_rms);
        if (std::isfinite(rms) && better) {
            best_rms = rms;
            best = camera;
            fit.start = candidate.kind;
            fit.iterations = iterations;
            fit.converged = converged;
        }
    }
    if (!best_rms)
        throw std::runtime_error("the fit ended nowhere from every start");
    fit.starts = candidates.size();

    const Shape &shape = best.shape;
    const Position axis_in_picture = in_picture.out(shape.axis);
    fit.model = {{1, shape.c2, shape.c3, shape.c4},
                 1,
                 axis_in_picture.x,
                 axis_in_picture.y,
                 in_picture.unit,
                 settings.size.width,
                 settings.size.height};
    fit.focal_length = best.focal * in_picture.unit;
    fit.shape_covariance = shape_covariance(free_axis, best, views, in_picture.unit);
    const Homography camera_matrix{{best.focal, 0, shape.axis.x, 0, best.focal, shape.axis.y, 0, 0, 1}};
    for (const auto &pose : best.poses) {
        cv::Mat r;
        cv::Rodrigues(cv::Mat(3, 1, CV_64F, const_cast<double *>(pose.data())), r);
        const Homography plane{{r.at<double>(0, 0), r.at<double>(0, 1), pose[3], r.at<double>(1, 0), r.at<double>(1, 1),
                                pose[4], r.at<double>(2, 0), r.at<double>(2, 1), pose[5]}};
        fit.boards.push_back(in_picture.from_frame().after(camera_matrix.after(plane.after(on_board.to_frame()))));
        // Back in millimetres: t = unit t_frame - R origin.
        ViewPose view;
        for (int i = 0; i < 3; ++i) {
            view.rotation[i] = pose[i];
            view.translation[i] = on_board.unit * pose[3 + i] - r.at<double>(i, 0) * on_board.origin.x -
                                  r.at<double>(i, 1) * on_board.origin.y;
        }
        fit.poses.push_back(view);
    }
    return fit;
}

const char *start_name(StartKind kind) {
    switch (kind) {
    case StartKind::pinhole:
        return "pinhole";
    case StartKind::zero_distortion:
        return "zero_distortion";
    case StartKind::board_homographies:
        break;
    }
    return "board_homographies";
}

std::vector<std::vector<Position>> ideal_corners(const std::vector<Homography> &boards, const BoardGeometry &board) {
    const std::vector<Position> corners = board_points(board);
    std::vector<std::vector<Position>> result;
    for (const auto &homography : boards) {
        std::vector<Position> picture;
        for (const auto &corner : corners)
            picture.push_back(homography(corner));
        result.push_back(std::move(picture));
    }
    return result;
}

std::vector<Homography> refit_boards(const Mapping &mapping, const std::vector<std::vector<Position>> &pictures,
                                     const BoardGeometry &board, ImageSize size, const std::vector<Homography> &start) {
    const std::vector<Position> corners = board_points(board);
    const Frame on_board = board_frame(board), in_picture = picture_frame(size);
    // The mapping in the picture frame, its derivative by central
    // differences: it may be any continuous map (the table's interpolation
    // is piecewise bilinear).
    constexpr double step = 0.01; // pixels
    const FrameMapping in_frame = [&](Position u, Derivative &m) {
        const Position p = in_picture.out(u);
        const auto at = [&](double dx, double dy) { return mapping({p.x + dx, p.y + dy}); };
        const Position right = at(step, 0), left = at(-step, 0), down = at(0, step), up = at(0, -step);
        m = {(right.x - left.x) / (2 * step), (down.x - up.x) / (2 * step), (right.y - left.y) / (2 * step),
             (down.y - up.y) / (2 * step)};
        return in_picture.in(mapping(p));
    };
    std::vector<Homography> placed;
    for (std::size_t picture = 0; picture < pictures.size(); ++picture) {
        BoardView view;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Position ideal = start[picture](corners[i]);
            if (ideal.x >= 0 && ideal.y >= 0 && ideal.x <= size.width - 1.0 && ideal.y <= size.height - 1.0) {
                view.board.push_back(on_board.in(corners[i]));
                view.seen.push_back(in_picture.in(pictures[picture][i]));
            }
        }
        const Homography first = in_picture.to_frame().after(start[picture].after(on_board.from_frame()));
        if (view.board.size() < 4 || std::fabs(first.h[8]) < 1e-12) {
            placed.push_back(start[picture]);
            continue;
        }
        Placement g;
        for (int j = 0; j < homography_parameters; ++j)
            g[j] = first.h[j] / first.h[8];
        place_board(in_frame, view, in_picture.unit, g);
        placed.push_back(in_picture.from_frame().after(homography(g).after(on_board.to_frame())));
    }
    return placed;
}

} // namespace lc::calibration
