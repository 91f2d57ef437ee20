#include "calibration/model_fit.hpp"

#include "calibration/camera_solver.hpp"
#include "calibration/camera_start.hpp"
#include "calibration/fit_uncertainty.hpp"

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <future>
#include <stdexcept>

// One camera for all views (the coefficients, a focal length and the
// optical axis shared, six pose unknowns per view) solved together from
// several starts; the one that ends closest to the corners is kept. The
// axis is the pinhole's principal point as well as the distortion's
// centre, so the boards' perspective places it even where the lens barely
// distorts.
namespace lc::calibration {
namespace {

// Pixels: a fit this close to its corners needs no further start.
constexpr double good_fit_rms = 1.0;

struct Candidate {
    StartKind kind;
    Camera camera;
};

struct Solved {
    Camera camera;
    int iterations = 0;
    bool converged = false;
    double rms = 0;
};

// In stages, each from where the last ended: c3 alone with the axis where
// the start put it (the higher terms trade with each other far from the
// solution and lead into side valleys), then every free term, then the
// axis too.
Solved solve(Camera camera, const std::vector<BoardView> &views, const FitSettings &settings, double pixels) {
    Solved result;
    std::vector<IntrinsicMask> stages{free_intrinsics(false, false, false),
                                      free_intrinsics(settings.fit_c2, settings.fit_c4, false)};
    if (!settings.fixed_axis)
        stages.push_back(free_intrinsics(settings.fit_c2, settings.fit_c4, true));
    for (const auto &mask : stages) {
        const SolveOutcome outcome = solve_camera(mask, camera, views, pixels, settings.iteration_limit);
        result.iterations += outcome.iterations;
        result.converged = outcome.converged;
    }
    result.rms = camera_rms(camera, views, pixels);
    result.camera = std::move(camera);
    return result;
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

    std::vector<Candidate> candidates;
    ModelFit fit;
    if (!settings.fixed_axis)
        if (auto camera = homography_start(views, std::nullopt))
            candidates.push_back({StartKind::homographies, std::move(*camera)});
    if (auto camera = homography_start(views, in_picture.in(axis)))
        candidates.push_back({StartKind::zero_distortion, std::move(*camera)});
    if (auto camera = undistorted_homography_start(views, in_picture.in(axis), !settings.fixed_axis))
        candidates.push_back({StartKind::undistorted, std::move(*camera)});

    std::optional<Solved> best;
    const auto consider = [&](Solved solved, StartKind kind) {
        // A fit that converged beats one that did not; then the closer one.
        const bool better = !best || (solved.converged && !best->converged) ||
                            (solved.converged == best->converged && solved.rms < best->rms);
        if (std::isfinite(solved.rms) && better) {
            best = std::move(solved);
            fit.start = kind;
        }
    };
    // The starts are independent: each on a thread of its own, and taken
    // in their order, so that the result does not depend on which ends
    // first.
    std::vector<std::future<Solved>> solving;
    for (auto &candidate : candidates)
        solving.push_back(std::async(std::launch::async, [&views, &settings, &in_picture, &candidate] {
            return solve(std::move(candidate.camera), views, settings, in_picture.unit);
        }));
    for (std::size_t i = 0; i < candidates.size(); ++i)
        consider(solving[i].get(), candidates[i].kind);
    // OpenCV's estimate of the distortion, whose dense solve costs more
    // than all the rest, only where the starts without distortion lead
    // nowhere good: a lens that distorts so much that they lie beyond the
    // valley, or corners that fit no camera. Implausible, it is still a
    // start where nothing else is one: the gates then tell what is wrong.
    if (!best || !best->converged || best->rms > good_fit_rms) {
        fit.pinhole_tried = true;
        if (const auto pinhole = pinhole_start(pictures, board, settings, axis)) {
            fit.pinhole = {pinhole->plausible, pinhole->rms, pinhole->focal};
            if (pinhole->plausible || !best) {
                candidates.push_back({StartKind::pinhole, pinhole->camera});
                consider(solve(pinhole->camera, views, settings, in_picture.unit), StartKind::pinhole);
            }
        }
    }
    if (candidates.empty())
        throw std::runtime_error("neither the boards' homographies nor OpenCV give a camera to start from");
    if (!best)
        throw std::runtime_error("the fit ended nowhere from every start");
    fit.starts = candidates.size();
    fit.iterations = best->iterations;
    fit.converged = best->converged;

    const Camera &camera = best->camera;
    const Position axis_in_picture = in_picture.out(camera.axis());
    const Intrinsics &c = camera.intrinsics;
    fit.model = {{1, c[c2_term], c[c3_term], c[c4_term]},
                 1,
                 axis_in_picture.x,
                 axis_in_picture.y,
                 in_picture.unit,
                 settings.size.width,
                 settings.size.height};
    fit.focal_length = camera.focal() * in_picture.unit;
    const IntrinsicMask mask = free_intrinsics(settings.fit_c2, settings.fit_c4, !settings.fixed_axis);
    fit.jacobian_covariance = jacobian_covariance(mask, camera, views, in_picture.unit);
    const auto jackknife = jackknife_covariance(mask, camera, views, in_picture.unit, settings.iteration_limit);
    fit.jackknife = jackknife.has_value();
    fit.shape_covariance = jackknife.value_or(fit.jacobian_covariance);

    const Homography camera_matrix{{camera.focal(), 0, camera.axis().x, 0, camera.focal(), camera.axis().y, 0, 0, 1}};
    for (const auto &pose : camera.poses) {
        const PoseRotation rotation(pose);
        const cv::Matx33d &r = rotation.r;
        const Homography plane{{r(0, 0), r(0, 1), pose[3], r(1, 0), r(1, 1), pose[4], r(2, 0), r(2, 1), pose[5]}};
        fit.boards.push_back(in_picture.from_frame().after(camera_matrix.after(plane.after(on_board.to_frame()))));
        // Back in millimetres: t = unit t_frame - R origin.
        ViewPose view;
        for (int i = 0; i < 3; ++i) {
            view.rotation[i] = pose[i];
            view.translation[i] =
                on_board.unit * pose[3 + i] - r(i, 0) * on_board.origin.x - r(i, 1) * on_board.origin.y;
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
    case StartKind::homographies:
        return "homographies";
    case StartKind::undistorted:
        break;
    }
    return "undistorted";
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

} // namespace lc::calibration
