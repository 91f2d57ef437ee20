// The automatic coefficients (mode 2) come from the camera's lens control
// at run time, which neither the tool nor the simulated camera has: they
// take them from the user or, by default, from the current coefficients,
// so that mode 2 shows the crop-factor scaling of the same lens.
#pragma once

#include <optional>
#include <vector>

namespace lc::tools {

// Sets the first (up to four) automatic coefficients, the library's
// control data permitting; warns through the library's log about each one
// it does not take. Throws UsageError for too many values.
void set_automatic_coefficients(const std::optional<std::vector<double>> &values);

} // namespace lc::tools
