// The whole library state as text: every field, every coefficient record
// and the key file's contents, so that a test can show that an operation
// left it exactly as it was.
#pragma once

#include "base/handle.hpp"
#include "state/state.hpp"

#include <string>

namespace lc::test {

// Two snapshots are compared as strings, so a failing test shows the line that differs. The fields
// are listed by hand: one added to LensCorrectionState must be added here too, or a change to it
// goes unnoticed.
inline std::string state_snapshot() {
    const LensCorrectionState &s = lens_state;
    std::string text;
    // One line for each value, widened to long long so that fields of different integer types
    // share one path.
    const auto field = [&](const char *name, long long value) {
        text += std::string(name) + "=" + std::to_string(value) + "\n";
    };
    field("initialized", s.initialized);
    field("table_width", s.table_width);
    field("table_height", s.table_height);
    field("norm_radius", s.norm_radius);
    field("math_frac_bits", s.math_frac_bits);
    field("hw_frac_bits", s.hw_frac_bits);
    field("optical_axis_x", s.optical_axis_x);
    field("optical_axis_y", s.optical_axis_y);
    field("optical_axis_r", s.optical_axis_r);
    field("optical_axis_read_only", s.optical_axis_read_only);
    field("cfe_values_are_offsets", s.cfe_values_are_offsets);
    field("x_offset", s.x_offset);
    field("y_offset", s.y_offset);
    field("r_offset", s.r_offset);
    field("coefficient_count", s.coefficient_count);
    field("alignment_support", s.alignment_support);
    field("alignment", s.alignment);
    field("mode", s.mode);
    field("sensor_analysis_read", s.sensor_analysis_read);
    field("opt_axis_wo_sensor_analysis_status", s.opt_axis_wo_sensor_analysis_status);
    field("known_block_type", s.known_block_type);
    field("disable_image_stabilization", s.disable_image_stabilization);
    field("force_bdc_off", s.force_bdc_off);
    field("first_start", static_cast<long long>(s.first_start));
    for (const CoefficientEntry &entry : s.coefficients) {
        text += "coefficient " + std::to_string(entry.value) + " " + std::to_string(entry.auto_value);
        // An entry may have no control data. The word "control" is then left out, so gaining or
        // losing the control data changes the text even if its values are all zero.
        if (const CoefficientControlData *c = entry.control_data())
            text += " control " + std::to_string(c->read_only) + " " + std::to_string(c->default_value) + " " +
                    std::to_string(c->max_value) + " " + std::to_string(c->min_value) + " " +
                    std::to_string(c->resolution);
        text += "\n";
    }
    // Without a key file the heading is missing too, which keeps "no key file" apart from an empty
    // one. g_key_file_to_data returns a newly allocated string, and String takes ownership of it.
    if (s.key_file) {
        String data(g_key_file_to_data(s.key_file.get(), nullptr, nullptr));
        text += "key file:\n" + std::string(data.get());
    }
    return text;
}

} // namespace lc::test
