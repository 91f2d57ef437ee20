// Changes to a configuration file made in its text, so that every byte a
// change is not about stays as it was: comments, blank lines, translations,
// spacing, the order and repetition of groups and keys, the spelling of
// values nobody changed, and the line ends (LF or CRLF). Lines, groups and
// values are read as the key-file parser reads them, on damaged text too (a
// NUL byte ends what it reads of a line, stray UTF-8 continuation bytes
// after a group's "]" do not make the line something else), so that an
// edit changes what the parser reads of the edited keys and nothing else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc {

struct KeyValue {
    std::string group;
    std::string key;
    std::string value; // as the key file holds it, escapes included
};

// `text` with each key set to its value, in one pass: the value of every
// line of the key in every occurrence of its group replaced, the old
// value's trailing blanks with it; a key the
// group lacks added after the last key of the group's last occurrence; a
// group the text lacks added at its end. New lines end as the text's first
// line does.
std::string with_values(std::string_view text, const std::vector<KeyValue> &values);

// The line (counted from 1) the parser takes the key's value from: its last
// line in any occurrence of the group. Nothing when there is none.
std::optional<std::size_t> line_of_value(std::string_view text, std::string_view group, std::string_view key);

} // namespace lc
