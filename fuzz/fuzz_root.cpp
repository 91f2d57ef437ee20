/*
 * Gives fuzz targets a private directory that stands in for the filesystem root. write_file and
 * read_file both resolve paths through fuzz_root(), so whichever runs first creates it. A failed
 * write aborts, while a failed read returns the same empty string as an empty file.
 */
#include "fuzz_root.hpp"

#include "base/handle.hpp"
#include "platform/file_root.hpp"
#include "platform/log.hpp"
#include "simulation/file_tree.hpp"

#include <glib/gstdio.h>

#include <cstdlib>

namespace lc::fuzz {
namespace {

void drop_message(int, const char *) noexcept {}

std::string &root_path() {
    static std::string path;
    return path;
}

void remove_root() { remove_tree(root_path()); }

} // namespace

const std::string &fuzz_root() {
    if (root_path().empty()) {
        const char *base = g_file_test("/dev/shm", G_FILE_TEST_IS_DIR) ? "/dev/shm" : g_get_tmp_dir();
        String dir(g_build_filename(base, "lens-correction-fuzz-XXXXXX", nullptr));
        if (!g_mkdtemp(dir.get()))
            std::abort();
        root_path() = dir.get();
        set_file_root(dir.get());
        set_log_sink(drop_message);
        // Registered after root_path()'s static string is constructed, so at exit the handler runs
        // before that string is destroyed.
        std::atexit(remove_root);
    }
    return root_path();
}

void write_file(const std::string &absolute, const uint8_t *data, std::size_t size) {
    const std::string path = fuzz_root() + absolute;
    String dir(g_path_get_dirname(path.c_str()));
    g_mkdir_with_parents(dir.get(), 0755);
    if (!g_file_set_contents(path.c_str(), reinterpret_cast<const char *>(data), static_cast<gssize>(size), nullptr))
        std::abort();
}

std::string read_file(const std::string &absolute) {
    String contents;
    gsize length = 0;
    if (!g_file_get_contents((fuzz_root() + absolute).c_str(), contents.out(), &length, nullptr))
        return {};
    // The explicit length keeps embedded NUL bytes, which configuration_target's before-and-after
    // comparison needs.
    return std::string(contents.get(), length);
}

} // namespace lc::fuzz
