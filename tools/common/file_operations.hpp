// Temporary directories and the few file operations the tools need on a
// camera root.
#pragma once

#include <string>

namespace lc::tools {

// A new private directory under the system's temporary directory, removed
// with everything in it when the object goes, or by a signal that ends the
// process (see interruption.hpp).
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

// Removes a file or a directory tree; symbolic links are removed, not followed.
void remove_tree(const std::string &path);

// Creates a directory and its parents. Throws Failure.
void make_directories(const std::string &path);
// Writes a file, creating its directories. Throws Failure.
void write_file(const std::string &path, const std::string &contents);
// Reads a whole file; throws Failure naming the file.
std::string read_file(const std::string &path);

bool is_directory(const std::string &path);
bool exists(const std::string &path);

} // namespace lc::tools
