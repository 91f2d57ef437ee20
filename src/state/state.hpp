// The process-wide parameters of the lens_correction_ family. One instance,
// in static storage; no lock (callers serialise their use of the family).
#pragma once

#include "base/handle.hpp"
#include "lens_correction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lc {

struct CoefficientEntry {
    int32_t value = 0;      // Q(F), current, stored in the configuration
    int32_t auto_value = 0; // Q(F), automatic (mode 2), never stored
    std::optional<CoefficientControlData> control;

    const CoefficientControlData *control_data() const noexcept { return control ? &*control : nullptr; }
};

// The model reads the first four entries, so the array never has fewer.
inline constexpr std::size_t min_coefficient_entries = 4;

// What the last lens_correction_init did at the first start.
enum class FirstStart {
    not_due,     // the configuration does not wait for one
    taken_over,  // the sensor analysis's axis, or its offsets, replaced the configured ones
    unavailable, // no readable sensor analysis: recorded as read all the same
    refused,     // its axis is no position in the image: nothing changed, still due
    skipped,     // no sensor analysis, and the storage leaves the start to a later one
};

// Copyable, so that a load can fill a copy and replace the state with it
// only when it succeeded.
struct LensCorrectionState {
    int initialized = 0;
    // The loaded key file. Copies of the state share it: a load gives its
    // copy a new one, and only the writer changes one in place, on the state
    // itself.
    Handle<GKeyFile> key_file;
    // The configuration's text as last loaded or written: the writer edits
    // it, so that what it does not write stays as it was.
    std::string configuration_text;
    uint32_t table_width = 0;
    uint32_t table_height = 0;
    int32_t norm_radius = 0; // Q(F)
    int32_t math_frac_bits = 0;
    int32_t hw_frac_bits = 0;
    int32_t optical_axis_x = 0; // Q(F)
    int32_t optical_axis_y = 0; // Q(F)
    int32_t optical_axis_r = 0; // Q(F)
    int optical_axis_read_only = 0;
    int cfe_values_are_offsets = 0;
    int32_t x_offset = 0;
    int32_t y_offset = 0;
    int32_t r_offset = 0;
    uint32_t coefficient_count = 0;
    // Empty when there is no array; otherwise at least four entries, those
    // from coefficient_count on being zero or left from a larger earlier load.
    std::vector<CoefficientEntry> coefficients;
    int alignment_support = 0;
    int32_t alignment = 0; // Q(F)
    int32_t mode = 0;
    int32_t sensor_analysis_read = 0;
    int32_t opt_axis_wo_sensor_analysis_status = 0;
    int known_block_type = 0;
    int32_t disable_image_stabilization = 0;
    int32_t force_bdc_off = 0;
    FirstStart first_start = FirstStart::not_due;
    // An automatic coefficient has been taken since lens_correction_init
    // made the coefficient array: until then they are all 0, which mode 2
    // computes as no correction at all.
    bool automatic_coefficients_set = false;
    // The process's number of the last successful load (lens_correction_init
    // or lens_correction_update), so that what is reported once per
    // configuration can tell a new one; 0 before any.
    uint64_t load_number = 0;
};

extern LensCorrectionState lens_state;

} // namespace lc
