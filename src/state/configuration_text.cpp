#include "state/configuration_text.hpp"

#include <glib.h>

#include <map>
#include <optional>
#include <utility>

namespace lc {
namespace {

// Content and terminator together are the whole line, so appending both for every line gives back
// the exact text.
struct Line {
    std::string_view content;    // without its line end
    std::string_view terminator; // "\n", "\r\n", or "" for a last line without one
};

// The parser takes a carriage return before a newline as part of the line end.
std::vector<Line> lines_of(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        if (newline == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        // For "a\r\n" the newline is at 2 and end is 1, so the content is "a" and the terminator
        // "\r\n".
        const std::size_t end = newline > 0 && text[newline - 1] == '\r' ? newline - 1 : newline;
        lines.push_back({text.substr(0, end), text.substr(end, newline + 1 - end)});
        text.remove_prefix(newline + 1);
    }
    return lines;
}

std::size_t skip_space(std::string_view s, std::size_t at) {
    while (at < s.size() && g_ascii_isspace(s[at]))
        ++at;
    return at;
}

// The parser reads a line as a C string: nothing after a NUL byte counts.
std::string_view visible(std::string_view line) { return line.substr(0, line.find('\0')); }

// The parser's step to the next character: past the byte, then past every
// UTF-8 continuation byte, valid sequence or not.
std::size_t next_character(std::string_view s, std::size_t at) {
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80)
        ++at;
    return at;
}

// "[Name]", maybe indented and followed by blanks or tabs, gives Name. The
// parser steps over what follows "]" character by character, so stray
// continuation bytes there are skipped as if they were part of one.
std::optional<std::string_view> group_name(std::string_view whole_line) {
    const std::string_view line = visible(whole_line);
    const std::size_t start = skip_space(line, 0);
    if (start == line.size() || line[start] != '[')
        return std::nullopt;
    std::size_t close = start + 1;
    while (close < line.size() && line[close] != ']')
        close = next_character(line, close);
    if (close >= line.size())
        return std::nullopt;
    for (std::size_t at = next_character(line, close); at < line.size(); at = next_character(line, at))
        if (line[at] != ' ' && line[at] != '\t')
            return std::nullopt;
    return line.substr(start + 1, close - start - 1);
}

struct KeyLine {
    std::string_view key;
    std::size_t value_begin, value_end; // the value's bytes within the line
};

// "key = value" with the spaces the parser ignores before the key, around
// "=" and before the value. What follows the value's first byte up to the
// line's end (or a NUL) is the value, trailing blanks included.
std::optional<KeyLine> key_line(std::string_view whole_line) {
    const std::string_view line = visible(whole_line);
    const std::size_t start = skip_space(line, 0);
    if (start == line.size() || line[start] == '#')
        return std::nullopt;
    const std::size_t equals = line.find('=', start);
    if (equals == std::string_view::npos || equals == start)
        return std::nullopt;
    std::size_t key_end = equals;
    while (key_end > start && g_ascii_isspace(line[key_end - 1]))
        --key_end;
    const std::size_t value_begin = skip_space(line, equals + 1);
    return KeyLine{line.substr(start, key_end - start), value_begin, line.size()};
}

// The line end for a line that has none: the parser takes a carriage return
// before a newline as part of the line end, so after one that ends the
// line's content a second one keeps it.
std::string_view line_end_after(std::string_view content, std::string_view newline) {
    return !content.empty() && content.back() == '\r' ? std::string_view("\r\n") : newline;
}

using GroupKey = std::pair<std::string_view, std::string_view>;

} // namespace

std::string with_values(std::string_view text, const std::vector<KeyValue> &values) {
    const std::vector<Line> lines = lines_of(text);
    const std::string_view newline =
        !lines.empty() && !lines.front().terminator.empty() ? lines.front().terminator : std::string_view("\n");
    std::map<GroupKey, const std::string *> wanted; // the last value given for a key counts
    for (const KeyValue &v : values)
        wanted[{v.group, v.key}] = &v.value;

    // Where each group's last occurrence ends: after its header or last key.
    std::map<std::string_view, std::size_t> group_end;
    std::map<GroupKey, bool> found;
    {
        std::optional<std::string_view> group;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (const auto name = group_name(lines[i].content)) {
                group = name;
                group_end[*name] = i;
            } else if (const auto kv = group ? key_line(lines[i].content) : std::nullopt) {
                group_end[*group] = i;
                if (wanted.count({*group, kv->key}))
                    found[{*group, kv->key}] = true;
            }
        }
    }
    // What goes after a line, and what after the whole text, in the order given.
    std::map<std::size_t, std::string> after_line;
    std::vector<std::string_view> new_groups;
    std::map<std::string_view, std::string> new_group_keys;
    for (const KeyValue &v : values) {
        const GroupKey at{v.group, v.key};
        if (found[at] || wanted[at] != &v.value)
            continue;
        const std::string entry = v.key + "=" + v.value + std::string(newline);
        if (const auto end = group_end.find(v.group); end != group_end.end()) {
            after_line[end->second] += entry;
        } else {
            if (!new_group_keys.count(v.group))
                new_groups.push_back(v.group);
            new_group_keys[v.group] += entry;
        }
    }

    std::string out;
    out.reserve(text.size() + 256);
    std::optional<std::string_view> group;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        const auto name = group_name(line.content);
        const auto kv = !name && group ? key_line(line.content) : std::nullopt;
        if (name)
            group = name;
        const auto value = kv ? wanted.find({*group, kv->key}) : wanted.end();
        if (value != wanted.end()) {
            out.append(line.content.substr(0, kv->value_begin));
            out.append(*value->second);
            out.append(line.content.substr(kv->value_end));
        } else {
            out.append(line.content);
        }
        out.append(line.terminator);
        if (const auto inserted = after_line.find(i); inserted != after_line.end()) {
            if (line.terminator.empty())
                out.append(line_end_after(line.content, newline));
            out.append(inserted->second);
        }
    }
    for (const std::string_view name : new_groups) {
        if (!out.empty() && out.back() != '\n')
            out.append(line_end_after(out, newline));
        if (!out.empty())
            out.append(newline);
        out.append("[").append(name).append("]").append(newline);
        out.append(new_group_keys[name]);
    }
    return out;
}

std::optional<std::size_t> line_of_value(std::string_view text, std::string_view group, std::string_view key) {
    const std::vector<Line> lines = lines_of(text);
    std::optional<std::string_view> current;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = group_name(lines[i].content))
            current = name;
        else if (const auto kv = current == group ? key_line(lines[i].content) : std::nullopt; kv && kv->key == key)
            found = i + 1;
    }
    return found;
}

} // namespace lc
