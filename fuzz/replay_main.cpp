// Runs a fuzz target over every file of the given corpus files and
// directories, so that the sanitizer builds replay what the fuzzers found.
#include "fuzz_root.hpp"

#include "base/handle.hpp"

#include <cstdio>
#include <string>

namespace {

int replay_file(const std::string &path) {
    lc::String contents;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), contents.out(), &length, nullptr)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(contents.get()), length);
    return 0;
}

int replay(const std::string &path, int *count) {
    GDir *dir = g_dir_open(path.c_str(), 0, nullptr);
    if (!dir) {
        ++*count;
        return replay_file(path);
    }
    int failures = 0;
    while (const char *name = g_dir_read_name(dir))
        failures += replay(path + "/" + name, count);
    g_dir_close(dir);
    return failures;
}

} // namespace

int main(int argc, char **argv) {
    int failures = 0;
    int count = 0;
    for (int i = 1; i < argc; ++i)
        failures += replay(argv[i], &count);
    std::printf("replayed %d inputs\n", count);
    return failures == 0 && count > 0 ? 0 : 1;
}
