// The product a camera root describes: the product number of its
// product-information file and the product name that the camera's
// device-information service reports. Off the camera the name is kept in
// the same file, on a line "product-name = <name>"; a root without that
// line but with exactly one configuration for its product number takes the
// name from that file's name.
#pragma once

#include <string>

namespace lc::tools {

inline constexpr const char *product_info_file = "/usr/share/product-info/product_info.conf";
inline constexpr const char *configuration_directory = "/etc/lens_correction";
inline constexpr const char *sensor_analysis_file = "/lib/persistent/usr/share/sensor_analysis/cfe.dat";

struct ProductData {
    std::string number; // as in the file
    std::string name;   // as the device-information service reports it
};

// Throws Failure naming what is missing.
ProductData read_product_data(const std::string &root);

} // namespace lc::tools
