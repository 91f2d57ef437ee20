#include "lens-engineering/ptlens_coefficients.hpp"

namespace lc::engineering {

std::array<double, 4> coefficients_from_ptlens(const PtlensModel &m) {
    const double d = m.d ? *m.d : 1 - m.a - m.b - m.c;
    return {d, m.c, m.b, m.a};
}

} // namespace lc::engineering
