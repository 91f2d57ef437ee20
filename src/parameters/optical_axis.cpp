/*
 * Judges, stores and reports the optical axis, which lens_state keeps in fixed point with any
 * configured offsets already added. A set call goes through judge_optical_axis, which changes
 * nothing and returns the final coordinates with its verdict; only an accepted axis is stored and
 * then written to the configuration file. optical_axis_arguments goes the other way, from stored
 * coordinates to the arguments that would produce them.
 */
#include "boundary/argument_check.hpp"
#include "boundary/c_boundary.hpp"
#include "fixmath/q_format.hpp"
#include "parameters/acceptance.hpp"
#include "platform/log.hpp"
#include "state/configuration.hpp"
#include "state/initialisation_check.hpp"
#include "state/state.hpp"

#include <optional>

namespace lc {
namespace {

constexpr const char *set_step = "lens_correction_set_optical_axis";

// Inside the table, from 1 to size - 1; compared unsigned, so a negative
// coordinate is out of range and a table of size 0 takes any other value.
bool within_table(int32_t coordinate, uint32_t size) {
    // For size 1920 the values 1 to 1919 pass, while 0 and 1920 do not; -1 turns into 4294967295
    // and fails the upper bound.
    const uint32_t c = static_cast<uint32_t>(coordinate);
    return c >= 1 && c <= size - 1u;
}

// The coordinate with its offset, when it and its Q(F) form fit in 32 bits.
std::optional<int32_t> offset_coordinate(int32_t coordinate, int32_t offset) {
    // Added in 64 bits, since 2147483647 plus an offset of 1 would overflow a 32-bit sum.
    const int64_t sum = int64_t{coordinate} + offset;
    if (!q_holds_int(sum, lens_state.math_frac_bits))
        return std::nullopt;
    return static_cast<int32_t>(sum);
}

} // namespace

AxisJudgement judge_optical_axis(int32_t x, int32_t y, int32_t r) noexcept {
    if (lens_state.optical_axis_read_only)
        return {AxisVerdict::read_only, 0, 0, 0};
    // The table bounds apply to the coordinates as the caller gave them, before any offset.
    if (!axis_within_table(x, y, lens_state.table_width, lens_state.table_height))
        return {AxisVerdict::outside_table, 0, 0, 0};
    // Only the value 1 turns the offsets on. With x 100 and x_offset 20 the accepted coordinate is
    // then 120, otherwise 100.
    const bool offsets = lens_state.cfe_values_are_offsets == 1;
    const std::optional<int32_t> ox = offset_coordinate(x, offsets ? lens_state.x_offset : 0);
    const std::optional<int32_t> oy = offset_coordinate(y, offsets ? lens_state.y_offset : 0);
    const std::optional<int32_t> orad = offset_coordinate(r, offsets ? lens_state.r_offset : 0);
    if (!ox || !oy || !orad)
        return {AxisVerdict::unrepresentable, 0, 0, 0};
    // The sign is tested after the offset, so a radius of -5 with an r_offset of 10 becomes 5 and
    // is accepted.
    if (*orad < 0)
        return {AxisVerdict::negative_radius, 0, 0, 0};
    return {AxisVerdict::accepted, *ox, *oy, *orad};
}

bool axis_within_table(int32_t x, int32_t y, uint32_t width, uint32_t height) noexcept {
    return within_table(x, width) && within_table(y, height);
}

// Undoes the offsets that judge_optical_axis adds and supplies the radius from the current state.
// With x_offset 20, an x of 120 gives the argument 100, which a set call turns back into 120.
AxisArguments optical_axis_arguments(int32_t x, int32_t y) noexcept {
    const int32_t r = q_to_int(lens_state.optical_axis_r, lens_state.math_frac_bits);
    if (lens_state.cfe_values_are_offsets != 1)
        return {x, y, r};
    return {wrapping_sub(x, lens_state.x_offset), wrapping_sub(y, lens_state.y_offset),
            wrapping_sub(r, lens_state.r_offset)};
}

namespace {

int set_optical_axis(int32_t x, int32_t y, int32_t r) {
    if (!initialised_for(set_step))
        return -1;
    const AxisJudgement axis = judge_optical_axis(x, y, r);
    // Handled apart from the other refusals because it returns success; they return -1.
    if (axis.verdict == AxisVerdict::read_only) {
        // Succeeds without a change, so this line is the only sign of it.
        log_message(LOG_WARNING, "%s: %dx%d:%d skipped: the optical axis is read-only", set_step, x, y, r);
        return 0;
    }
    if (axis.verdict != AxisVerdict::accepted) {
        log_incorrect_optical_axis(set_step);
        return -1;
    }
    log_message(LOG_INFO, "%s: optical axis set to %dx%d:%d\n", set_step, axis.x, axis.y, axis.r);
    const int f = lens_state.math_frac_bits;
    // These conversions fit in 32 bits because offset_coordinate has already checked each value
    // against the same number of fractional bits.
    lens_state.optical_axis_x = q_from_int(axis.x, f);
    lens_state.optical_axis_y = q_from_int(axis.y, f);
    lens_state.optical_axis_r = q_from_int(axis.r, f);
    // The new axis is already in lens_state here, so a failed write is reported but does not bring
    // the old one back.
    return write_configuration_file();
}

} // namespace
} // namespace lc

using lc::lens_state;

extern "C" int lens_correction_set_optical_axis(int32_t x, int32_t y, int32_t r) {
    return lc::c_boundary(lc::set_step, -1, [=] { return lc::set_optical_axis(x, y, r); });
}

// The coordinates include the offsets, so with offsets on they differ from the arguments of the
// set call.
extern "C" void lens_correction_get_optical_axis(int32_t *x, int32_t *y) {
    LC_RETURN_IF_NULL(x);
    LC_RETURN_IF_NULL(y);
    *x = lc::q_to_int(lens_state.optical_axis_x, lens_state.math_frac_bits);
    *y = lc::q_to_int(lens_state.optical_axis_y, lens_state.math_frac_bits);
}

extern "C" int32_t lens_correction_get_opt_axis_wo_sensor_analysis_status(void) {
    return lens_state.opt_axis_wo_sensor_analysis_status;
}
