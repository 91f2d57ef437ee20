/*
 * Reads the product-information file through the storage layer, cuts its text at the first NUL and
 * takes the product number from it. Parsing is separate from reading and logs nothing: it returns
 * a problem code, which get_product_number turns into a message.
 */
#include "platform/file_root.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "state/device_identification.hpp"

#include <cstring>
#include <string_view>

namespace lc {
namespace {

// The firmware's name of this step, which its messages keep.
constexpr const char *step = "get_FW_product_name";
constexpr std::string_view product_number_key = "product-number = ";
constexpr std::string_view separators = " \n\t";
constexpr std::size_t product_number_capacity = 31; // 30 characters and the NUL

// The whole file as text, cut at its first NUL as a C string would be.
std::optional<std::string> read_product_info() {
    const std::string path = rooted_path(product_info_path);
    const std::string shown = storage().shown_name(path, product_info_path);
    // An oversized file is refused rather than shortened, since a cut could fall inside the
    // number.
    FileContents file = storage().read(path, shown.c_str(), product_info_limit, BeyondLimit::refuse);
    switch (file.problem) {
    case FileProblem::none:
        break;
    case FileProblem::cannot_open:
        log_message(LOG_ERR, "%s: Error when opening %s", step, shown.c_str());
        return std::nullopt;
    case FileProblem::cannot_read:
        log_message(LOG_ERR, "%s: Error reading %s", step, shown.c_str());
        return std::nullopt;
    case FileProblem::not_regular:
    case FileProblem::too_large:
        log_message(LOG_ERR, "%s: %s", step, file.reason.c_str());
        return std::nullopt;
    }
    // Tested before the cut below, so a file that starts with a NUL passes here and later counts
    // as having no key.
    if (file.text.empty()) {
        log_message(LOG_ERR, "%s: Allocation of buffer failed", step);
        return std::nullopt;
    }
    // The search works on the string's length and would otherwise look past a NUL.
    file.text.resize(std::strlen(file.text.c_str()));
    return std::move(file.text);
}

} // namespace

ProductNumber product_number_in(std::string_view text) {
    // The match is exact, with one space on either side of "=", and may start anywhere in a line.
    const std::size_t key = text.find(product_number_key);
    if (key == std::string_view::npos)
        return {std::nullopt, ProductNumber::no_key};
    const std::string_view rest = text.substr(key + product_number_key.size());
    const std::size_t begin = rest.find_first_not_of(separators);
    // For " AB12\n", begin is 1 and the next separator is at 5, so four characters are taken.
    // Without a closing separator the count stays huge and substr stops at the end of the text.
    const std::string_view value = begin == std::string_view::npos
                                       ? std::string_view{}
                                       : rest.substr(begin, rest.find_first_of(separators, begin) - begin);
    // 30 characters pass and 31 do not; an empty value gives the same problem code.
    if (value.empty() || value.size() >= product_number_capacity)
        return {std::nullopt, ProductNumber::bad_value};
    std::string number(value);
    for (char &c : number)
        c = g_ascii_tolower(c);
    return {std::move(number), ProductNumber::found};
}

std::optional<std::string> get_product_number() {
    const std::optional<std::string> text = read_product_info();
    if (!text)
        return std::nullopt;
    ProductNumber number = product_number_in(*text);
    if (number.problem == ProductNumber::no_key)
        log_message(LOG_ERR, "%s: no product-number in %s", step,
                    storage().shown_name(rooted_path(product_info_path), product_info_path).c_str());
    else if (number.problem == ProductNumber::bad_value)
        log_message(LOG_ERR, "%s: workstr too long", step);
    // Both problem cases carry no number, so this one return serves failure as well as success.
    return std::move(number.number);
}

} // namespace lc
