/*
 * Implements the default storage by forwarding to the platform's file functions, and keeps the one
 * pointer that decides which storage the library uses.
 */
#include "platform/storage.hpp"

#include <glib.h>

#include <climits>
#include <cstdlib>

namespace lc {
namespace {

FileStorage &default_storage() {
    static FileStorage files;
    return files;
}

// Returns the pointer by reference so that set_storage can assign through it. As a function-local
// static it is set up on first use, so it works even during another source file's static
// initialisation.
Storage *&current() {
    static Storage *in_use = &default_storage();
    return in_use;
}

} // namespace

FileContents FileStorage::read(const std::string &path, const char *shown_path, std::size_t limit, BeyondLimit beyond) {
    return read_regular_file(path, shown_path, limit, beyond);
}

bool FileStorage::exists(const std::string &path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

std::optional<std::string> FileStorage::resolve(const std::string &path) {
    char resolved[PATH_MAX + 1];
    if (!realpath(path.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

bool FileStorage::rewrite(const char *step, const std::string &path, std::size_t limit, const FileEdit &edit) {
    return rewrite_file(step, path, limit, edit);
}

Storage &storage() { return *current(); }

Storage *set_storage(Storage *replacement) {
    // Read before the assignment, so the caller can later pass it back to restore it.
    Storage *previous = current();
    current() = replacement ? replacement : &default_storage();
    return previous;
}

} // namespace lc
