/*
 * Turns coefficient arguments into index and value pairs, and turns the library's verdict on a
 * change into a sentence for the user. Parsing checks only the form of an argument and throws;
 * whether the configuration has the coefficient and allows the value is judged separately against
 * the loaded state, so a configuration must be loaded before the refusal functions are called.
 * Those return the reason instead of throwing and leave it to the caller how to report it.
 */
#include "common/parameter_checks.hpp"

#include "common/number_parsing.hpp"
#include "common/reporting.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"
#include "tools_interface/storage.hpp"

#include <vector>

namespace lc::tools {

std::string coefficient_name(uint32_t index) { return coefficient_key(index).key; }

void parse_coefficient_assignment(const std::string &text, const std::string &option, std::vector<uint32_t> &indices,
                                  std::vector<double> &values) {
    const std::string lead = option.empty() ? "" : option + ": ";
    const auto equals = text.find('=');
    const std::string key = text.substr(0, equals);
    // A key needs a 'c' and at least one more character, so "c=1" is refused here, while "cx=1"
    // passes and fails as a number below.
    if (equals == std::string::npos || key.size() < 2 || key[0] != 'c')
        throw UsageError(lead + "'" + text + "' is not cN=VALUE (c1 is the first coefficient)");
    const std::string what = option.empty() ? key : option + " " + key;
    const uint32_t number = parse_uint32(what, key.substr(1));
    // Users count from 1 and the library from 0; c0 would wrap to the largest uint32_t in the
    // subtraction below.
    if (number == 0)
        throw UsageError(lead + "the first coefficient is c1");
    indices.push_back(number - 1);
    values.push_back(parse_double(what, text.substr(equals + 1)));
}

std::optional<std::string> coefficient_refusal(uint32_t index, double value) {
    const uint32_t count = lens_correction_get_number_coefficients();
    switch (judge_coefficient(index, value)) {
    case CoefficientVerdict::accepted:
        return std::nullopt;
    case CoefficientVerdict::no_such_coefficient:
        return "the configuration has no coefficient " + coefficient_name(index) + " (it has " + std::to_string(count) +
               ")";
    case CoefficientVerdict::read_only:
        return coefficient_name(index) + " is read-only";
    case CoefficientVerdict::out_of_range:
        break;
    }
    // Only out_of_range gets here. Reading records[index] relies on that verdict being given only
    // for an index below `count`.
    std::vector<CoefficientControlData> records(count);
    lens_correction_get_coefficient_control_data(records.data(), count);
    const CoefficientControlData &control = records[index];
    return coefficient_name(index) + "=" + format_double(value) + " is outside its range [" +
           format_double(control.min_value) + ", " + format_double(control.max_value) + "]";
}

std::optional<std::string> optical_axis_refusal(int32_t x, int32_t y, int32_t r) {
    switch (judge_optical_axis(x, y, r).verdict) {
    case AxisVerdict::read_only:
        return std::string("the optical axis is read-only");
    case AxisVerdict::outside_table:
        return "the optical axis (" + std::to_string(x) + ", " + std::to_string(y) + ") is not inside the " +
               std::to_string(state_copy().table_width) + "x" + std::to_string(state_copy().table_height) +
               " image (1 .. width-1, 1 .. height-1)";
    case AxisVerdict::negative_radius:
        return "the optical axis radius " + std::to_string(r) + " is negative";
    case AxisVerdict::accepted:
    case AxisVerdict::unrepresentable: // the setter says so itself
        break;
    }
    return std::nullopt;
}

} // namespace lc::tools
