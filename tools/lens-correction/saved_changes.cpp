#include "lens-correction/saved_changes.hpp"

#include "base/handle.hpp"
#include "common/reporting.hpp"
#include "platform/file_replacement.hpp"
#include "platform/regular_file_reader.hpp"
#include "state/configuration.hpp"
#include "state/configuration_text.hpp"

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
        if (!g_key_file_has_key(camera, read_only.group.c_str(), read_only.key.c_str(), nullptr))
            keys.push_back(std::move(read_only));
    }
    if (changes.alignment)
        keys.push_back(alignment_key());
    if (changes.mode)
        keys.push_back(mode_key());
    if (session.sensor_analysis_given())
        for (auto &key : first_start_keys())
            keys.push_back(std::move(key));
    return keys;
}

std::string read_configuration_text(const std::string &path) {
    const FileContents file = read_regular_file(path, path.c_str(), configuration_limit, BeyondLimit::refuse);
    if (file.problem != FileProblem::none)
        throw Failure("cannot read the configuration: " + file.reason);
    return file.text;
}

Handle<GKeyFile> load_configuration(const std::string &path, const std::string &text) {
    Handle<GKeyFile> loaded(g_key_file_new());
    Error error;
    if (!g_key_file_load_from_data(loaded.get(), text.data(), text.size(), G_KEY_FILE_NONE, error.out()))
        throw Failure("cannot load " + path + ": " + error->message);
    return loaded;
}

} // namespace

// Sets what the library wrote for the changes in the text of the camera's
// file as it is now, and replaces that file with the result.
bool save_changes(const CameraSession &session, const ChangedParameters &changes, const char *command) {
    const std::string target = session.camera_configuration();
    const std::string *written_text = session.written_configuration();
    if (!written_text)
        throw Failure("the library wrote nothing for " + target);
    const Handle<GKeyFile> written = load_configuration(target, *written_text);
    const std::string before = read_configuration_text(target);
    const Handle<GKeyFile> camera = load_configuration(target, before);
    std::vector<KeyValue> values;
    for (const auto &[group, key] : changed_keys(session, changes, camera.get())) {
        String value(g_key_file_get_value(written.get(), group.c_str(), key.c_str(), nullptr));
        if (!value)
            throw Failure("the library did not write " + group + "/" + key);
        values.push_back({group, key, value.get()});
    }
    const std::string after = with_values(before, values);
    if (after.size() > configuration_limit)
        throw Failure("cannot write " + target + ": it would be larger than " + std::to_string(configuration_limit) +
                      " bytes");
    if (after == before)
        return false;
    if (!replace_file_contents(command, target, after))
        throw Failure("cannot write " + target + " (see the messages above)");
    return true;
}

} // namespace lc::tools
