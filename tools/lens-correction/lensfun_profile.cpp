/*
 * Looks up one lens in a Lensfun database and turns its distortion calibration at a focal length
 * into panorama-tools coefficients. A query loads the database, picks the lens by exact model name
 * and, if given, maker, checks its frame and focal range, and then interpolates. The lens belongs
 * to the database, so its texts and numbers are copied into the profile before the database goes
 * out of scope. Built without LC_HAVE_LENSFUN, the lookup throws Failure instead.
 */
#include "lens-correction/lensfun_profile.hpp"

#include "common/number_parsing.hpp"
#include "common/reporting.hpp"

#if defined(LC_HAVE_LENSFUN)

#include <lensfun.h>

#include <memory>
#include <vector>

namespace lc::tools {
namespace {

// Owns the array that FindLenses allocates, but not the lenses it points to, which stay the
// database's. Copying is forbidden because two owners would free the array twice.
struct LensList {
    explicit LensList(const lfLens **lenses) : lenses(lenses) {}
    ~LensList() { lf_free(lenses); }
    LensList(const LensList &) = delete;
    LensList &operator=(const LensList &) = delete;
    const lfLens **lenses;
};

// Gives the text in the current locale where there is a translation. A missing text becomes an
// empty string, so that callers can compare and join without testing for null.
std::string text_of(const lfMLstr text) {
    const char *plain = text ? lf_mlstr_get(text) : nullptr;
    return plain ? plain : "";
}

// The installed database, and the user's own on top as liblensfun's
// search has it. Not lfDatabase::Load(): that keeps a path it builds.
std::unique_ptr<lfDatabase> load_database(const char *directory) {
    auto database = std::make_unique<lfDatabase>();
    // A directory named by the user stands alone: neither the installed database nor the user's
    // own is added to it.
    if (directory) {
        if (!database->LoadDirectory(directory))
            throw Failure(std::string("--database: no Lensfun database in ") + directory);
        return database;
    }
    if (!database->LoadDirectory(LC_LENSFUN_DATABASE))
        throw Failure("cannot load the installed Lensfun database " LC_LENSFUN_DATABASE " (see --database)");
    // The result is not checked, since a user need not have a database of their own and the
    // installed one is already loaded.
    if (database->HomeDataDir)
        database->LoadDirectory(database->HomeDataDir);
    return database;
}

// Lenses the user may have meant: what the database's own search finds.
std::string similar_lenses(const lfDatabase &database, const LensfunQuery &query) {
    LensList found(database.FindLenses(nullptr, query.maker ? query.maker->c_str() : nullptr, query.model.c_str()));
    std::string names;
    // The array ends with a null pointer and is itself null when nothing was found. Five names at
    // most keep the error message readable.
    for (int i = 0; found.lenses && found.lenses[i] && i < 5; ++i)
        names += (names.empty() ? "" : "; ") + text_of(found.lenses[i]->Maker) + " '" +
                 text_of(found.lenses[i]->Model) + "'";
    return names.empty() ? "" : " (similar: " + names + ")";
}

const lfLens &the_lens(const lfDatabase &database, const LensfunQuery &query) {
    std::vector<const lfLens *> matches;
    // This array belongs to the database and must not be freed, unlike the one FindLenses returns.
    for (const lfLens *const *lens = database.GetLenses(); lens && *lens; ++lens)
        if (text_of((*lens)->Model) == query.model && (!query.maker || text_of((*lens)->Maker) == *query.maker))
            matches.push_back(*lens);
    if (matches.empty())
        throw UsageError("--lens: the Lensfun database has no lens '" + query.model + "'" +
                         (query.maker ? " by " + *query.maker : std::string()) + similar_lenses(database, query));
    // The same lens of one maker may stand there once per mount: the first is taken.
    bool several_makers = false;
    // Comparing each match with the first is enough to detect a second maker. When the query names
    // a maker, all matches have that maker and this stays false.
    for (const lfLens *lens : matches)
        several_makers = several_makers || text_of(lens->Maker) != text_of(matches.front()->Maker);
    if (several_makers) {
        std::string names;
        for (const lfLens *lens : matches)
            names += (names.empty() ? "" : ", ") + text_of(lens->Maker);
        throw UsageError("--lens: '" + query.model + "' is a lens of several makers (" + names +
                         "): choose one with --maker");
    }
    return *matches.front();
}

} // namespace

LensfunProfile find_lensfun_profile(const LensfunQuery &query) {
    // Must stay alive until the function returns, because `lens` refers into it.
    const auto database = load_database(query.database);
    const lfLens &lens = the_lens(*database, query);
    LensfunProfile profile{text_of(lens.Maker),
                           text_of(lens.Model),
                           {lens.AspectRatio, lens.CropFactor},
                           {0, 0, 0, std::nullopt},
                           "ptlens",
                           lens.MinFocal,
                           lens.MaxFocal};
    if (!(lens.CropFactor > 0) || !(lens.AspectRatio > 0))
        throw UsageError("--lens: the profile of '" + query.model + "' has no crop factor or aspect ratio");
    // The database holds focal lengths as floats, so the margin of 0.001 mm absorbs rounding: 4.3
    // is stored as about 4.3000002, and an exact comparison would refuse a query for 4.3. A lens
    // without a minimum focal length is not checked.
    if (lens.MinFocal > 0 && (query.focal < lens.MinFocal - 1e-3 || query.focal > lens.MaxFocal + 1e-3))
        throw UsageError("--focal: " + format_double(query.focal) + " mm is outside the lens's " +
                         format_double(lens.MinFocal) + " .. " + format_double(lens.MaxFocal) + " mm");
    lfLensCalibDistortion calibration{};
    if (!lens.InterpolateDistortion(static_cast<float>(query.focal), calibration))
        throw UsageError("--lens: '" + query.model + "' has no distortion calibration");
    switch (calibration.Model) {
    case LF_DIST_MODEL_PTLENS:
        profile.ptlens = {calibration.Terms[0], calibration.Terms[1], calibration.Terms[2], std::nullopt};
        break;
    case LF_DIST_MODEL_POLY3:
        // The 3rd-order model is r * (1 - k1 + k1 * r^2). With a = c = 0 and b = k1, the derived d
        // = 1 - k1 matches it exactly.
        profile.ptlens = {0, calibration.Terms[0], 0, std::nullopt};
        profile.profile_model = "poly3";
        break;
    // Refused rather than approximated, as dropping a term would give a plausible but wrong
    // correction.
    default:
        throw UsageError("--lens: the distortion profile of '" + query.model +
                         "' is not the panorama-tools or the 3rd-order model (its r^4 term has no coefficient here)");
    }
    return profile;
}

} // namespace lc::tools

#else

namespace lc::tools {

// Keeps the same signature so that callers compile either way. It throws Failure, not UsageError,
// because no change of arguments would help.
LensfunProfile find_lensfun_profile(const LensfunQuery &) {
    throw Failure("this lens-correction was built without import-lensfun (it needs liblensfun, Debian's "
                  "liblensfun-dev)");
}

} // namespace lc::tools

#endif
