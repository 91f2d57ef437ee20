/*
 * Opens a file, checks the open descriptor rather than the path, and reads it into a string that
 * grows as needed. Failures come back as a problem code with a ready-made reason, and errno is
 * turned into text before anything else can change it. The size from fstat rejects large files
 * early and sizes the buffer, but the bytes counted while reading decide the result.
 */
#include "platform/regular_file_reader.hpp"

#include "base/handle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace lc {
namespace {

FileContents failure(FileProblem problem, std::string reason) { return {problem, {}, std::move(reason)}; }

std::string quoted(const char *path) { return std::string("'") + path + "'"; }

std::string limit_text(std::size_t limit) { return std::to_string(limit) + " bytes"; }

} // namespace

FileContents read_regular_file(const std::string &path, const char *shown_path, std::size_t limit, BeyondLimit beyond) {
    // O_NONBLOCK: opening a FIFO without a writer, or a device, returns at
    // once; it changes nothing for the regular files that are read.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return failure(FileProblem::cannot_open, "cannot open " + quoted(shown_path) + ": " + g_strerror(errno));
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        return failure(FileProblem::cannot_open, "cannot open " + quoted(shown_path) + ": " + g_strerror(errno));
    if (!S_ISREG(info.st_mode))
        return failure(FileProblem::not_regular, quoted(shown_path) + " is not a regular file");
    if (beyond == BeyondLimit::refuse && static_cast<uintmax_t>(info.st_size) > limit)
        return failure(FileProblem::too_large, quoted(shown_path) + " is larger than " + limit_text(limit));

    // Read to the end, whatever the size said: the file may change meanwhile.
    const std::size_t wanted = beyond == BeyondLimit::refuse ? limit + 1 : limit;
    FileContents contents;
    constexpr std::size_t chunk = 4096;
    const bool size_known = info.st_size > 0 && static_cast<uintmax_t>(info.st_size) < wanted;
    // The spare byte lets end of file show without growing the buffer: for 100 bytes under a
    // larger limit it holds 101, the first read fills 100 and the next returns 0. An unknown size
    // starts at up to 4096.
    contents.text.resize(std::min(wanted, size_known ? static_cast<std::size_t>(info.st_size) + 1 : chunk));
    std::size_t filled = 0;
    while (filled < wanted) {
        if (filled == contents.text.size())
            contents.text.resize(std::min(wanted, std::max(chunk, contents.text.size() * 2)));
        const ssize_t n = read(fd.get(), contents.text.data() + filled, contents.text.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(FileProblem::cannot_read, "cannot read " + quoted(shown_path) + ": " + g_strerror(errno));
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    // Reached when refusing and the file grew after fstat: the one byte wanted past the limit
    // proves it too long. When ignoring, filled cannot exceed limit.
    if (filled > limit)
        return failure(FileProblem::too_large, quoted(shown_path) + " is larger than " + limit_text(limit));
    contents.text.resize(filled);
    return contents;
}

} // namespace lc
