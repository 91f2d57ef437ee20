/*
 * Holds the scale factors by which q_to_double and q_to_float multiply a Q(f) integer to get its
 * real value, indexed by f.
 */
#include "fixmath/fixmath.h"

// Powers of two are exact in both formats, so each entry is exactly 2^-f.
#define LC_POW2_TABLE(suffix)                                                                                          \
    {                                                                                                                  \
        0x1p0##suffix, 0x1p-1##suffix, 0x1p-2##suffix, 0x1p-3##suffix, 0x1p-4##suffix, 0x1p-5##suffix, 0x1p-6##suffix, \
            0x1p-7##suffix, 0x1p-8##suffix, 0x1p-9##suffix, 0x1p-10##suffix, 0x1p-11##suffix, 0x1p-12##suffix,         \
            0x1p-13##suffix, 0x1p-14##suffix, 0x1p-15##suffix, 0x1p-16##suffix, 0x1p-17##suffix, 0x1p-18##suffix,      \
            0x1p-19##suffix, 0x1p-20##suffix, 0x1p-21##suffix, 0x1p-22##suffix, 0x1p-23##suffix, 0x1p-24##suffix,      \
            0x1p-25##suffix, 0x1p-26##suffix, 0x1p-27##suffix, 0x1p-28##suffix, 0x1p-29##suffix, 0x1p-30##suffix,      \
            0x1p-31##suffix                                                                                            \
    }

extern "C" {
// The header's extern declaration gives this const array external linkage. The empty suffix makes
// the literals double: 384 at f = 8 gives 384 * 2^-8 = 1.5.
const double fx_xtod_tab[32] = LC_POW2_TABLE();
// Scaling by an entry adds no rounding, but q_to_float's cast to float can: 16777217 becomes
// 16777216 first.
const float fx_xtof_tab[32] = LC_POW2_TABLE(f);
}

#undef LC_POW2_TABLE
