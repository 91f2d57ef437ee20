// A lens's distortion profile from Lensfun's database, chosen by its names
// as the database spells them: never one of several entries that answer to
// a name, and only a lens whose projection this model can describe.
#pragma once

#include "common/command_line.hpp"
#include "lens-correction/lensfun_database.hpp"
#include "lens-engineering/ptlens_coefficients.hpp"

#include <optional>
#include <string>
#include <vector>

namespace lc::tools {

// What tells the database's entries apart; each given part must match.
struct LensfunChoice {
    std::optional<std::string> model; // any of its spellings
    std::optional<std::string> maker; // any of its spellings
    std::optional<double> profile_crop;
    std::optional<std::string> mount;
};

struct LensfunQuery {
    LensfunChoice choice;           // with a model
    double focal = 0;               // millimetres
    const char *database = nullptr; // a directory, or nullptr for the installed database
};

struct LensfunProfile {
    std::string maker, model; // untranslated
    engineering::ProfileFrame frame;
    // The calibration at the focal length asked for, interpolated between
    // the lens's calibrated focal lengths as liblensfun interpolates it;
    // a 3rd-order polynomial profile (k1) is the panorama-tools model with
    // a = c = 0, b = k1.
    engineering::PtlensModel ptlens;
    const char *profile_model; // "ptlens" or "poly3"
    float min_focal, max_focal;
};

// An option's text as UTF-8: as it is when it is UTF-8 already (whatever
// the locale), else converted from the locale's character set. Throws
// UsageError when it is neither.
std::string utf8_argument(const char *option, const char *text);

// --lens, --maker, --profile-crop and --mount as given. Throws UsageError.
LensfunChoice lensfun_choice(const CommandLine &line);

// Whether `entry` answers to every part of `choice`. A crop factor matches
// to the 3 decimals the database gives.
bool answers_to(const LensfunEntry &entry, const LensfunChoice &choice);

// One line that tells an entry from the others of its name: mounts, crop
// factor, aspect ratio, focal range and calibrations.
std::string entry_summary(const LensfunEntry &entry);

// Throws UsageError for a lens the database does not have (naming those
// of similar names), for a name that several entries answer to (listing
// them with what tells them apart), for a lens that is not rectilinear
// (naming its type), for a focal length outside the lens's range and for
// a lens without a calibration this model can take; Failure when the
// database cannot be read or liblensfun is not built in.
LensfunProfile find_lensfun_profile(const LensfunQuery &query);

} // namespace lc::tools
