// What the imports have in common once they have a lens's c1 .. c4: each
// must have a form in the configuration's fixed point (refused, never
// clamped, when it has none), the control data must take all four, and the
// table the library then computes must be sound; only then are they
// written. The record shows them as stored and the largest shift that
// storing them causes.
#pragma once

#include "common/command_line.hpp"
#include "common/number_parsing.hpp"
#include "common/record.hpp"

#include <array>

namespace lc::tools {

// Options every import takes, after its own.
inline constexpr Option import_options[] = {Option::size, Option::dry_run, Option::allow_fold, Option::allow_wrap};

// `record` holds what the command adds about the lens; `command` names it
// in messages ("lens-correction import-ptlens").
int import_coefficients(const CommandLine &line, ImageSize size, const std::array<double, 4> &coefficients,
                        Record record, const char *command);

// "--profile-aspect": "3:2" or "1.5".
double parse_aspect(const std::string &what, const std::string &text);
// A crop factor: a finite number above 0.
double parse_crop_factor(const std::string &what, const std::string &text);

} // namespace lc::tools
