/*
 * Loads Lensfun's XML files through liblensfun, copies its lenses into plain entries and
 * interpolates a lens's distortion at a focal length. The position of an entry in entries_ is also
 * its position in the library's own lens list, and distortion() depends on this to find the lens
 * again. While files are loaded or calibrations interpolated, LensfunMessages holds back the
 * library's warnings. In a build without LC_HAVE_LENSFUN the database constructor throws, while
 * lensfun_number remains usable.
 */
#include "lens-correction/lensfun_database.hpp"

#include "common/reporting.hpp"

#include <charconv>
#include <iterator>

namespace lc::tools {

// Writes the shortest digits that read back as the same float, whatever the locale, so 1.6f gives
// "1.6". The 32 characters are ample for a float. to_chars adds no terminating zero, hence the
// string is built from the range up to its end pointer.
std::string lensfun_number(float value) {
    char text[32];
    const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
    return std::string(text, end);
}

} // namespace lc::tools

#if defined(LC_HAVE_LENSFUN)

#include "tools_interface/handle.hpp"
#include "tools_interface/storage.hpp"

#include <lensfun.h>

#include <algorithm>
#include <cstring>

namespace lc::tools {
namespace {

// The names the database's <type> element gives them.
constexpr const char *type_names[] = {"unknown",      "rectilinear",   "fisheye",   "panoramic",    "equirectangular",
                                      "orthographic", "stereographic", "equisolid", "fisheye_thoby"};

// Indexed by liblensfun's distortion model number, so the order must follow its enumeration. The
// importable test of the lenses command compares with "poly3" and "ptlens" as spelled here.
constexpr const char *distortion_names[] = {"none", "poly3", "poly5", "ptlens"};

// N comes from the table itself, so a longer table needs no other change. A number outside it
// keeps its value in the text: 4 looked up in the four distortion names gives "unknown (4)". The
// sign is tested before the cast to an unsigned type.
template <std::size_t N> std::string name_in(const char *const (&names)[N], int value) {
    return value >= 0 && static_cast<std::size_t>(value) < N ? names[value] : "unknown (" + std::to_string(value) + ")";
}

// A multi-language string: the untranslated text, then language and text
// pairs, up to an empty string.
std::vector<LensfunSpelling> spellings(const char *text) {
    std::vector<LensfunSpelling> all;
    // A missing string still yields one empty spelling, so element 0 exists for every name and can
    // be read as the untranslated one.
    if (!text)
        return {{"", ""}};
    all.push_back({"", text});
    // Starts just after the first string's terminator. "Lens", "de", "Objektiv" and a closing
    // empty string, each ended by a zero byte, give the untranslated "Lens" and the pair de /
    // "Objektiv"; p then stands on the empty string and the loop ends.
    for (const char *p = text + std::strlen(text) + 1; *p;) {
        const char *language = p;
        const char *translated = language + std::strlen(language) + 1;
        all.push_back({language, translated});
        p = translated + std::strlen(translated) + 1;
    }
    return all;
}

// Translates the library's lens into text and numbers of our own, with the model numbers replaced
// by names.
LensfunEntry entry_of(const lfLens &lens) {
    LensfunEntry entry{spellings(lens.Maker),
                       spellings(lens.Model),
                       name_in(type_names, lens.Type),
                       lens.CropFactor,
                       lens.AspectRatio,
                       lens.MinFocal,
                       lens.MaxFocal,
                       {},
                       {}};
    // Mounts and calibrations are arrays closed by a null pointer, and the array itself may be
    // null, so both are tested.
    for (char **mount = lens.Mounts; mount && *mount; ++mount)
        entry.mounts.emplace_back(*mount);
    for (lfLensCalibDistortion **c = lens.CalibDistortion; c && *c; ++c)
        entry.distortion.push_back({name_in(distortion_names, (*c)->Model), (*c)->Focal});
    // Sorts our copy by focal length for listing; the library's own array is left in its order.
    std::sort(entry.distortion.begin(), entry.distortion.end(),
              [](const LensfunCalibration &a, const LensfunCalibration &b) { return a.focal < b.focal; });
    return entry;
}

// What liblensfun warns of while it works for us ("[Lensfun] ..."): kept
// for a failure's message rather than printed as a GLib warning (the
// database has lenses whose calibrations mix models, of which it warns on
// every interpolation). Other messages go on as before.
class LensfunMessages {
  public:
    // Registers for messages without a log domain, at warning and message level, and hands GLib
    // the address of this object. The object must therefore stay where it is until its destructor
    // has removed the handler.
    LensfunMessages()
        : id_(g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                                &LensfunMessages::take, this)) {}
    ~LensfunMessages() { g_log_remove_handler(nullptr, id_); }
    // A copy would carry the same handler id and remove it a second time, while GLib went on
    // writing to the first object.
    LensfunMessages(const LensfunMessages &) = delete;
    LensfunMessages &operator=(const LensfunMessages &) = delete;

    std::string said() const { return said_; }

  private:
    static void take(const char *domain, GLogLevelFlags level, const char *message, void *data) {
        constexpr const char prefix[] = "[Lensfun] ";
        // The length leaves out the terminating zero, so the first 10 characters are compared. A
        // message that does not begin so goes to GLib's default handler unchanged.
        if (std::strncmp(message, prefix, sizeof prefix - 1) != 0) {
            g_log_default_handler(domain, level, message, nullptr);
            return;
        }
        std::string &said = static_cast<LensfunMessages *>(data)->said_;
        std::string text = message + sizeof prefix - 1;
        // Trailing line breaks are cut so that several messages can be joined by "; " on one line.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        said += (said.empty() ? "" : "; ") + text;
    }

    guint id_;
    std::string said_;
};

bool is_directory(const char *path) { return g_file_test(path, G_FILE_TEST_IS_DIR); }

// Every *.xml file of `directory`, in the order of their names; false
// when there is none. `what` starts a failure's message.
bool load_directory(lfDatabase &database, const std::string &directory, const std::string &what) {
    Error error;
    Handle<GDir> dir(g_dir_open(directory.c_str(), 0, error.out()));
    if (!dir)
        throw Failure(what + ": " + error->message);
    std::vector<std::string> names;
    while (const char *name = g_dir_read_name(dir.get()))
        if (g_str_has_suffix(name, ".xml"))
            names.emplace_back(name);
    // g_dir_read_name gives names in no particular order. Sorting makes the load order, and with
    // it the order of the entries, the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = directory + "/" + name;
        // The contents are read here, with a size limit that refuses larger files and with our own
        // reasons for failure. liblensfun is then given the text from memory along with the path.
        const FileContents contents = read_regular_file(path, path.c_str(), largest_database_file, BeyondLimit::refuse);
        if (contents.problem != FileProblem::none)
            throw Failure(what + ": " + contents.reason);
        // A new collector for each file, so a failure's message quotes what was said about that
        // file and not about those before it.
        LensfunMessages messages;
        if (database.Load(path.c_str(), contents.text.data(), contents.text.size()) != LF_NO_ERROR) {
            const std::string said = messages.said();
            throw Failure(what + ": '" + path + "' is not a Lensfun database file" +
                          (said.empty() ? std::string() : " (" + said + ")"));
        }
    }
    // An empty directory is no failure here; the constructor decides what it means in each case.
    return !names.empty();
}

} // namespace

// With a directory given, that one alone is loaded. Otherwise the installed database is required
// and the user's own is added to it.
LensfunDatabase::LensfunDatabase(const char *directory) : database_(std::make_unique<lfDatabase>()) {
    if (directory) {
        if (!load_directory(*database_, directory, "--database"))
            throw Failure(std::string("--database: no Lensfun database in ") + directory);
    } else {
        if (!load_directory(*database_, LC_LENSFUN_DATABASE,
                            "cannot load the installed Lensfun database (see --database)"))
            throw Failure("cannot load the installed Lensfun database " LC_LENSFUN_DATABASE " (see --database)");
        // The user's directory is optional: it may be missing, and the result is ignored because
        // it may hold no XML file. A file in it that cannot be loaded still throws.
        if (database_->HomeDataDir && is_directory(database_->HomeDataDir))
            load_directory(*database_, database_->HomeDataDir, "the user's Lensfun database");
    }
    // Entries are taken in the library's order without skipping one, so that their indices agree
    // with GetLenses(). Sorting or filtering entries_ would make distortion() answer for another
    // lens.
    for (const lfLens *const *lens = database_->GetLenses(); lens && *lens; ++lens)
        entries_.push_back(entry_of(**lens));
}

// Defaulted here and not in the class, because unique_ptr needs the complete lfDatabase to delete
// it.
LensfunDatabase::~LensfunDatabase() = default;

// `entry` must be a position in entries(), since it indexes the library's list directly. The
// result is empty when liblensfun cannot interpolate at this focal length.
std::optional<LensfunDistortion> LensfunDatabase::distortion(std::size_t entry, float focal) const {
    const lfLens *lens = database_->GetLenses()[entry];
    lfLensCalibDistortion calibration{};
    LensfunMessages messages; // the mixed-model warning: the calibrations are listed by `lenses`
    if (!lens->InterpolateDistortion(focal, calibration))
        return std::nullopt;
    // The first three terms are passed on whatever the model, so the caller has to read them
    // according to the model's name.
    return LensfunDistortion{name_in(distortion_names, calibration.Model),
                             {calibration.Terms[0], calibration.Terms[1], calibration.Terms[2]}};
}

} // namespace lc::tools

#else

// An empty type in place of the library's, so that the unique_ptr member has a complete type to
// destroy.
struct lfDatabase {};

namespace lc::tools {

LensfunDatabase::LensfunDatabase(const char *) {
    throw Failure("this lens-correction was built without Lensfun's database (it needs liblensfun, Debian's "
                  "liblensfun-dev)");
}

LensfunDatabase::~LensfunDatabase() = default;

// No object can exist in this build, as the constructor throws; the definition is there for
// callers to link against.
std::optional<LensfunDistortion> LensfunDatabase::distortion(std::size_t, float) const { return std::nullopt; }

} // namespace lc::tools

#endif
