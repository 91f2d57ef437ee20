/*
 * Turns the names and numbers a user gives into one database entry and that lens's distortion at a
 * focal length. Matching rests on answers_to: the_lens applies it first with the names alone and
 * then with the whole choice, so that a refusal can say which part did not fit.
 * find_lensfun_profile then checks the entry's projection, frame and focal range before it asks
 * the database to interpolate, and lays the terms out as a panorama-tools model. The other helpers
 * mostly word the refusals, which leave as UsageError.
 */
#include "lens-correction/lensfun_profile.hpp"

#include "common/number_parsing.hpp"
#include "common/reporting.hpp"
#include "lens-correction/coefficient_import.hpp"
#include "tools_interface/handle.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace lc::tools {
namespace {

// Composed, so that a name typed with combining marks still matches.
std::string normalised(const std::string &text) {
    // An "e" followed by U+0301 becomes the single character U+00E9. GLib returns null for text
    // that is not valid UTF-8, and such text is then compared as it stands.
    String composed(g_utf8_normalize(text.c_str(), static_cast<gssize>(text.size()), G_NORMALIZE_DEFAULT_COMPOSE));
    return composed ? composed.get() : text;
}

// A name has to match a whole spelling, in the same case; which language the spelling belongs to
// does not matter.
bool spelt(const std::vector<LensfunSpelling> &spellings, const std::string &name) {
    const std::string wanted = normalised(name);
    return std::any_of(spellings.begin(), spellings.end(),
                       [&](const LensfunSpelling &s) { return normalised(s.text) == wanted; });
}

std::string quoted(const std::string &text) { return "'" + text + "'"; }

// The separator goes in only once the text has something in it, so empty parts at the front leave
// no separator behind: {"", "a"} gives "a".
std::string joined(const std::vector<std::string> &parts, const char *separator) {
    std::string text;
    for (const std::string &part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

// Each maker once, in the database's order.
std::vector<std::string> makers_of(const std::vector<const LensfunEntry *> &entries) {
    // A linear search rather than a set, which would sort the makers and lose the order of first
    // appearance.
    std::vector<std::string> makers;
    for (const LensfunEntry *entry : entries)
        if (std::find(makers.begin(), makers.end(), entry->maker_name()) == makers.end())
            makers.push_back(entry->maker_name());
    return makers;
}

std::string listing(const std::vector<const LensfunEntry *> &entries) {
    std::string text;
    for (const LensfunEntry *entry : entries)
        text += "\n  " + entry->maker_name() + " " + quoted(entry->model_name()) + ": " + entry_summary(*entry);
    return text;
}

std::set<std::string> words_of(const std::string &text) {
    std::set<std::string> words;
    // Folding the case makes "EF" and "ef" one word. Two separators in a row yield an empty part,
    // which the loop skips; otherwise names with double spaces would all share a word.
    String folded(g_utf8_casefold(text.c_str(), -1));
    Handle<char *> parts(g_strsplit_set(folded.get(), " \t", -1));
    for (char **part = parts.get(); part && *part; ++part)
        if (**part)
            words.insert(*part);
    return words;
}

// The entries whose names share the most words with the one asked for
// (of the maker asked for, where it has any), by maker.
std::string similar_lenses(const std::vector<LensfunEntry> &entries, const LensfunChoice &choice) {
    // The model is dereferenced unchecked here and in the_lens, so the choice must have one.
    const std::set<std::string> wanted = words_of(*choice.model);
    std::vector<const LensfunEntry *> candidates;
    for (const LensfunEntry &entry : entries)
        if (!choice.maker || spelt(entry.maker, *choice.maker))
            candidates.push_back(&entry);
    // No entry has the maker asked for, perhaps because it is misspelt, so the whole database is
    // searched instead.
    if (candidates.empty())
        for (const LensfunEntry &entry : entries)
            candidates.push_back(&entry);
    std::vector<std::pair<std::size_t, const LensfunEntry *>> scored;
    for (const LensfunEntry *entry : candidates) {
        // The words of every translation go into one set, so a word that several spellings repeat
        // still counts once.
        std::set<std::string> words;
        for (const LensfunSpelling &s : entry->model)
            words.merge(words_of(s.text));
        // Asked for "EF 50mm f/1.8", an entry called "EF 50mm f/1.4" scores 2: "ef" and "50mm" are
        // shared, "f/1.8" is not.
        const auto shared = static_cast<std::size_t>(
            std::count_if(wanted.begin(), wanted.end(), [&](const std::string &w) { return words.count(w) > 0; }));
        if (shared > 0)
            scored.emplace_back(shared, entry);
    }
    // A stable sort keeps entries of equal score in the database's order, so the same question
    // gets the same suggestions.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<const LensfunEntry *> best;
    // Just the top score is kept, and at most six entries of it: scores of 3, 3 and 2 leave two
    // suggestions. front() is read inside the loop, so an empty list does no harm.
    for (const auto &[shared, entry] : scored)
        if (shared == scored.front().first && best.size() < 6)
            best.push_back(entry);
    if (best.empty())
        return "";
    std::string text;
    for (const std::string &maker : makers_of(best)) {
        std::vector<std::string> models;
        for (const LensfunEntry *entry : best)
            if (entry->maker_name() == maker)
                models.push_back(quoted(entry->model_name()));
        text += (text.empty() ? "" : "; ") + maker + " " + joined(models, ", ");
    }
    return " (similar: " + text + "; see 'lens-correction lenses')";
}

// The reference returned points into `entries`; find_lensfun_profile relies on that to work out
// the entry's index.
const LensfunEntry &the_lens(const std::vector<LensfunEntry> &entries, const LensfunChoice &choice) {
    const std::string &model = *choice.model;
    const std::string named = quoted(model) + (choice.maker ? " by " + *choice.maker : std::string());
    // The same choice without crop factor and mount. An entry that fails this test cannot pass the
    // full one, so `chosen` is a subset of `of_name`.
    const LensfunChoice by_name{choice.model, choice.maker, std::nullopt, std::nullopt};
    std::vector<const LensfunEntry *> of_name, chosen;
    for (const LensfunEntry &entry : entries)
        if (answers_to(entry, by_name)) {
            of_name.push_back(&entry);
            if (answers_to(entry, choice))
                chosen.push_back(&entry);
        }
    if (of_name.empty())
        throw UsageError("--lens: the Lensfun database has no lens " + named + similar_lenses(entries, choice));
    // Some entry has the name but none passes the full test, so a crop factor or a mount must have
    // been given, and `asked` cannot end up empty.
    if (chosen.empty()) {
        std::string asked;
        if (choice.profile_crop)
            asked = "crop factor " + format_digits(*choice.profile_crop, 6);
        if (choice.mount)
            asked += (asked.empty() ? "mount " : " and mount ") + *choice.mount;
        throw UsageError("--lens: no lens " + named + " has the " + asked + "; the database has" + listing(of_name));
    }
    if (chosen.size() == 1)
        return *chosen.front();
    // Several entries are left. When their makers differ, --maker is the way to narrow them;
    // within one maker the listing shows what else tells them apart.
    const std::vector<std::string> makers = makers_of(chosen);
    if (makers.size() > 1)
        throw UsageError("--lens: " + quoted(model) + " is a lens of several makers (" + joined(makers, ", ") +
                         "): choose one with --maker");
    throw UsageError("--lens: " + std::to_string(chosen.size()) + " lenses of the database answer to " + named +
                     ": name one by its own model, or choose with --profile-crop or --mount:" + listing(chosen));
}

} // namespace

std::string utf8_argument(const char *option, const char *text) {
    if (g_utf8_validate(text, -1, nullptr))
        return text;
    // The result is null when the bytes do not convert from the locale's character set, so this
    // relies on the program having set the user's locale.
    String converted(g_locale_to_utf8(text, -1, nullptr, nullptr, nullptr));
    if (!converted)
        throw UsageError(std::string(option) + ": the text is neither UTF-8 nor in the locale's character set");
    return converted.get();
}

// An option that was not given leaves its part empty, and answers_to lets an empty part match any
// entry.
LensfunChoice lensfun_choice(const CommandLine &line) {
    LensfunChoice choice;
    if (const char *lens = line.text(Option::lens))
        choice.model = utf8_argument("--lens", lens);
    if (const char *maker = line.text(Option::maker))
        choice.maker = utf8_argument("--maker", maker);
    if (const char *mount = line.text(Option::mount))
        choice.mount = utf8_argument("--mount", mount);
    if (const char *crop = line.text(Option::lens_crop))
        choice.profile_crop = parse_crop_factor("--profile-crop", crop);
    return choice;
}

// The tolerance is half a unit of the third decimal, plus a little for the rounding of float
// against double: 1.5234 finds an entry of 1.523, while 1.524 does not. Mounts are compared byte
// for byte, without the normalisation that names get.
bool answers_to(const LensfunEntry &entry, const LensfunChoice &choice) {
    return (!choice.model || spelt(entry.model, *choice.model)) &&
           (!choice.maker || spelt(entry.maker, *choice.maker)) &&
           (!choice.profile_crop || std::fabs(entry.crop_factor - *choice.profile_crop) < 5e-4 + 1e-6) &&
           (!choice.mount || std::find(entry.mounts.begin(), entry.mounts.end(), *choice.mount) != entry.mounts.end());
}

std::string entry_summary(const LensfunEntry &entry) {
    std::string text = entry.rectilinear() ? "" : entry.type + ", ";
    text += (entry.mounts.size() == 1 ? "mount " : "mounts ") + joined(entry.mounts, ", ");
    text += "; crop factor " + lensfun_number(entry.crop_factor) + ", aspect " + format_digits(entry.aspect_ratio, 4);
    text += "; " + lensfun_number(entry.min_focal);
    // A lens of fixed focal length has equal limits and shows one number, "50 mm"; a zoom shows
    // "18-55 mm".
    if (entry.max_focal > entry.min_focal)
        text += "-" + lensfun_number(entry.max_focal);
    text += " mm";
    // Calibrations are grouped by model in order of first appearance: ptlens at 18, poly3 at 35
    // and ptlens at 55 read "ptlens at 18, 55 mm; poly3 at 35 mm".
    std::vector<std::string> models;
    for (const LensfunCalibration &c : entry.distortion)
        if (std::find(models.begin(), models.end(), c.model) == models.end())
            models.push_back(c.model);
    if (models.empty())
        return text + "; no distortion calibration";
    for (const std::string &model : models) {
        std::vector<std::string> focals;
        for (const LensfunCalibration &c : entry.distortion)
            if (c.model == model)
                focals.push_back(lensfun_number(c.focal));
        text += "; " + model + " at " + joined(focals, ", ") + " mm";
    }
    return text;
}

LensfunProfile find_lensfun_profile(const LensfunQuery &query) {
    // The database lives only as long as this call, and `lens` refers into it, so the profile
    // returned has to hold its own copies of the names.
    const LensfunDatabase database(query.database);
    const std::vector<LensfunEntry> &entries = database.entries();
    const LensfunEntry &lens = the_lens(entries, query.choice);
    const std::string named = lens.maker_name() + " " + quoted(lens.model_name());
    // A profile of another projection corrects the departure from that
    // projection, not from a straight-line picture: no set of this model
    // describes the lens.
    if (!lens.rectilinear())
        throw UsageError("--lens: " + named + " is a lens of type " + lens.type +
                         ", not rectilinear: its profile corrects the departure from that projection, which this "
                         "model cannot describe");
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(lens.crop_factor > 0) || !(lens.aspect_ratio > 0))
        throw UsageError("--lens: the profile of " + named + " has no crop factor or aspect ratio");
    // A lower limit of zero or less switches the range check off. The margin of 0.001 mm absorbs
    // rounding between the float limits and the double asked for: with 18 .. 55, 55.0005 passes
    // and 55.01 is refused.
    if (lens.min_focal > 0 && (query.focal < lens.min_focal - 1e-3 || query.focal > lens.max_focal + 1e-3))
        throw UsageError("--focal: " + format_double(query.focal) + " mm is outside the lens's " +
                         lensfun_number(lens.min_focal) + " .. " + lensfun_number(lens.max_focal) + " mm");
    // distortion() takes a position in entries(), recovered here from the address of the entry.
    const auto index = static_cast<std::size_t>(&lens - entries.data());
    const auto calibration = database.distortion(index, static_cast<float>(query.focal));
    if (!calibration)
        throw UsageError("--lens: " + named + " has no distortion calibration");
    // Starts as a ptlens profile with zero terms; the branches below fill in the terms and, for
    // poly3, the model's name.
    LensfunProfile profile{lens.maker_name(),       lens.model_name(), {lens.aspect_ratio, lens.crop_factor},
                           {0, 0, 0, std::nullopt}, "ptlens",          lens.min_focal,
                           lens.max_focal};
    if (calibration->model == "ptlens") {
        profile.ptlens = {calibration->terms[0], calibration->terms[1], calibration->terms[2], std::nullopt};
    } else if (calibration->model == "poly3") {
        // A k1 of -0.02 becomes a = 0, b = -0.02, c = 0. The panorama-tools linear term, 1 - a - b
        // - c, is then 1 - k1, just as in the 3rd-order model.
        profile.ptlens = {0, calibration->terms[0], 0, std::nullopt};
        profile.profile_model = "poly3";
    } else {
        throw UsageError("--lens: the distortion profile of " + named + " is " + calibration->model +
                         ", not the panorama-tools or the 3rd-order model (its r^4 term has no coefficient here)");
    }
    return profile;
}

} // namespace lc::tools
