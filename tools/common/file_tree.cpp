/*
 * Copies, removes, reads and writes files and whole trees. Copying recurses through directories
 * and ends in a read and a write for each file, and writing creates the missing parent directories
 * first. Operations that produce something throw Failure, while removal ignores errors, because it
 * also runs in the destructor of TempDirectory.
 */
#include "common/file_tree.hpp"

#include "common/command_errors.hpp"
#include "support/glib_handle.hpp"

#include <glib/gstdio.h>

#include <vector>

namespace lc::tools {
namespace {

void make_parent(const std::string &path) {
    // A bare file name has the parent ".", which exists already.
    String parent(g_path_get_dirname(path.c_str()));
    make_directories(parent.get());
}

} // namespace

void make_directories(const std::string &path) {
    // A directory that is already there counts as success, so repeated calls do no harm.
    if (g_mkdir_with_parents(path.c_str(), 0755) != 0)
        throw Failure("cannot create the directory " + path);
}

TempDirectory::TempDirectory(const char *name_template) {
    Error error;
    String made(g_dir_make_tmp(name_template, error.out()));
    if (!made)
        throw Failure(std::string("cannot create a temporary directory: ") + error->message);
    path_ = made.get();
}

TempDirectory::~TempDirectory() { remove_tree(path_); }

bool is_directory(const std::string &path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

bool exists(const std::string &path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

void copy_tree(const std::string &source, const std::string &destination) {
    // The test follows symbolic links, so a link to a directory is copied as a directory and a
    // link to a file as the file's contents.
    if (!is_directory(source)) {
        write_file(destination, read_file(source));
        return;
    }
    // Made before the entries are read, so an empty directory is copied too.
    make_directories(destination);
    Error error;
    GDir *dir = g_dir_open(source.c_str(), 0, error.out());
    if (!dir)
        throw Failure("cannot read the directory " + source + ": " + error->message);
    // Collect first so that the directory is closed before anything throws.
    std::vector<std::string> names;
    // GLib leaves out "." and "..", without which the recursion would not end.
    while (const char *name = g_dir_read_name(dir))
        names.emplace_back(name);
    g_dir_close(dir);
    for (const auto &name : names)
        copy_tree(source + "/" + name, destination + "/" + name);
}

void remove_tree(const std::string &path) {
    // A link to a directory must be unlinked and not entered, or the removal would empty a
    // directory outside the tree.
    if (is_directory(path) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        if (GDir *dir = g_dir_open(path.c_str(), 0, nullptr)) {
            std::vector<std::string> names;
            while (const char *name = g_dir_read_name(dir))
                names.emplace_back(name);
            // Closed before the recursion, so a deep tree does not hold one open directory per
            // level.
            g_dir_close(dir);
            for (const auto &name : names)
                remove_tree(path + "/" + name);
        }
        // Runs after the entries are gone, since only an empty directory can be removed.
        g_rmdir(path.c_str());
    } else {
        g_unlink(path.c_str());
    }
}

void write_file(const std::string &path, const std::string &contents) {
    make_parent(path);
    Error error;
    if (!g_file_set_contents(path.c_str(), contents.data(), static_cast<gssize>(contents.size()), error.out()))
        throw Failure(error->message);
}

std::string read_file(const std::string &path) {
    String contents;
    gsize length = 0;
    Error error;
    if (!g_file_get_contents(path.c_str(), contents.out(), &length, error.out()))
        throw Failure(error->message);
    // The length is passed on so that contents with null bytes are kept whole.
    return std::string(contents.get(), length);
}

} // namespace lc::tools
