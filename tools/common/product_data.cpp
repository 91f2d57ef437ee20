#include "common/product_data.hpp"

#include "base/handle.hpp"
#include "common/file_operations.hpp"
#include "common/reporting.hpp"

#include <optional>
#include <vector>

namespace lc::tools {
namespace {

// The text after "key = " up to the end of its line, trimmed.
std::optional<std::string> line_value(const std::string &text, const std::string &key) {
    const std::string marker = key + " = ";
    for (std::string::size_type at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        if (at != 0 && text[at - 1] != '\n')
            continue;
        const auto start = at + marker.size();
        const auto end = text.find('\n', start);
        String value(g_strstrip(g_strdup(text.substr(start, end - start).c_str())));
        if (*value.get())
            return std::string(value.get());
    }
    return std::nullopt;
}

// The one configuration of a product directory, by its file name.
std::optional<std::string> single_configuration_name(const std::string &directory) {
    const Handle<GDir> dir(g_dir_open(directory.c_str(), 0, nullptr));
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (const char *name = g_dir_read_name(dir.get()))
        if (g_str_has_suffix(name, ".conf"))
            names.emplace_back(name, std::char_traits<char>::length(name) - 5);
    if (names.size() != 1)
        return std::nullopt;
    return names.front();
}

} // namespace

ProductData read_product_data(const std::string &root) {
    const std::string path = root + product_info_path;
    std::string text;
    try {
        text = read_file(path);
    } catch (const Failure &failure) {
        throw Failure("no product information in " + root + ": " + failure.what());
    }
    ProductData data;
    // The library reads the first whitespace-separated token after the key.
    const auto number = line_value(text, "product-number");
    if (!number)
        throw Failure(path + " has no line 'product-number = <number>'");
    data.number = number->substr(0, number->find_first_of(" \t"));
    if (auto name = line_value(text, "product-name")) {
        data.name = *name;
        return data;
    }
    String lower(g_ascii_strdown(data.number.c_str(), -1));
    const std::string directory = root + configuration_directory + "/" + lower.get();
    if (auto name = single_configuration_name(directory)) {
        data.name = *name;
        return data;
    }
    throw Failure(path + " has no line 'product-name = <name>' and " + directory +
                  " does not hold exactly one configuration");
}

} // namespace lc::tools
