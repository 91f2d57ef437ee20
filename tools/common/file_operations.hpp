// Temporary directories and whole trees, for the simulator, which serves a
// copy of the sample camera and stages the views it mounts.
#pragma once

#include <string>

namespace lc::tools {

// A new private directory under the system's temporary directory, removed
// with everything in it when the object goes.
class TempDirectory {
  public:
    explicit TempDirectory(const char *name_template = "lens-correction-XXXXXX");
    ~TempDirectory();
    TempDirectory(const TempDirectory &) = delete;
    TempDirectory &operator=(const TempDirectory &) = delete;

    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// Copies a file or a directory tree. Symbolic links are followed, so the
// copy holds regular files only and a write into it never reaches outside.
// Throws Failure.
void copy_tree(const std::string &source, const std::string &destination);

bool is_directory(const std::string &path);

} // namespace lc::tools
