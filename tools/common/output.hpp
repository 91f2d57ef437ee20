// Where a command writes its result: standard output, or the file that
// --output names. Every command's result goes through one, so that a write
// that did not get through is reported, not lost.
#pragma once

#include <cstdio>
#include <string>

namespace lc::tools {

class Output {
  public:
    // Standard output when `path` is null; throws Failure when the file
    // cannot be opened.
    explicit Output(const char *path = nullptr);
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    FILE *get() const { return file_ ? file_ : stdout; }

    // Throws Failure when not all of it was written, and BrokenPipe when
    // its reader has gone (`lens-correction table | head`). A file's
    // result is announced on standard output as "wrote PATH".
    void finish();

  private:
    std::string path_;
    FILE *file_ = nullptr;
};

} // namespace lc::tools
