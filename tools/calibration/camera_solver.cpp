/*
 * Fits the camera by damped least squares. One routine sums residuals into a shared block for the
 * intrinsics plus pose and cross blocks per view. A second solves them for a step, and the solve
 * loop applies it to a copy of the camera and keeps the copy only if the cost falls. The camera's
 * poses and the views are matched by index, so both must have the same order and length. The RMS
 * and the covariance reuse the same sums without damping.
 */
#include "calibration/camera_solver.hpp"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lc::calibration {
namespace {

using Block = cv::Matx<double, 6, 6>;
using Vector = cv::Vec<double, 6>;
// Intrinsics and poses share Block, Vector and the literal 6 in the loops below, so a seventh
// intrinsic needs more than a new enum value.
static_assert(intrinsic_count == 6, "the shared block has the pose block's size");

// Tolerances of the stopping rules, as Ceres Solver and MINPACK state
// them: the largest gradient element, the step against the parameters'
// size, and the decrease of the cost against the cost.
constexpr double gradient_tolerance = 1e-10;
// Also serves as an absolute floor in the step test, for parameters whose norm is near zero.
constexpr double step_tolerance = 1e-8;
constexpr double cost_tolerance = 1e-10;
// The damping grows no further: the steps would no longer move anything.
constexpr double largest_damping = 1e32;

// J^T J and J^T e by blocks, and half the sum of squares.
struct NormalEquations {
    Block shared = Block::zeros();
    Vector shared_gradient = Vector::all(0);
    // Both are indexed by view and stay empty when derivatives are not asked for.
    std::vector<Block> pose, cross; // cross: shared rows, pose columns
    std::vector<Vector> pose_gradient;
    double cost = 0;
    std::size_t corners = 0;
    // When false, cost and corners may cover just part of the views, so test this before using
    // them.
    bool finite = true;
};

// Sums over the views in order and stops at the first corner that cannot be projected. Without
// derivatives only the cost, corner count and finite flag are filled.
NormalEquations equations(const IntrinsicMask &mask, const Camera &camera, const std::vector<BoardView> &views,
                          double pixels, bool derivatives) {
    NormalEquations n;
    if (derivatives) {
        n.pose.assign(views.size(), Block::zeros());
        n.cross.assign(views.size(), Block::zeros());
        n.pose_gradient.assign(views.size(), Vector::all(0));
    }
    CornerProjection p;
    for (std::size_t v = 0; v < views.size(); ++v) {
        const Pose &pose = camera.poses[v];
        const PoseRotation rotation(pose);
        const BoardView &view = views[v];
        for (std::size_t i = 0; i < view.board.size(); ++i) {
            if (!project(camera.intrinsics, pose, rotation, view.board[i], p, derivatives)) {
                n.finite = false;
                return n;
            }
            // Modelled minus seen. The derivatives are those of the modelled point, so J^T e
            // points uphill and the step solves for its negative.
            const double e[2] = {pixels * (p.q.x - view.seen[i].x), pixels * (p.q.y - view.seen[i].y)};
            n.cost += 0.5 * (e[0] * e[0] + e[1] * e[1]);
            ++n.corners;
            if (!derivatives)
                continue;
            for (int row = 0; row < 2; ++row) {
                double a[6], b[6];
                for (int j = 0; j < 6; ++j) {
                    // A fixed intrinsic gets a zero column, which leaves its gradient and its rows
                    // in the shared and cross blocks at zero.
                    a[j] = mask[j] ? pixels * p.by_intrinsics[row][j] : 0;
                    b[j] = pixels * p.by_pose[row][j];
                }
                for (int j = 0; j < 6; ++j) {
                    n.shared_gradient[j] += a[j] * e[row];
                    n.pose_gradient[v][j] += b[j] * e[row];
                    for (int k = 0; k < 6; ++k) {
                        n.shared(j, k) += a[j] * a[k];
                        n.pose[v](j, k) += b[j] * b[k];
                        n.cross[v](j, k) += a[j] * b[k];
                    }
                }
            }
        }
    }
    n.finite = std::isfinite(n.cost);
    return n;
}

bool finite(const Vector &v) {
    for (int j = 0; j < 6; ++j)
        if (!std::isfinite(v[j]))
            return false;
    return true;
}

// The floor lets damping act on an unknown with no curvature: a diagonal of 0 at damping 1e-4
// still gains 1e-10.
double scale_of(double diagonal) { return std::clamp(diagonal, 1e-6, 1e32); }

// (J^T J + damping D) step = -J^T e with D the clamped diagonal, the poses
// eliminated first; false when a block is singular.
struct Step {
    Vector shared = Vector::all(0);
    std::vector<Vector> pose;
    double damped = 0;   // step^T D step
    double gradient = 0; // step^T J^T e
};

bool damped_step(const IntrinsicMask &mask, const NormalEquations &n, double damping, Step &step) {
    Block reduced = n.shared;
    Vector right = -n.shared_gradient;
    // A fixed intrinsic's row is otherwise zero and so is its right side; the 1 keeps the block
    // invertible and makes its step 0.
    for (int j = 0; j < 6; ++j)
        reduced(j, j) = mask[j] ? reduced(j, j) + damping * scale_of(n.shared(j, j)) : 1;
    std::vector<Block> inverse(n.pose.size());
    for (std::size_t v = 0; v < n.pose.size(); ++v) {
        Block damped = n.pose[v];
        for (int j = 0; j < 6; ++j)
            damped(j, j) += damping * scale_of(n.pose[v](j, j));
        bool ok = true;
        // Cholesky needs a positive definite block; if it fails, the SVD gives a pseudo-inverse
        // instead.
        inverse[v] = damped.inv(cv::DECOMP_CHOLESKY, &ok);
        if (!ok)
            inverse[v] = damped.inv(cv::DECOMP_SVD);
        // With C the cross block, P the damped pose block and g the pose gradient, eliminating the
        // pose subtracts C P^-1 C^T from the shared block and adds C P^-1 g to the right side.
        const Block w = n.cross[v] * inverse[v];
        reduced -= w * n.cross[v].t();
        right += w * n.pose_gradient[v];
    }
    step.shared = reduced.solve(right, cv::DECOMP_CHOLESKY);
    if (!finite(step.shared))
        step.shared = reduced.solve(right, cv::DECOMP_SVD);
    step.pose.resize(n.pose.size());
    step.damped = 0;
    step.gradient = 0;
    for (int j = 0; j < 6; ++j) {
        step.damped += mask[j] ? step.shared[j] * step.shared[j] * scale_of(n.shared(j, j)) : 0;
        step.gradient += step.shared[j] * n.shared_gradient[j];
    }
    for (std::size_t v = 0; v < n.pose.size(); ++v) {
        // Back-substitution: with the shared step known, each pose follows from its own block
        // alone.
        step.pose[v] = inverse[v] * (-n.pose_gradient[v] - n.cross[v].t() * step.shared);
        for (int j = 0; j < 6; ++j) {
            step.damped += step.pose[v][j] * step.pose[v][j] * scale_of(n.pose[v](j, j));
            step.gradient += step.pose[v][j] * n.pose_gradient[v][j];
        }
    }
    return finite(step.shared) && std::all_of(step.pose.begin(), step.pose.end(), finite);
}

double largest_gradient(const NormalEquations &n) {
    double largest = 0;
    for (int j = 0; j < 6; ++j)
        largest = std::max(largest, std::fabs(n.shared_gradient[j]));
    for (const auto &g : n.pose_gradient)
        for (int j = 0; j < 6; ++j)
            largest = std::max(largest, std::fabs(g[j]));
    return largest;
}

double squared_norm(const Camera &camera) {
    double sum = 0;
    for (double value : camera.intrinsics)
        sum += value * value;
    for (const auto &pose : camera.poses)
        for (double value : pose)
            sum += value * value;
    return sum;
}

Camera moved(const Camera &camera, const Step &step) {
    Camera result = camera;
    for (int j = 0; j < 6; ++j)
        result.intrinsics[j] += step.shared[j];
    for (std::size_t v = 0; v < camera.poses.size(); ++v)
        for (int j = 0; j < 6; ++j)
            result.poses[v][j] += step.pose[v][j];
    return result;
}

} // namespace

// Updates camera in place, and only with accepted steps, so it holds the best one found however
// the loop ends.
SolveOutcome solve_camera(const IntrinsicMask &mask, Camera &camera, const std::vector<BoardView> &views, double pixels,
                          int iteration_limit) {
    SolveOutcome outcome;
    NormalEquations n = equations(mask, camera, views, pixels, true);
    if (!n.finite)
        return outcome;
    // Nielsen's rule for the damping: shrink it after a step that the
    // model predicted well, grow it ever faster after failing steps.
    double damping = 1e-4, growth = 2;
    while (outcome.iterations < iteration_limit) {
        if (largest_gradient(n) <= gradient_tolerance) {
            outcome.converged = true;
            break;
        }
        ++outcome.iterations;
        Step step;
        if (!damped_step(mask, n, damping, step))
            break;
        const Camera trial = moved(camera, step);
        double step_size = step.shared.dot(step.shared);
        for (const auto &s : step.pose)
            step_size += s.dot(s);
        const double size = std::sqrt(squared_norm(camera));
        // The trial is dropped here: a step this small ends the solve without being applied.
        if (std::sqrt(step_size) <= step_tolerance * (size + step_tolerance)) {
            outcome.converged = true;
            break;
        }
        // Cost only, since a rejected trial's derivatives would be wasted.
        const NormalEquations at_trial = equations(mask, trial, views, pixels, false);
        // The quadratic model's decrease, simplified by the equation the step solves. For one
        // unknown with J^T J = 2, J^T e = -4, D = 2 and damping 1, the step is 1 and this gives
        // 0.5 (2 + 4) = 3, as does 4 - 1 directly.
        const double predicted = 0.5 * (damping * step.damped - step.gradient);
        const double decrease = n.cost - at_trial.cost;
        // The finite test matters because a trial that stopped early has a partial cost, which
        // could look like a decrease.
        if (at_trial.finite && predicted > 0 && decrease > 0) {
            const double ratio = decrease / predicted;
            // Saved because n is overwritten before the relative test below.
            const double cost = n.cost;
            camera = trial;
            n = equations(mask, camera, views, pixels, true);
            // A ratio of 1 cuts the damping to a third, 0.5 leaves it unchanged, and near 0 it
            // almost doubles although the step was accepted.
            damping *= std::max(1.0 / 3, 1 - std::pow(2 * ratio - 1, 3));
            growth = 2;
            if (decrease <= cost_tolerance * cost) {
                outcome.converged = true;
                break;
            }
        } else {
            // The equations stay valid as the camera has not moved. Successive failures multiply
            // by 2, 4, 8, so three take 1e-4 to 6.4e-3.
            damping *= growth;
            growth *= 2;
            if (damping > largest_damping)
                break;
        }
    }
    return outcome;
}

double camera_rms(const Camera &camera, const std::vector<BoardView> &views, double pixels) {
    // The empty mask has no effect, as it is read only for derivatives.
    const NormalEquations n = equations(IntrinsicMask{}, camera, views, pixels, false);
    if (!n.finite || n.corners == 0)
        return std::numeric_limits<double>::infinity();
    // Divides by corners, not by residuals: two corners, one off by (3, 4) and one exact, have
    // cost 12.5 and give sqrt(25 / 2), about 3.54.
    return std::sqrt(2 * n.cost / static_cast<double>(n.corners));
}

std::optional<cv::Matx<double, intrinsic_count, intrinsic_count>>
intrinsic_covariance(const IntrinsicMask &mask, const Camera &camera, const std::vector<BoardView> &views,
                     double pixels) {
    const NormalEquations n = equations(mask, camera, views, pixels, true);
    const int unknowns = static_cast<int>(std::count(mask.begin(), mask.end(), true)) + 6 * int(views.size());
    // Two residuals per corner: 3 views of 20 corners with 4 free intrinsics leave 120 - 22 = 98.
    const int freedom = 2 * static_cast<int>(n.corners) - unknowns;
    if (!n.finite || freedom <= 0)
        return std::nullopt;
    // The same elimination as in the step, but undamped, since damping would shrink the variances.
    Block reduced = n.shared;
    for (std::size_t v = 0; v < n.pose.size(); ++v)
        reduced -= n.cross[v] * n.pose[v].inv(cv::DECOMP_SVD) * n.cross[v].t();
    for (int j = 0; j < 6; ++j)
        if (!mask[j])
            reduced(j, j) = 1;
    Block inverse = reduced.inv(cv::DECOMP_SVD);
    const double sigma2 = 2 * n.cost / freedom;
    // Scales by the residual variance and clears the placeholder 1 of each fixed intrinsic.
    for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 6; ++k)
            inverse(j, k) = mask[j] && mask[k] ? inverse(j, k) * sigma2 : 0;
    return inverse;
}

} // namespace lc::calibration
