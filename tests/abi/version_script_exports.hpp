// The functions the version script exports, which the tables of the export
// tests must each list once.
#pragma once

#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace lc::test {

inline std::set<std::string> exports_of_version_script() {
    std::ifstream script(LC_VERSION_SCRIPT);
    std::set<std::string> names;
    const std::regex symbol(R"(^\s*(lens_correction_\w+);)");
    for (std::string line; std::getline(script, line);)
        if (std::smatch match; std::regex_search(line, match, symbol))
            names.insert(match[1]);
    return names;
}

} // namespace lc::test
