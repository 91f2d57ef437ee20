// The least-squares fit of the radial model to checkerboard corners: for
// every picture a homography from the board to the corrected picture, and
// for all pictures together the coefficients and the optical axis, such
// that the model takes each ideal corner to where it was detected.
#pragma once

#include "calibration/real_radial_model.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace lc::calibration {

struct BoardGeometry {
    uint32_t columns = 0, rows = 0; // inner corners
    double square = 1;              // side of a square, in millimetres
};

// The inner corners on the board, in millimetres, row by row: the order in
// which the detector reports them.
std::vector<Position> board_points(const BoardGeometry &board);

struct FitSettings {
    PictureSize size;
    // c1 and c3 are always fitted; a term left out stays 0.
    bool fit_c2 = true;
    bool fit_c4 = true;
    // The optical axis to keep, in pixels; fitted when empty.
    std::optional<Position> fixed_axis;
};

struct ModelFit {
    // In the scale where c1 is 1; choose_scale picks the one to report.
    RadialModel model;
    std::vector<Homography> boards; // board millimetres to corrected pixels, one per picture
    int iterations = 0;
    bool converged = false;
};

// `pictures` holds every picture's detected corners in board_points order;
// at least one picture. Throws std::invalid_argument for empty input.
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
                                     const BoardGeometry &board, PictureSize size,
                                     const std::vector<Homography> &start);

} // namespace lc::calibration
