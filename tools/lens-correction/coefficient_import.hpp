// What the imports have in common once they have a lens's profile in this
// model's unit: with --normalise the set is zoomed so that its largest k
// over the picture is 1; each of c1 .. c4 must have a form in the
// configuration's fixed point (refused, never clamped, when it has none),
// the control data must take all four, and the table the library then
// computes must be sound and stay within the tolerance of the smooth model
// and of the profile's own mapping (at the zoom); only then are they
// written. The record shows them as stored, the largest shift that storing
// them causes and the table's departure.
#pragma once

#include "common/command_line.hpp"
#include "common/number_parsing.hpp"
#include "common/record.hpp"
#include "lens-engineering/ptlens_coefficients.hpp"

#include <array>

namespace lc::tools {

// Options every import takes, after its own.
inline constexpr Option import_options[] = {Option::size,         Option::dry_run,         Option::normalise,
                                            Option::allow_fold,   Option::allow_departure, Option::allow_wrap,
                                            Option::report_format};

// The lens as a profile gives it: the panorama-tools model in the
// profile's unit of r, and this model's unit over the profile's.
struct ProfileLens {
    engineering::PtlensModel model;
    double unit_ratio = 1;
};

// `record` holds what the command adds about the lens; `command` names it
// in messages ("lens-correction import-ptlens").
int import_coefficients(const CommandLine &line, ImageSize size, const ProfileLens &lens, Record record,
                        const char *command);
// A profile already in this model's unit, c1 .. c4 unrounded: the same
// lens as ProfileLens{{c4, c3, c2, c1}, 1}.
int import_coefficients(const CommandLine &line, ImageSize size, const std::array<double, 4> &coefficients,
                        Record record, const char *command);

// "--profile-aspect": "3:2" or "1.5".
double parse_aspect(const std::string &what, const std::string &text);
// A crop factor: a finite number above 0.
double parse_crop_factor(const std::string &what, const std::string &text);

} // namespace lc::tools
