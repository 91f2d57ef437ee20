// Coefficients of the panorama-tools radial model, r_src = (a r^3 + b r^2 +
// c r + d) r with r normalised by half the smaller image side, in this
// library's terms. Both models map a corrected position to the distorted
// one it is taken from and share the unit of r, so the terms match one to
// one: c1 = d, c2 = c, c3 = b, c4 = a.
#pragma once

#include <array>
#include <optional>

namespace lc::engineering {

struct PtlensModel {
    double a, b, c;
    std::optional<double> d; // 1 - a - b - c when not given: the edge radius 1 keeps its place
};

std::array<double, 4> coefficients_from_ptlens(const PtlensModel &model);

} // namespace lc::engineering
