// The product a camera root describes: the product number of its
// product-information file and the product name that the camera's
// device-information service reports. Off the camera the name is kept in
// the same file, on a line "product-name = <name>"; a root without that
// line but with exactly one configuration for its product number takes the
// name from that file's name.
#pragma once

#include "tools_interface/storage.hpp"

#include <string>

namespace lc::tools {

struct ProductData {
    std::string number; // as the library reads it, lower case
    std::string name;   // as the device-information service reports it
};

// Throws Failure naming what is missing.
ProductData read_product_data(const std::string &root);

} // namespace lc::tools
