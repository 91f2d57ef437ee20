// What calibrate found, for people (key=value lines) and for scripts
// (JSON): the fitted model and its reprojection errors, the fold-over
// analysis, the corners seen through the table as it would be written,
// and OpenCV's calibration on the same corners beside it.
#pragma once

#include "calibration/model_scale.hpp"
#include "calibration/reference_calibration.hpp"
#include "calibration/result_gates.hpp"
#include "common/record.hpp"
#include "lens-engineering/fold_over.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace lc::calibration {

struct PictureResult {
    std::string file;
    bool board = false;
    // The rest only for a picture with a board.
    ReprojectionError fit, table, reference;
    double distance = 0; // OpenCV's, in the board's unit
    ViewPose pose;       // the fit's
};

// Where a record came from: kept beside the configuration it wrote.
struct Provenance {
    std::string tool, date; // date: UTC, ISO 8601
};

// The table computed by the library from the configuration with the fit
// stored in it, and the corners through it: with the boards placed anew
// for the table, and where the fit placed them (which also shows the
// constant shift of up to a pixel that the table's whole pixels make).
struct TableCheck {
    std::array<double, 4> coefficients{}; // as the library stores them
    int32_t axis_x = 0, axis_y = 0;       // whole pixels, as stored
    int32_t mode = 0;
    ReprojectionError errors, errors_fit_boards;
};

struct CalibrationReport {
    BoardGeometry board;
    ImageSize size;
    std::string terms; // "c1,c2,c3,c4"
    bool axis_fitted = true;
    ScaledFit result;
    ReprojectionError fit;
    engineering::FoldOver fold;
    std::optional<TableCheck> table;
    std::vector<std::string> refusals;             // why the configuration cannot take the result
    std::optional<ReferenceCalibration> reference; // nothing when OpenCV's calibration failed
    std::vector<PictureResult> pictures;
    std::optional<std::string> written_to; // the configuration, when written
    StandardErrors standard_errors;        // the jackknife's where the fit has one, else the Jacobian's
    StandardErrors jacobian_errors;
    Coverage coverage;
    std::vector<std::string> gates; // why the result must not be written
    std::optional<Provenance> provenance;

    std::size_t pictures_with_board() const;
    // One-to-one over the picture, with a solver that converged, and every
    // gate passed.
    bool sound() const;
};

// As key=value lines or JSON (see common/record.hpp).
void write_report(const CalibrationReport &report, tools::RecordFormat format, FILE *out);

} // namespace lc::calibration
