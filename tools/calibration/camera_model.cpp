/*
 * Projects a point of the flat board into the picture and, when asked, gives the derivatives of
 * its position by the six intrinsics and the six pose values. PoseRotation turns the pose's
 * rotation vector into a matrix and its derivatives, while project reads the translation from the
 * pose itself. The pose and the PoseRotation passed to it must therefore belong together.
 */
#include "calibration/camera_model.hpp"

#include <opencv2/calib3d.hpp>

#include <cmath>

namespace lc::calibration {

// The focal length and c3 are free in every case.
IntrinsicMask free_intrinsics(bool c2, bool c4, bool axis) { return {true, axis, axis, c2, true, c4}; }

PoseRotation::PoseRotation(const Pose &pose) {
    const cv::Matx31d rotation(pose[0], pose[1], pose[2]);
    cv::Mat r_out, dr_out;
    cv::Rodrigues(rotation, r_out, dr_out);
    r = cv::Matx33d(r_out);
    dr = cv::Matx<double, 3, 9>(dr_out);
}

bool project(const Intrinsics &c, const Pose &pose, const PoseRotation &rotation, Position b, CornerProjection &out,
             bool derivatives) {
    const cv::Matx33d &r = rotation.r;
    const double X = r(0, 0) * b.x + r(0, 1) * b.y + pose[3];
    const double Y = r(1, 0) * b.x + r(1, 1) * b.y + pose[4];
    const double Z = r(2, 0) * b.x + r(2, 1) * b.y + pose[5];
    // Written as a negation so that a NaN depth is refused too. out is left as it was.
    if (!(Z > 1e-9))
        return false;
    const double f = c[focal_term];
    const double x = X / Z, y = Y / Z;
    const double dx = f * x, dy = f * y;
    const double radius = std::hypot(dx, dy);
    // With a radius of 0.5, c2 of 0.1 and the others 0, k is 1.05.
    const double k = 1 + radius * (c[c2_term] + radius * (c[c3_term] + radius * c[c4_term]));
    out.q = {c[axis_x_term] + dx * k, c[axis_y_term] + dy * k};
    if (!derivatives)
        return true;
    // d(d k(|d|))/dd = k I + k'(r)/r d d^T; the second term vanishes with r.
    const double slope =
        radius > 1e-12 ? (c[c2_term] + radius * (2 * c[c3_term] + radius * 3 * c[c4_term])) / radius : 0;
    const double m[2][2] = {{k + slope * dx * dx, slope * dx * dy}, {slope * dx * dy, k + slope * dy * dy}};
    const auto terms = shape_terms(radius);
    const double offset[2] = {dx, dy};
    for (int row = 0; row < 2; ++row) {
        double *by = out.by_intrinsics[row];
        by[focal_term] = m[row][0] * x + m[row][1] * y;
        // Moving the axis moves the whole mapping: d does not depend on it.
        by[axis_x_term] = row == 0;
        by[axis_y_term] = row == 1;
        for (int t = 0; t < 3; ++t)
            by[c2_term + t] = offset[row] * terms[t];
    }
    // d(x, y)/d(X, Y, Z), then by the pose through X = R b + t.
    const double dxy[2][3] = {{1 / Z, 0, -x / Z}, {0, 1 / Z, -y / Z}};
    double dX[3][6];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Row j of dr belongs to rotation component j, and its nine columns are the entries of
            // r row by row, so column 3 * i is r(i, 0). The board's points have z = 0, which is
            // why r's third column is not used.
            dX[i][j] = rotation.dr(j, 3 * i) * b.x + rotation.dr(j, 3 * i + 1) * b.y;
            dX[i][3 + j] = i == j;
        }
    }
    for (int j = 0; j < 6; ++j) {
        const double ux = f * (dxy[0][0] * dX[0][j] + dxy[0][2] * dX[2][j]);
        const double uy = f * (dxy[1][1] * dX[1][j] + dxy[1][2] * dX[2][j]);
        out.by_pose[0][j] = m[0][0] * ux + m[0][1] * uy;
        out.by_pose[1][j] = m[1][0] * ux + m[1][1] * uy;
    }
    return true;
}

} // namespace lc::calibration
