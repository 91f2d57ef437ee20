/*
 * Copies and removes trees by recursion: both walks list a directory completely before touching
 * its entries, but copying follows symbolic links while removal does not.
 */
#include "simulation/file_tree.hpp"

#include "base/handle.hpp"

#include <glib/gstdio.h>

#include <vector>

namespace lc {
namespace {

bool is_real_directory(const std::string &path) {
    // The directory test follows links, so a link to a directory passes it and needs the second
    // test to be ruled out.
    return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK);
}

// The entries of a directory, read before anything below it changes.
std::vector<std::string> entries_of(const std::string &directory, bool *readable) {
    std::vector<std::string> names;
    const Handle<GDir> dir(g_dir_open(directory.c_str(), 0, nullptr));
    *readable = bool(dir);
    // GLib leaves out "." and "..", so recursing on these names never climbs back up; an unopened
    // directory gives an empty list.
    while (const char *name = dir ? g_dir_read_name(dir.get()) : nullptr)
        names.emplace_back(name);
    return names;
}

bool copy_file(const std::string &source, const std::string &destination) {
    String contents;
    gsize length = 0;
    String parent(g_path_get_dirname(destination.c_str()));
    // Passing the length keeps zero bytes within the contents.
    return g_file_get_contents(source.c_str(), contents.out(), &length, nullptr) &&
           g_mkdir_with_parents(parent.get(), 0755) == 0 &&
           g_file_set_contents(destination.c_str(), contents.get(), static_cast<gssize>(length), nullptr);
}

} // namespace

bool copy_tree(const std::string &source, const std::string &destination) {
    if (!g_file_test(source.c_str(), G_FILE_TEST_IS_DIR))
        return copy_file(source, destination);
    bool readable = false;
    // Listed before the destination is made, so copying "a" to a new "a/b" does not find "b" among
    // its own entries.
    const std::vector<std::string> names = entries_of(source, &readable);
    if (!readable || g_mkdir_with_parents(destination.c_str(), 0755) != 0)
        return false;
    // The first failure ends the copy and leaves what was already written.
    for (const auto &name : names)
        if (!copy_tree(source + "/" + name, destination + "/" + name))
            return false;
    return true;
}

void remove_tree(const std::string &path) {
    // A missing path also ends up here, and the failed unlink is ignored.
    if (!is_real_directory(path)) {
        g_unlink(path.c_str());
        return;
    }
    bool readable = false;
    for (const auto &name : entries_of(path, &readable))
        remove_tree(path + "/" + name);
    // Succeeds only once the directory is empty, hence after the loop.
    g_rmdir(path.c_str());
}

} // namespace lc
