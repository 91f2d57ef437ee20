// The tests the exported setters make before they change the state, for
// callers that need to know beforehand whether, and why not, a change
// would be taken.
#pragma once

#include <cstdint>

namespace lc {

enum class CoefficientVerdict {
    accepted,
    no_such_coefficient, // the index is not below the configured count
    read_only,           // by its control data, or for want of any
    out_of_range,        // outside [min, max] of its control data, or NaN
};

// Whether coefficient `index` takes `value`, current or automatic alike.
CoefficientVerdict judge_coefficient(uint32_t index, double value) noexcept;

enum class AxisVerdict {
    accepted,
    read_only,       // the setter leaves the axis as it is and succeeds
    outside_table,   // not within 1 .. size - 1 of the recorded table size
    unrepresentable, // with its offset, a coordinate does not fit in Q(F)
    negative_radius, // with its offset, the radius is below 0
};

struct AxisJudgement {
    AxisVerdict verdict;
    int32_t x, y, r; // whole pixels with the sensor-analysis offsets; when accepted
};

// How lens_correction_set_optical_axis would take (x, y, r).
AxisJudgement judge_optical_axis(int32_t x, int32_t y, int32_t r) noexcept;

// The setter's range test: (x, y) within 1 .. width - 1, 1 .. height - 1.
bool axis_within_table(int32_t x, int32_t y, uint32_t width, uint32_t height) noexcept;

// What to give lens_correction_set_optical_axis for it to store the axis
// (x, y) with the configured radius: the sensor-analysis offsets, which the
// setter adds, taken off again.
struct AxisArguments {
    int32_t x, y, r;
};
AxisArguments optical_axis_arguments(int32_t x, int32_t y) noexcept;

// Makes `mode` the mode in use without writing the configuration; false,
// changing nothing, for a mode that does not exist.
bool use_mode(uint32_t mode) noexcept;

} // namespace lc
