/*
 * A stand-in for a platform's fixed-point math library, made by the build
 * test of -Dfixmath=system: the six symbols the library needs, computed
 * through libm, nothing else. It shows that such a library is found and
 * linked; it is not meant to match our own layer bit for bit.
 */
#include <math.h>
#include <stdint.h>

#define POWERS_OF_HALF                                                                                                 \
    {                                                                                                                  \
        1.0, 0x1p-1, 0x1p-2, 0x1p-3, 0x1p-4, 0x1p-5, 0x1p-6, 0x1p-7, 0x1p-8, 0x1p-9, 0x1p-10, 0x1p-11, 0x1p-12,        \
            0x1p-13, 0x1p-14, 0x1p-15, 0x1p-16, 0x1p-17, 0x1p-18, 0x1p-19, 0x1p-20, 0x1p-21, 0x1p-22, 0x1p-23,         \
            0x1p-24, 0x1p-25, 0x1p-26, 0x1p-27, 0x1p-28, 0x1p-29, 0x1p-30, 0x1p-31                                     \
    }

const double fx_xtod_tab[32] = POWERS_OF_HALF;
const float fx_xtof_tab[32] = POWERS_OF_HALF;

static int32_t in_q(double value, int f) { return (int32_t)lround(ldexp(value, f)); }
static double of_q(int32_t x, int f) { return ldexp((double)x, -f); }

int32_t fx_sqrtx(int32_t x, int f) { return x <= 0 ? 0 : in_q(sqrt(of_q(x, f)), f); }
int32_t fx_sinx(int32_t x, int f) { return in_q(sin(of_q(x, f)), f); }
int32_t fx_cosx(int32_t x, int f) { return in_q(cos(of_q(x, f)), f); }
int32_t fx_atanx(int32_t x, int f) { return in_q(atan(of_q(x, f)), f); }
