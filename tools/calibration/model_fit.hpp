// The least-squares fit of the radial model to checkerboard corners: one
// camera for all pictures (a focal length, and the optical axis as both
// its principal point and the distortion's centre), a pose of the board
// per picture, and the coefficients, such that the model takes each ideal
// corner to where it was detected.
#pragma once

#include "calibration/homography.hpp"
#include "common/number_parsing.hpp"
#include "lens-engineering/model_geometry.hpp"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace lc::calibration {

using engineering::ModelGeometry;
using tools::ImageSize;

struct BoardGeometry {
    uint32_t columns = 0, rows = 0; // inner corners
    double square = 1;              // side of a square, in millimetres
};

// The inner corners on the board, in millimetres, row by row: the order in
// which the detector reports them.
std::vector<Position> board_points(const BoardGeometry &board);

struct FitSettings {
    ImageSize size;
    // c1 and c3 are always fitted; a term left out stays 0.
    bool fit_c2 = true;
    bool fit_c4 = true;
    // The optical axis to keep, in pixels; fitted when empty.
    std::optional<Position> fixed_axis;
    // Of each solve; a solve that reaches it has not converged.
    int iteration_limit = 200;
};

enum class StartKind {
    pinhole,         // OpenCV's pinhole calibration with k1 and k2 about the picture's centre or the kept axis
    zero_distortion, // the boards' homographies with the principal point at the picture's centre or the kept axis
    homographies,    // the boards' homographies with the principal point they imply (Zhang's closed form)
    undistorted,     // the same on the corners freed of the c3 that fits the boards' homographies best
};

const char *start_name(StartKind kind);

// What OpenCV's pinhole estimate (principal point at the axis, k1 and k2)
// looked like: the solver starts from it only when it is plausible.
struct PinholeEstimate {
    bool plausible = false;
    double rms = 0;   // pixels
    double focal = 0; // pixels
};

// A board's pose, in the camera's frame: a Rodrigues rotation and the
// translation of the board's first corner, in the board's unit.
struct ViewPose {
    std::array<double, 3> rotation{}, translation{};
};

struct ModelFit {
    // In the scale where c1 is 1; choose_scale picks the one to report.
    ModelGeometry model;
    double focal_length = 0;        // pixels, in the scale where c1 is 1
    std::vector<Homography> boards; // board millimetres to corrected pixels, one per picture
    std::vector<ViewPose> poses;    // one per picture
    int iterations = 0;
    bool converged = false;
    StartKind start = StartKind::zero_distortion;
    std::size_t starts = 0;                 // how many starts were tried
    bool pinhole_tried = false;             // only where the other starts lead nowhere good
    std::optional<PinholeEstimate> pinhole; // nothing when not tried or OpenCV found no estimate
    // Of (c2, c3, c4, axis x, axis y) with c1 = 1, the axis in pixels; rows
    // of what was not fitted are 0: the jackknife's over the views where
    // there are enough views, else the Jacobian's.
    std::array<double, 25> shape_covariance{};
    std::array<double, 25> jacobian_covariance{};
    bool jackknife = false; // which shape_covariance is
};

// `pictures` holds every picture's detected corners in board_points order;
// at least one picture. Throws std::invalid_argument for empty input, and
// std::runtime_error when no start leads to a camera.
ModelFit fit_model(const std::vector<std::vector<Position>> &pictures, const BoardGeometry &board,
                   const FitSettings &settings);

// Where the boards' corners lie in the corrected picture, picture by
// picture.
std::vector<std::vector<Position>> ideal_corners(const std::vector<Homography> &boards, const BoardGeometry &board);

// Another map from the corrected picture to the camera's, continuous.
using Mapping = std::function<Position(Position corrected)>;

// Every picture's board placed anew, starting from `start`, so that
// `mapping` takes its corners closest to where they were detected. Only the
// corners that `start` places inside the picture take part.
std::vector<Homography> refit_boards(const Mapping &mapping, const std::vector<std::vector<Position>> &pictures,
                                     const BoardGeometry &board, ImageSize size, const std::vector<Homography> &start);

} // namespace lc::calibration
