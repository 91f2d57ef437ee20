// A lens's distortion profile from Lensfun's database, through liblensfun's
// own database interface; in a build without liblensfun a stand-in that
// says so.
#pragma once

#include "lens-engineering/ptlens_coefficients.hpp"

#include <optional>
#include <string>

namespace lc::tools {

struct LensfunQuery {
    std::string model;                // as the database spells it
    std::optional<std::string> maker; // where several makers have that model
    double focal = 0;                 // millimetres
    const char *database = nullptr;   // a directory, or nullptr for the installed database
};

struct LensfunProfile {
    std::string maker, model;
    engineering::ProfileFrame frame;
    // The calibration at the focal length asked for, interpolated between
    // the lens's calibrated focal lengths as liblensfun interpolates it;
    // a 3rd-order polynomial profile (k1) is the panorama-tools model with
    // a = c = 0, b = k1.
    engineering::PtlensModel ptlens;
    const char *profile_model; // "ptlens" or "poly3"
    double min_focal, max_focal;
};

// Throws UsageError for a lens the database does not have (naming those
// it has of similar names), for several makers' lenses of that name
// without --maker, for a focal length outside the lens's range and for a
// lens without a calibration this model can take; Failure when the
// database cannot be read or liblensfun is not built in.
LensfunProfile find_lensfun_profile(const LensfunQuery &query);

} // namespace lc::tools
