// Whole directory trees, for the tests, fuzz targets and tools that set up
// camera roots of their own. Not part of the library.
#pragma once

#include <string>

namespace lc {

// Copies a file, or a directory with everything below it; false when
// something could not be read or written.
bool copy_tree(const std::string &source, const std::string &destination);

// Removes a file, or a directory with everything below it. A symbolic link
// is removed, not followed.
void remove_tree(const std::string &path);

} // namespace lc
