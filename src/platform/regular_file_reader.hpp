// Reads the files the library is given (the configuration, the
// product-information and the sensor-analysis files) without trusting what
// sits at their paths: opening never blocks (a FIFO or a device there cannot
// hang the caller), only regular files are read, and never more than a
// stated number of bytes.
#pragma once

#include <cstddef>
#include <string>

namespace lc {

enum class FileProblem { none, cannot_open, not_regular, too_large, cannot_read };

struct FileContents {
    FileProblem problem = FileProblem::none;
    std::string text;   // the bytes read, when there is no problem
    std::string reason; // otherwise what went wrong, naming the file, for a log line
};

enum class BeyondLimit {
    refuse, // a longer file is too large: nothing is read
    ignore, // only the first `limit` bytes are wanted
};

// The file at `path`, named `shown_path` in the reason of a failure.
FileContents read_regular_file(const std::string &path, const char *shown_path, std::size_t limit, BeyondLimit beyond);

} // namespace lc
