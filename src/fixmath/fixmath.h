/*
 * Fixed-point math: the subset of the platform's fixed-point library that
 * the geometry uses. Every operation takes and returns a signed 32-bit value
 * in Q(f) (value * 2^f) with 0 <= f <= 30. A platform build may link the
 * platform library in place of this one.
 */
#ifndef LC_FIXMATH_H
#define LC_FIXMATH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 2^-f for f = 0 .. 31. */
extern const double fx_xtod_tab[32];
extern const float fx_xtof_tab[32];

/* Square root of a non-negative x, correctly rounded (the nearest Q(f)
 * value). A negative x gives 0. */
int32_t fx_sqrtx(int32_t x, int f);
/* Sine and cosine of an angle in radians, within one unit of Q(f). */
int32_t fx_sinx(int32_t x, int f);
int32_t fx_cosx(int32_t x, int f);
/* Arc tangent, in radians, within one unit of Q(f). */
int32_t fx_atanx(int32_t x, int f);

/* Each of the four returns 0 for an f outside 0 .. 30. */

#ifdef __cplusplus
}
#endif

#endif /* LC_FIXMATH_H */
