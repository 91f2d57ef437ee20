// What must hold before a calibration is written: an error near what a
// corner detector achieves, no picture that stands out, no view twice,
// enough views, and boards that cover enough of the picture. Each failure
// says what to try.
#pragma once

#include "calibration/reprojection_error.hpp"
#include "common/number_parsing.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace lc::calibration {

using tools::ImageSize;

// Where the corners reach: the share of the picture inside the boards'
// outlines, and the radii (in the model's unit) from the axis.
struct Coverage {
    double share = 0;
    double smallest_radius = 0, largest_radius = 0;
    double corner_radius = 0; // the picture's farthest corner
    // Of each quarter of the picture about its centre: top left, top
    // right, bottom left, bottom right.
    std::array<double, 4> quarter_shares{};
    // Beyond largest_radius the correction is extrapolated.
    bool extrapolated() const { return largest_radius < corner_radius; }
    // The quarter that the boards leave all but bare, when one does: the
    // fit then rests on one side of the picture.
    std::optional<std::size_t> bare_quarter() const;
};

const char *quarter_name(std::size_t quarter);

Coverage coverage(const std::vector<std::vector<Position>> &corners, ImageSize size, Position axis, double norm_radius);

struct GateInput {
    const std::vector<std::string> &files; // of the pictures with a board
    const std::vector<std::vector<Position>> &corners;
    const ReprojectionErrors &errors; // of the fit
    Coverage coverage;
    // OpenCV's RMS on the same corners, when its calibration is sane.
    std::optional<double> reference_rms;
};

// Every gate that fails, as a message with what to try; empty when all hold.
std::vector<std::string> failed_gates(const GateInput &input);

} // namespace lc::calibration
