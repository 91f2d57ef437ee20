/*
 * Settles on a list of values, the user's or else the library's current coefficients, logs those
 * that the parameter check refuses, and hands the whole list to the library in one call.
 */
#include "common/automatic_coefficients.hpp"

#include "common/reporting.hpp"
#include "common/parameter_checks.hpp"
#include "lens_correction.h"
#include "platform/log.hpp"
#include "state/model_parameters.hpp"

#include <algorithm>
#include <string>

namespace lc::tools {

void set_automatic_coefficients(const std::optional<std::vector<double>> &given) {
    const auto count = static_cast<uint32_t>(
        std::min<std::size_t>(lens_correction_get_number_coefficients(), model_coefficient_count));
    std::vector<double> values(count);
    if (given) {
        // Fewer values than the model takes are accepted: two given values lead to indices 0 and 1
        // only, and the call below leaves the others out.
        if (given->size() > count)
            throw UsageError("the model takes " + std::to_string(count) + " automatic coefficients");
        values = *given;
    } else if (count != 0) {
        lens_correction_get_coefficients(count, nullptr, values.data());
    }
    if (values.empty())
        return;
    // Sized from the values and not from `count`, since a given list may be shorter.
    std::vector<uint32_t> indices(values.size());
    for (uint32_t i = 0; i < indices.size(); ++i) {
        indices[i] = i;
        // A refused value stays 0 in the library, which mode 2 then uses.
        if (const auto refusal = coefficient_refusal(i, values[i]))
            log_message(LOG_WARNING, "automatic %s not taken: %s", coefficient_name(i).c_str(), refusal->c_str());
    }
    lens_correction_set_auto_coefficients(static_cast<uint32_t>(indices.size()), indices.data(), values.data());
}

} // namespace lc::tools
