/*
 * Finds a product's number and name under a camera root. The number comes first because it is
 * required in any case and also names the directory searched when the file gives no product name.
 * The helpers return nothing when they find no answer, and only read_product_data turns that into
 * a Failure.
 */
#include "common/product_data.hpp"

#include "common/reporting.hpp"
#include "tools_interface/handle.hpp"
#include "tools_interface/storage.hpp"

#include <optional>
#include <vector>

namespace lc::tools {
namespace {

// The text after "key = " up to the end of its line, trimmed.
std::optional<std::string> line_value(const std::string &text, const std::string &key) {
    const std::string marker = key + " = ";
    // A match counts only at the start of a line, so "old-product-name = x" is passed over. A key
    // with a blank value is passed over as well, and the search goes on to a later line.
    for (std::string::size_type at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        if (at != 0 && text[at - 1] != '\n')
            continue;
        const auto start = at + marker.size();
        // On a last line without a newline `end` is npos, and substr then stops at the end of the
        // text.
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
    // GLib owns `name`, so the text is copied, less the 5 characters of ".conf": "wide.conf" gives
    // "wide". With none or several there is no telling which one is meant, so neither case yields
    // a name.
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
    FileContents file = read_regular_file(path, path.c_str(), product_info_limit, BeyondLimit::refuse);
    if (file.problem != FileProblem::none)
        throw Failure("no product information in " + root + ": " + file.reason);
    ProductData data;
    // Read as the library reads it: up to the first NUL.
    std::optional<std::string> number = product_number_in(file.text.c_str()).number;
    if (!number)
        throw Failure(path + " has no line 'product-number = <number>'");
    data.number = std::move(*number);
    if (auto name = line_value(file.text, "product-name")) {
        data.name = *name;
        return data;
    }
    const std::string directory = root + configuration_directory + "/" + data.number;
    if (auto name = single_configuration_name(directory)) {
        data.name = *name;
        return data;
    }
    throw Failure(path + " has no line 'product-name = <name>' and " + directory +
                  " does not hold exactly one configuration");
}

} // namespace lc::tools
