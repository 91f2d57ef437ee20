/*
 * Copies single values from the configuration text the library wrote in memory into the text of
 * the camera's file. The change flags decide which keys to copy, the library's text is parsed only
 * to look up their values, and a callback given to rewrite_file sets them in the file's current
 * text. The callback records a failure in a captured variable instead of throwing, and
 * save_changes throws it once rewrite_file has returned. The library's setters must have run on
 * the session before, as without a written text there is nothing to copy.
 */
#include "lens-correction/saved_changes.hpp"

#include "common/reporting.hpp"
#include "tools_interface/handle.hpp"
#include "tools_interface/storage.hpp"

#include <optional>
#include <string>

namespace lc::tools {
namespace {

// The keys of the camera's file that the changes set, as the library's
// writer stores them; with --sensor-analysis those of the first start too.
std::vector<ConfigurationKey> changed_keys(const CameraSession &session, const ChangedParameters &changes,
                                           GKeyFile *camera) {
    std::vector<ConfigurationKey> keys;
    for (const uint32_t index : changes.coefficients)
        keys.push_back(coefficient_key(index));
    if (changes.optical_axis) {
        for (auto &key : optical_axis_keys())
            keys.push_back(std::move(key));
        // The library's writer adds it to a group of its own making.
        ConfigurationKey read_only = optical_axis_read_only_key();
        // This asks the camera's file, not the library's text: a read-only key already there is
        // not copied, so its value stays. GLib also answers false when the whole group is missing,
        // so the key is added then too.
        if (!g_key_file_has_key(camera, read_only.group.c_str(), read_only.key.c_str(), nullptr))
            keys.push_back(std::move(read_only));
    }
    if (changes.alignment)
        keys.push_back(alignment_key());
    if (changes.mode)
        keys.push_back(mode_key());
    // These keys do not depend on the change flags: with --sensor-analysis they are copied even
    // when only the mode was set.
    if (session.sensor_analysis_given())
        for (auto &key : first_start_keys())
            keys.push_back(std::move(key));
    return keys;
}

Handle<GKeyFile> load_configuration(const std::string &path, const std::string &text) {
    Handle<GKeyFile> loaded(g_key_file_new());
    Error error;
    // G_KEY_FILE_NONE drops the comments from the parsed form. That costs nothing, because the
    // parsed form is only queried and the new text is made from the original text.
    if (!g_key_file_load_from_data(loaded.get(), text.data(), text.size(), G_KEY_FILE_NONE, error.out()))
        throw Failure("cannot load " + path + ": " + error->message);
    return loaded;
}

} // namespace

// Sets what the library wrote for the changes in the text of the camera's
// file as it is when no other writer is at it, and replaces that file with
// the result.
bool save_changes(const CameraSession &session, const ChangedParameters &changes, const char *command) {
    const std::string target = session.camera_configuration();
    const std::string *written_text = session.written_configuration();
    if (!written_text)
        throw Failure("the library wrote nothing for " + target);
    const Handle<GKeyFile> written = load_configuration(target, *written_text);
    std::optional<Failure> failure;
    bool changed = false;
    const auto edit = [&](const FileContents *file) -> std::optional<std::string> {
        if (!file || file->problem != FileProblem::none) {
            failure = Failure("cannot read the configuration: " +
                              (file ? file->reason : "'" + target + "' is not there any more"));
            return std::nullopt;
        }
        const std::string *before = &file->text;
        try {
            const Handle<GKeyFile> camera = load_configuration(target, *before);
            std::vector<KeyValue> values;
            for (const auto &[group, key] : changed_keys(session, changes, camera.get())) {
                // g_key_file_get_value gives the raw value without undoing escapes, so it can go
                // back into a file as it is. It returns null for a missing key.
                String value(g_key_file_get_value(written.get(), group.c_str(), key.c_str(), nullptr));
                if (!value)
                    throw Failure("the library did not write " + group + "/" + key);
                values.push_back({group, key, value.get()});
            }
            std::string after = with_values(*before, values);
            if (after.size() > configuration_limit)
                throw Failure("cannot write " + target + ": it would be larger than " +
                              std::to_string(configuration_limit) + " bytes");
            if (after == *before)
                return std::nullopt;
            // Set only when there is a new text, so equal texts leave it false and the caller can
            // tell the two outcomes apart.
            changed = true;
            return after;
        } catch (const Failure &refused) {
            failure = refused;
            return std::nullopt;
        }
    };
    const bool replaced = rewrite_file(command, target, configuration_limit, edit);
    // Comes before the look at `replaced`, so that the precise reason is thrown and not the
    // general message below.
    if (failure)
        throw *failure;
    if (!replaced)
        throw Failure("cannot write " + target + " (see the messages above)");
    return changed;
}

} // namespace lc::tools
