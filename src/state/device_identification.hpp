// Which product the library runs on, and where its configuration lives.
#pragma once

#include "base/handle.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lc {

inline constexpr const char *product_info_path = "/usr/share/product-info/product_info.conf";
inline constexpr const char *configuration_directory = "/etc/lens_correction";

// Far above any real product-information file, which holds a few lines.
inline constexpr std::size_t product_info_limit = 64 * 1024;

// The product number in the text of a product-information file: the first
// token after the first "product-number = ", lower case, at most 30
// characters.
struct ProductNumber {
    std::optional<std::string> number;
    enum { found, no_key, bad_value } problem;
};
ProductNumber product_number_in(std::string_view text);

// The product number from the product-information file, or nothing after
// logging why.
std::optional<std::string> get_product_number();

// The product name from the device-information service, or empty.
String get_product_name();

// The resolved path of the product's configuration file, or empty.
String get_configuration_file_name();

} // namespace lc
