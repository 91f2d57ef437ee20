// One camera for all views, in the solvers' frames: the optical axis, which
// is both the pinhole's principal point and the distortion's centre, the
// focal length, the free coefficients (c1 is 1) and a pose per view
// (Rodrigues rotation and translation of the board frame). A board point B
// is seen at q = A + d k(|d|), d = f (X/Z, Y/Z), (X, Y, Z) = R B + t.
#pragma once

#include "calibration/fit_frames.hpp"

#include <opencv2/core/matx.hpp>

#include <array>
#include <vector>

namespace lc::calibration {

using Pose = std::array<double, 6>;

// The unknowns that every view shares, in the solvers' order.
enum Intrinsic { focal_term, axis_x_term, axis_y_term, c2_term, c3_term, c4_term };
constexpr int intrinsic_count = 6;
using Intrinsics = std::array<double, intrinsic_count>;
using IntrinsicMask = std::array<bool, intrinsic_count>;

struct Camera {
    Intrinsics intrinsics{1, 0, 0, 0, 0, 0};
    std::vector<Pose> poses;

    double focal() const { return intrinsics[focal_term]; }
    Position axis() const { return {intrinsics[axis_x_term], intrinsics[axis_y_term]}; }
};

// Which intrinsics a solve varies: the focal length and c3 always.
IntrinsicMask free_intrinsics(bool c2, bool c4, bool axis);

// A pose's rotation and its derivative by the Rodrigues vector.
struct PoseRotation {
    cv::Matx33d r;
    cv::Matx<double, 3, 9> dr; // row i: d(r, row by row)/d(rotation i)
    explicit PoseRotation(const Pose &pose);
};

// Where the camera sees board point b, and the derivatives of that by the
// intrinsics and by the view's pose: d(q.x)/d(.) in row 0, d(q.y) in row 1.
struct CornerProjection {
    Position q;
    double by_intrinsics[2][intrinsic_count];
    double by_pose[2][6];
};

// False when the point lies behind the camera.
bool project(const Intrinsics &intrinsics, const Pose &pose, const PoseRotation &rotation, Position b,
             CornerProjection &out, bool derivatives);

// The distortion's derivatives by the coefficients at offset d of radius r:
// d(q)/d(c2, c3, c4) = d (r, r^2, r^3).
inline std::array<double, 3> shape_terms(double r) { return {r, r * r, r * r * r}; }

} // namespace lc::calibration
