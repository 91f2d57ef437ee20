// The library skips a change that its control data does not allow without
// saying so; the tools and the simulated service refuse such a change
// beforehand with a reason. Works on the loaded library state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lc::tools {

// "c<index+1>", the coefficient's key in the configuration.
std::string coefficient_name(uint32_t index);

// "c3=0.12" to index 2 and 0.12, appended to `indices` and `values`.
// `option` ("--coefficient", or "" for an argument) leads every message of
// the UsageError for a bad one.
void parse_coefficient_assignment(const std::string &text, const std::string &option, std::vector<uint32_t> &indices,
                                  std::vector<double> &values);

// Why a change of coefficient `index` to `value` would not be taken, or
// nothing when it would.
std::optional<std::string> coefficient_refusal(uint32_t index, double value);

// Why the optical axis (x, y, r) would not be taken with the current table
// size, or nothing when it would (or when only the setter can tell). A
// read-only axis refuses every change.
std::optional<std::string> optical_axis_refusal(int32_t x, int32_t y, int32_t r);

} // namespace lc::tools
