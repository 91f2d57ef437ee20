// The editor of the configuration's text on arbitrary text that GLib's
// key-file parser loads: after one key is set, the parser reads every group,
// key and value as before, except that key, which reads as its new value.
// The input's last byte picks the key (an existing one, one added to a
// group, or one in a new group) and its value; the rest is the text.
#include "base/handle.hpp"
#include "state/configuration_text.hpp"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Values = std::map<std::string, std::map<std::string, std::string>>;

// Beyond what a configuration holds, inputs only cost time.
constexpr std::size_t largest_input = 64 * 1024;

const char *const new_values[] = {"7", "-0.25", "two words", "x\\ty"};

bool read_by_glib(const std::string &text, Values &values) {
    lc::Handle<GKeyFile> file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
        return false;
    lc::Handle<char *> groups(g_key_file_get_groups(file.get(), nullptr));
    for (char **group = groups.get(); *group; ++group) {
        values[*group]; // a group without keys is one too
        lc::Handle<char *> keys(g_key_file_get_keys(file.get(), *group, nullptr, nullptr));
        for (char **key = keys.get(); key && *key; ++key) {
            lc::String value(g_key_file_get_value(file.get(), *group, *key, nullptr));
            values[*group][*key] = value.get();
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0 || size > largest_input)
        return 0;
    const unsigned choice = data[size - 1];
    const std::string text(reinterpret_cast<const char *>(data), size - 1);
    Values before;
    if (!read_by_glib(text, before))
        return 0; // no key file: nothing the parser reads to keep

    std::vector<lc::KeyValue> candidates;
    for (const auto &[group, keys] : before) {
        for (const auto &entry : keys)
            candidates.push_back({group, entry.first, {}});
        candidates.push_back({group, "Added", {}});
    }
    candidates.push_back({"Added group", "Mode", {}});
    lc::KeyValue edit = candidates[(choice >> 2) % candidates.size()];
    edit.value = new_values[choice % 4];

    const std::string edited = lc::with_values(text, {edit});
    Values after;
    if (!read_by_glib(edited, after))
        std::abort(); // the edit broke the file
    before[edit.group][edit.key] = edit.value;
    if (after != before)
        std::abort(); // the edit changed what the parser reads of another key
    return 0;
}
