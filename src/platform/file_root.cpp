/*
 * Keeps one process-wide root prefix and joins it to absolute paths by plain concatenation.
 */
#include "platform/file_root.hpp"

namespace lc {
namespace {

// Without a trailing slash; empty means "/".
std::string &root_directory() {
    static std::string root;
    return root;
}

} // namespace

std::string rooted_path(const char *absolute_path) { return root_directory() + absolute_path; }

void set_file_root(const char *directory) {
    std::string root = directory ? directory : "";
    // "/tmp/x/" becomes "/tmp/x" and "/" becomes empty, so the joined path gets no doubled slash.
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    root_directory() = root;
}

} // namespace lc
