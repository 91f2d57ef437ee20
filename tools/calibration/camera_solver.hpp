// Levenberg-Marquardt over one camera and its views. Each view's pose
// touches only its own corners, so the normal equations are a small block
// of the shared intrinsics bordered by one 6x6 block per view: the poses
// are eliminated view by view (the Schur complement, as bundle adjusters
// do), and an iteration costs in proportion to the views.
#pragma once

#include "calibration/camera_model.hpp"

#include <opencv2/core/matx.hpp>

#include <optional>
#include <vector>

namespace lc::calibration {

struct SolveOutcome {
    int iterations = 0;
    // A stopping rule was met: the gradient vanished, the step or the
    // cost's relative decrease fell below its tolerance. False when the
    // iteration limit or a failing step ended the solve.
    bool converged = false;
};

// Every corner's residual is (seen - modelled) times `pixels`, the
// picture frame's unit, so that the cost is in pixels squared.
SolveOutcome solve_camera(const IntrinsicMask &mask, Camera &camera, const std::vector<BoardView> &views, double pixels,
                          int iteration_limit);

// Root mean square of the corners' distances from the model, in pixels;
// not finite when a corner lies behind the camera.
double camera_rms(const Camera &camera, const std::vector<BoardView> &views, double pixels);

// sigma^2 (J^T J)^-1 for the free intrinsics, from the Schur complement
// at the solution (the poses' share taken out); the rows and columns of
// the others are 0. Nothing when there are no more residuals than
// unknowns or the system is singular.
std::optional<cv::Matx<double, intrinsic_count, intrinsic_count>>
intrinsic_covariance(const IntrinsicMask &mask, const Camera &camera, const std::vector<BoardView> &views,
                     double pixels);

} // namespace lc::calibration
