/*
 * Reads the library's current or automatic coefficients and writes the automatic ones, checking
 * each value before the library sees it. Setting starts from the current coefficients, which also
 * fix how many values the user must give, and replaces them when values were given. Given values
 * are taken all or not at all, while the defaults are taken one by one. Two small lookups put the
 * source of a run's automatic set into words.
 */
#include "common/coefficients.hpp"

#include "common/parameter_checks.hpp"
#include "common/reporting.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"
#include "tools_interface/storage.hpp"

#include <algorithm>
#include <string>

namespace lc::tools {

// Holds as many values as the library has or `limit` allows, whichever is less. With a count of 0
// the library is not called and the result is empty.
std::vector<double> library_coefficients(bool automatic, std::size_t limit) {
    std::vector<double> values(std::min<std::size_t>(lens_correction_get_number_coefficients(), limit));
    const auto count = static_cast<uint32_t>(values.size());
    if (count != 0)
        (automatic ? lens_correction_get_auto_coefficients : lens_correction_get_coefficients)(count, nullptr,
                                                                                               values.data());
    return values;
}

const char *automatic_source_name(AutomaticSource source) {
    switch (source) {
    case AutomaticSource::given:
        return "given";
    case AutomaticSource::unset:
        return "unset";
    case AutomaticSource::current:
        break;
    }
    // The current source leaves the switch by break, so every path returns a string.
    return "current";
}

const char *automatic_source_description(AutomaticSource source) {
    switch (source) {
    case AutomaticSource::given:
        return "given with --auto";
    case AutomaticSource::unset:
        return "unset (--auto unset), as in a camera process before its lens control sets them: all 0, which the "
               "model takes as 1.0, so nothing is corrected";
    case AutomaticSource::current:
        break;
    }
    return "the current coefficients, --auto's default (a camera process has all 0 until its lens control sets "
           "them: --auto unset shows that)";
}

void set_automatic_coefficients(const std::optional<std::vector<double>> &given, bool warn) {
    // At most model_coefficient_count values, fewer when the library has fewer: this size is the
    // exact count that --auto must match.
    std::vector<double> values = library_coefficients(false, model_coefficient_count);
    if (given) {
        // None is filled in: a value left out would be a guess.
        if (given->size() != values.size())
            throw UsageError("--auto takes exactly " + std::to_string(values.size()) + " values, c1 .. c" +
                             std::to_string(values.size()) + " (the automatic coefficients the model uses), got " +
                             std::to_string(given->size()));
        values = *given;
    }
    // Only the values the library takes are handed to it: it would log a
    // line of its own for each it skips.
    std::vector<uint32_t> indices;
    std::vector<double> taken;
    for (uint32_t i = 0; i < values.size(); ++i) {
        // A refused value stays 0 in the library, which mode 2 then uses.
        const auto refusal = coefficient_refusal(i, values[i]);
        // Throws before the one call that sets anything, so a refused --auto leaves the library's
        // automatic coefficients as they were.
        if (refusal && given)
            throw UsageError("--auto: " + *refusal);
        if (refusal && warn)
            log_message(LOG_WARNING, "automatic %s not taken: %s", coefficient_name(i).c_str(), refusal->c_str());
        if (!refusal) {
            // `indices` and `taken` grow together: if only the second of four values is refused,
            // they hold 0, 2, 3 and the first, third and fourth value.
            indices.push_back(i);
            taken.push_back(values[i]);
        }
    }
    if (!taken.empty())
        lens_correction_set_auto_coefficients(static_cast<uint32_t>(indices.size()), indices.data(), taken.data());
}

} // namespace lc::tools
