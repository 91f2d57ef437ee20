/*
 * Wraps the file-tree helpers and GLib's temporary directory for the tools, turning failures to
 * create or copy into Failure.
 */
#include "common/file_operations.hpp"

#include "common/reporting.hpp"
#include "simulation/file_tree.hpp"
#include "tools_interface/handle.hpp"

namespace lc::tools {

TempDirectory::TempDirectory(const char *name_template) {
    Error error;
    String made(g_dir_make_tmp(name_template, error.out()));
    if (!made)
        throw Failure(std::string("cannot create a temporary directory: ") + error->message);
    path_ = made.get();
}

TempDirectory::~TempDirectory() { lc::remove_tree(path_); }

bool is_directory(const std::string &path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

void copy_tree(const std::string &source, const std::string &destination) {
    // The lc:: is needed: an unqualified copy_tree would find this function first and call itself
    // without end.
    if (!lc::copy_tree(source, destination))
        throw Failure("cannot copy " + source + " to " + destination);
}

} // namespace lc::tools
