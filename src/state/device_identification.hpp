// Which product the library runs on, and where its configuration lives.
#pragma once

#include "base/handle.hpp"

#include <optional>
#include <string>

namespace lc {

inline constexpr const char *product_info_path = "/usr/share/product-info/product_info.conf";
inline constexpr const char *configuration_directory = "/etc/lens_correction";

// The product number from the product-information file, lower case, at
// most 30 characters.
std::optional<std::string> get_product_number();

// The product name from the device-information service, or empty.
String get_product_name();

// The resolved path of the product's configuration file, or empty.
String get_configuration_file_name();

} // namespace lc
