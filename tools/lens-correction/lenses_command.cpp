// lenses: the lenses of Lensfun's database that import-lensfun chooses
// from, with what tells entries of one name apart, searched by words and
// chosen by the options import-lensfun takes.
#include "common/output.hpp"
#include "common/record.hpp"
#include "lens-correction/lensfun_profile.hpp"
#include "lens-correction/subcommands.hpp"
#include "tools_interface/handle.hpp"

#include <algorithm>

namespace lc::tools {
namespace {

// The condition given here for importable restates the function of that name below, so the two
// have to change together.
constexpr const char *description =
    "Every entry of the database (--database, default the installed one) whose names, mounts or type hold\n"
    "each WORD (in any case), and that answers to --lens, --maker, --profile-crop and --mount as\n"
    "import-lensfun takes them. Each is shown by its untranslated maker and model, with the model's\n"
    "translations, its type, the crop factor and aspect ratio its profile was calibrated at, its focal\n"
    "range, mounts and distortion calibrations, and whether import-lensfun takes it (importable: a\n"
    "rectilinear lens with a panorama-tools or 3rd-order calibration).\n"
    "Examples:\n"
    "  lens-correction lenses DJI\n"
    "  lens-correction lenses --lens 'Canon EF 24-105mm f/4L IS USM' --format json";

// Case folding works on Unicode and not on the locale. The search words and the searched text both
// pass through here, so a plain substring search ignores case. The String owns the buffer that
// GLib allocates, and the result is copied out before it is released.
std::string folded(const std::string &text) {
    String fold(g_utf8_casefold(text.c_str(), -1));
    return fold.get();
}

// Everything a word may be found in, folded.
std::string searched_text(const LensfunEntry &entry) {
    // The parts are joined with line breaks so that a word cannot match across two of them:
    // "rectilinear" directly followed by "Canon" would otherwise be found by "arcan".
    std::string text = entry.type;
    for (const auto *spellings : {&entry.maker, &entry.model})
        for (const LensfunSpelling &s : *spellings)
            text += "\n" + s.text;
    for (const std::string &mount : entry.mounts)
        text += "\n" + mount;
    return folded(text);
}

// The crop factor and aspect ratio must be above 0 because the profile's unit is derived from
// them. One usable calibration is enough, so a lens with poly5 alone is not importable, while one
// with poly5 and ptlens is.
bool importable(const LensfunEntry &entry) {
    return entry.rectilinear() && entry.crop_factor > 0 && entry.aspect_ratio > 0 &&
           std::any_of(entry.distortion.begin(), entry.distortion.end(),
                       [](const LensfunCalibration &c) { return c.model == "ptlens" || c.model == "poly3"; });
}

Record number(float value) { return Record::number(lensfun_number(value)); }

// `name` prefixes the items of its lists, which the text form shows
// without their list's name.
Record entry_record(const LensfunEntry &entry, const std::string &name) {
    // Starts at 1 because element 0 is the untranslated name, which the record shows as "model". A
    // lens without translations gets an empty list.
    Record translations = Record::list(name + "_translation");
    for (std::size_t i = 1; i < entry.model.size(); ++i)
        translations.items.push_back(Record::group()
                                         .add("language", Record::text(entry.model[i].language))
                                         .add("model", Record::text(entry.model[i].text)));
    Record mounts = Record::list(name + "_mount");
    for (const std::string &mount : entry.mounts)
        mounts.items.push_back(Record::text(mount));
    // The entries arrive sorted by focal length, and the list keeps that order.
    Record calibrations = Record::list(name + "_calibration");
    for (const LensfunCalibration &c : entry.distortion)
        calibrations.items.push_back(Record::group().add("model", Record::text(c.model)).add("focal", number(c.focal)));
    // The nested lists are moved into the record, so they have to be complete by this point.
    Record record = Record::group();
    record.add("maker", Record::text(entry.maker_name()))
        .add("model", Record::text(entry.model_name()))
        .add("translations", std::move(translations))
        .add("type", Record::text(entry.type))
        .add("importable", Record::flag(importable(entry)))
        .add("crop_factor", number(entry.crop_factor))
        .add("aspect_ratio", Record::real(entry.aspect_ratio, 6))
        .add("min_focal", number(entry.min_focal))
        .add("max_focal", number(entry.max_focal))
        .add("mounts", std::move(mounts))
        .add("calibrations", std::move(calibrations));
    return record;
}

// Checks the options and words first, then loads the database and keeps the entries that satisfy
// both the options and the words.
int run_lenses(const CommandLine &line) {
    const RecordFormat format = record_format(line.text(Option::report_format));
    const LensfunChoice choice = lensfun_choice(line);
    std::vector<std::string> words;
    // utf8_argument comes before folding because g_utf8_casefold expects valid UTF-8.
    for (const std::string &word : line.arguments())
        words.push_back(folded(utf8_argument("WORD", word.c_str())));

    // The constructor throws a Failure when the database cannot be loaded, so an empty list in the
    // report means that nothing matched.
    const LensfunDatabase database(line.text(Option::database));
    Record lenses = Record::list("lens");
    for (const LensfunEntry &entry : database.entries()) {
        if (!answers_to(entry, choice))
            continue;
        const std::string text = searched_text(entry);
        // Each word must occur somewhere in the text, in whatever order or field. With no words
        // the test holds for every entry, and the options alone decide.
        if (!std::all_of(words.begin(), words.end(),
                         [&](const std::string &word) { return text.find(word) != std::string::npos; }))
            continue;
        // Numbers count the lenses listed, not their place in the database: if the 5th and 9th
        // entries match, they become lens1 and lens2. The same lens may therefore have another
        // number under another search.
        lenses.items.push_back(entry_record(entry, "lens" + std::to_string(lenses.items.size() + 1)));
    }
    Record record = Record::group();
    // An empty list is still written, and the exit status stays 0.
    record.add("lenses", std::move(lenses));
    Output out;
    write_record(record, format, out.get());
    out.finish();
    return 0;
}

} // namespace

// Between 0 and 64 words are accepted. Unlike the computing and import commands it passes no
// camera_options, since it reads the lens database and opens no camera session.
const Command lenses_command{
    "lenses",
    "list and search the lenses of Lensfun's database",
    {"[WORD...]",
     "List the lenses of Lensfun's database that import-lensfun chooses from.",
     description,
     0,
     64,
     {Option::lens, Option::maker, Option::lens_crop, Option::mount, Option::database, Option::report_format}},
    run_lenses};

} // namespace lc::tools
