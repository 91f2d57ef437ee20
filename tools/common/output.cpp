/*
 * Carries a command's result to a file or to standard output; finish() must follow the last write,
 * because the destructor closes the file without looking at errors.
 */
#include "common/output.hpp"

#include "common/interruption.hpp"
#include "common/reporting.hpp"

#include <cerrno>
#include <cstring>

namespace lc::tools {

Output::Output(const char *path) : path_(path ? path : "") {
    if (!path_.empty() && !(file_ = std::fopen(path_.c_str(), "wb")))
        throw Failure("cannot write " + path_ + ": " + std::strerror(errno));
}

Output::~Output() {
    if (file_)
        std::fclose(file_);
}

void Output::finish() {
    FILE *out = get();
    // Cleared so that the message below cannot quote an older, unrelated error; ferror() also
    // catches writes that failed before this flush.
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out)) {
        // Standard output says where the result went.
        if (file_)
            std::printf("wrote %s\n", path_.c_str());
        return;
    }
    if (errno == EPIPE || write_raised_sigpipe())
        throw BrokenPipe();
    throw Failure("cannot write " + (path_.empty() ? std::string("the output") : path_) +
                  (errno ? std::string(": ") + std::strerror(errno) : ""));
}

} // namespace lc::tools
