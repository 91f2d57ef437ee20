// The firmware's fixed file locations ("/etc/lens_correction", the
// product-information and the sensor-analysis files) are resolved under one
// filesystem root: "/" in the shipped library, a temporary directory in the
// tests and tools.
#pragma once

#include <string>

namespace lc {

// The path under the current root of an absolute firmware path.
std::string rooted_path(const char *absolute_path);

// Moves the root; an empty string or nullptr restores "/".
void set_file_root(const char *directory);

} // namespace lc
