/*
 * Sets values in the text of a grouped key file by copying it line by line and altering only what
 * a change concerns. Each change is a full pass over the result of the one before, so it also sees
 * groups and keys that an earlier change added. A pass replaces values where they stand and notes
 * where a new key would go; that place is used only when the key was not found.
 */
#include "lens-correction/configuration_text.hpp"

namespace lc::tools {
namespace {

struct Line {
    std::string::size_type start, end; // end at the newline, or the text's end
};

// A final newline starts no further line: "a\nb\n" gives (0, 1) and (2, 3), and empty text gives
// none.
std::vector<Line> lines_of(const std::string &text) {
    std::vector<Line> lines;
    for (std::string::size_type start = 0; start < text.size();) {
        const auto newline = text.find('\n', start);
        const auto end = newline == std::string::npos ? text.size() : newline;
        lines.push_back({start, end});
        start = end + 1;
    }
    return lines;
}

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "[Name]" gives Name; nothing for every other line.
bool group_name(const std::string &line, std::string *name) {
    const std::string t = trimmed(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    *name = t.substr(1, t.size() - 2);
    return true;
}

// The key of a "key = value" line; the value starts at *value_at.
bool key_of(const std::string &line, std::string *key, std::string::size_type *value_at) {
    const std::string t = trimmed(line);
    if (t.empty() || t.front() == '#')
        return false;
    // Searched in the untrimmed line, because with_value cuts that same line at *value_at. For "
    // a = 5" the value starts at 6.
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    *key = trimmed(line.substr(0, equals));
    // An empty value reports the line's end, so the new value is simply appended.
    const auto value = line.find_first_not_of(" \t", equals + 1);
    *value_at = value == std::string::npos ? line.size() : value;
    return true;
}

std::string with_value(const std::string &text, const KeyValue &change) {
    std::string out;
    bool in_group = false, found = false;
    std::string::size_type insert_at = std::string::npos; // after the group's header or last key
    for (const Line &line : lines_of(text)) {
        std::string content = text.substr(line.start, line.end - line.start);
        std::string name, key;
        std::string::size_type value_at = 0;
        bool mark = false;
        if (group_name(content, &name)) {
            in_group = name == change.group;
            mark = in_group;
        } else if (in_group && key_of(content, &key, &value_at)) {
            if (key == change.key) {
                // The scan goes on after a match, so repeated lines of the key all get the value.
                content = content.substr(0, value_at) + change.value;
                found = true;
            }
            mark = true;
        }
        out += content;
        if (line.end < text.size())
            out += '\n';
        // Comments and blank lines do not move this place, so a new key lands before the blank
        // lines that close a group.
        if (mark)
            insert_at = out.size();
    }
    if (found)
        return out;
    const std::string key_line = change.key + "=" + change.value + "\n";
    if (!out.empty() && out.back() != '\n') {
        // In "[A]\nx=1" the place for y is 7, the text's end. It moves to 8, behind the added
        // newline, or the result would read "x=1y=2".
        if (insert_at == out.size())
            ++insert_at; // after the newline that the last line lacked
        out += '\n';
    }
    if (insert_at == std::string::npos)
        return out + (out.empty() ? "" : "\n") + "[" + change.group + "]\n" + key_line;
    return out.insert(insert_at, key_line);
}

} // namespace

std::string with_values(std::string text, const std::vector<KeyValue> &values) {
    for (const KeyValue &change : values)
        text = with_value(std::move(text), change);
    return text;
}

} // namespace lc::tools
