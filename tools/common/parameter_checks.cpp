#include "common/parameter_checks.hpp"

#include "common/number_parsing.hpp"
#include "lens_correction.h"
#include "state/state.hpp"

#include <vector>

namespace lc::tools {

std::string coefficient_name(uint32_t index) { return "c" + std::to_string(uint64_t{index} + 1); }

std::optional<std::string> coefficient_refusal(uint32_t index, double value) {
    const uint32_t count = lens_correction_get_number_coefficients();
    if (index >= count)
        return "the configuration has no coefficient " + coefficient_name(index) + " (it has " +
               std::to_string(count) + ")";
    // The library leaves a record it has no data for as the caller filled
    // it: start from one that refuses everything.
    std::vector<CoefficientControlData> records(count, CoefficientControlData{1, 0, 0, 0, 0});
    lens_correction_get_coefficient_control_data(records.data(), count);
    const CoefficientControlData &control = records[index];
    if (control.read_only)
        return coefficient_name(index) + " is read-only";
    if (!(value >= control.min_value && value <= control.max_value))
        return coefficient_name(index) + "=" + format_double(value) + " is outside its range [" +
               format_double(control.min_value) + ", " + format_double(control.max_value) + "]";
    return std::nullopt;
}

std::optional<std::string> optical_axis_refusal(int32_t x, int32_t y) {
    if (lens_state.optical_axis_read_only)
        return std::string("the optical axis is read-only");
    const uint32_t width = lens_state.table_width;
    const uint32_t height = lens_state.table_height;
    // The library's own test, in unsigned arithmetic: a negative x is huge.
    const bool inside = static_cast<uint32_t>(x) >= 1 && static_cast<uint32_t>(x) <= width - 1 &&
                        static_cast<uint32_t>(y) >= 1 && static_cast<uint32_t>(y) <= height - 1;
    if (!inside)
        return "the optical axis (" + std::to_string(x) + ", " + std::to_string(y) + ") is not inside the " +
               std::to_string(width) + "x" + std::to_string(height) + " image (1 .. width-1, 1 .. height-1)";
    return std::nullopt;
}

} // namespace lc::tools
