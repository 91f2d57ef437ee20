#include "common/file_operations.hpp"

#include "base/handle.hpp"
#include "common/interruption.hpp"
#include "common/reporting.hpp"
#include "testing/file_tree.hpp"

#include <glib/gstdio.h>

#include <vector>

namespace lc::tools {
namespace {

void make_parent(const std::string &path) {
    String parent(g_path_get_dirname(path.c_str()));
    make_directories(parent.get());
}

} // namespace

void make_directories(const std::string &path) {
    if (g_mkdir_with_parents(path.c_str(), 0755) != 0)
        throw Failure("cannot create the directory " + path);
}

TempDirectory::TempDirectory(const char *name_template) {
    path_ = make_registered_scratch([name_template] {
        Error error;
        String made(g_dir_make_tmp(name_template, error.out()));
        if (!made)
            throw Failure(std::string("cannot create a temporary directory: ") + error->message);
        return std::string(made.get());
    });
}

TempDirectory::~TempDirectory() { remove_registered_scratch(path_); }

bool is_directory(const std::string &path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

bool exists(const std::string &path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

void copy_tree(const std::string &source, const std::string &destination) {
    if (!lc::copy_tree(source, destination))
        throw Failure("cannot copy " + source + " to " + destination);
}

void remove_tree(const std::string &path) { lc::remove_tree(path); }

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
    return std::string(contents.get(), length);
}

} // namespace lc::tools
