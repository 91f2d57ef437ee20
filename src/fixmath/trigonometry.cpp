#include "fixmath/fixmath.h"

#include <cmath>
#include <cstdint>

namespace {

// Results are evaluated in double, whose error is far below one unit of any
// Q(f) with f <= 30, and then rounded to the nearest Q(f) step: within half
// a unit plus that error. Every result here is bounded by pi/2 in
// magnitude, so it fits in an int32 for every such f.
using RealFunction = double (*)(double);

int32_t evaluate_in_q(RealFunction function, int32_t x, int f) {
    if (f < 0 || f > 30)
        return 0;
    const double value = function(std::ldexp(static_cast<double>(x), -f));
    return static_cast<int32_t>(std::lround(std::ldexp(value, f)));
}

double sine(double v) { return std::sin(v); }
double cosine(double v) { return std::cos(v); }
double arc_tangent(double v) { return std::atan(v); }

} // namespace

extern "C" int32_t fx_sinx(int32_t x, int f) { return evaluate_in_q(sine, x, f); }

extern "C" int32_t fx_cosx(int32_t x, int f) { return evaluate_in_q(cosine, x, f); }

extern "C" int32_t fx_atanx(int32_t x, int f) { return evaluate_in_q(arc_tangent, x, f); }
