// The library's coefficients as the tools show and set them. The automatic
// ones (mode 2) come from the camera's lens control at run time, which
// neither the tool nor the simulated camera has: they take them from the
// user or, by default, from the current coefficients, so that mode 2 shows
// the crop-factor scaling of the same lens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lc::tools {

// Where a run's automatic coefficients come from: what --auto says.
enum class AutomaticSource {
    current, // the default: the current coefficients
    given,   // the values of --auto
    unset,   // --auto unset: none set, as in a process whose lens control has not set them
};

// The word that records and tables give for it, and the line that says
// what it means.
const char *automatic_source_name(AutomaticSource source);
const char *automatic_source_description(AutomaticSource source);

// The first `limit` (by default all) current or automatic coefficients.
std::vector<double> library_coefficients(bool automatic, std::size_t limit = SIZE_MAX);

// Sets the first (up to four) automatic coefficients, the library's
// control data permitting: `values`, which must be exactly that many, or
// the current ones, of which it warns (when `warn`) through the library's
// log about each that it does not take. Throws UsageError for a count that
// differs or a refused value of those given.
void set_automatic_coefficients(const std::optional<std::vector<double>> &values, bool warn = true);

} // namespace lc::tools
