// Changes to a configuration file made in its text, so that every byte the
// change is not about stays as it was: comments, blank lines, the order of
// groups and keys, and the spelling of values nobody changed.
#pragma once

#include <string>
#include <vector>

namespace lc::tools {

struct KeyValue {
    std::string group;
    std::string key;
    std::string value; // as the key file holds it, escapes included
};

// `text` with each key set to its value: the value part of every line of
// the key in its group replaced, a key the group lacks added after the
// group's last key, a group the text lacks added at its end.
std::string with_values(std::string text, const std::vector<KeyValue> &values);

} // namespace lc::tools
