// The editor of the configuration's text sees the lines, groups and values
// that GLib's key-file parser sees, on damaged files too: an edit changes
// what GLib reads of the edited key and nothing else.
#include "base/handle.hpp"
#include "state/configuration_text.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace lc {
namespace {

using namespace std::string_literals;

// group -> key -> value, as GLib reads the text.
using Values = std::map<std::string, std::map<std::string, std::string>>;

// Goes through GLib's raw values, without converting or unescaping them, so a stray blank or CR in
// a value counts as a difference.
Values read_by_glib(const std::string &text) {
    Handle<GKeyFile> file(g_key_file_new());
    Error error;
    // The size is passed because the text may hold NUL bytes. EXPECT is used since ASSERT cannot
    // stand in a function that returns a value.
    EXPECT_TRUE(g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, error.out()))
        << (error ? error->message : "");
    Values values;
    Handle<char *> groups(g_key_file_get_groups(file.get(), nullptr));
    for (char **group = groups.get(); group && *group; ++group) {
        Handle<char *> keys(g_key_file_get_keys(file.get(), *group, nullptr, nullptr));
        for (char **key = keys.get(); key && *key; ++key) {
            String value(g_key_file_get_value(file.get(), *group, *key, nullptr));
            values[*group][*key] = value.get();
        }
    }
    return values;
}

TEST(ConfigurationText, AnEditChangesWhatTheParserReadsOfItsKeyAlone) {
    const struct {
        const char *name;
        // Cases with a NUL need the s suffix, or the literal would end at it.
        std::string text;
        KeyValue edit;
        // After a last line ending in CR the result has "\r\r\n": adding a bare "\n" would turn
        // that CR into part of the line end, and GLib would drop it from the value of Name.
        std::string expected;
    } cases[] = {
        {"a NUL after a group header",
         "[A]\nMode=1\n[B]\0junk\nMode=2\n"s,
         {"A", "Mode", "5"},
         "[A]\nMode=5\n[B]\0junk\nMode=2\n"s},
        {"invalid UTF-8 after a group header",
         "[A]\nMode=1\n[B]\x80\x80 \x80\nMode=2\n",
         {"A", "Mode", "5"},
         "[A]\nMode=5\n[B]\x80\x80 \x80\nMode=2\n"},
        {"a NUL in a value's line", "[A]\nMode=1\0 # old\nx=2\n"s, {"A", "Mode", "5"}, "[A]\nMode=5\0 # old\nx=2\n"s},
        {"trailing blanks of a value", "[A]\nc3 = 0.12 \t\nc4=0\n", {"A", "c3", "0.5"}, "[A]\nc3 = 0.5\nc4=0\n"},
        {"a key after a last line ending in CR", "[A]\nName=x\r", {"A", "Mode", "1"}, "[A]\nName=x\r\r\nMode=1\n"},
        {"a group after a last line ending in CR",
         "[A]\nName=x\r",
         {"B", "Mode", "1"},
         "[A]\nName=x\r\r\n\n[B]\nMode=1\n"},
        {"CRLF line ends", "[A]\r\nName=x\r\nMode=0 \r\n", {"A", "Mode", "1"}, "[A]\r\nName=x\r\nMode=1\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string edited = with_values(c.text, {c.edit});
        EXPECT_EQ(edited, c.expected);
        Values expected = read_by_glib(c.text);
        // Laying the edit over what GLib read before makes any other value that changed, appeared
        // or vanished fail the comparison.
        expected[c.edit.group][c.edit.key] = c.edit.value;
        EXPECT_EQ(read_by_glib(edited), expected);
    }
}

} // namespace
} // namespace lc
