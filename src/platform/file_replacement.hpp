// Replaces a file's contents completely or not at all: the new contents go
// to a temporary file next to it, which is renamed over it. The file gets
// mode 0644, and keeps its owner and group when it existed. Temporary files
// that interrupted replacements of the same file left behind are removed
// first, so that a writer killed again and again cannot fill the disk.
#pragma once

#include <string>
#include <string_view>

namespace lc {

inline constexpr unsigned replaced_file_mode = 0644;

// The pattern of the temporary files: the file's name, this, six characters.
inline constexpr std::string_view temporary_infix = ".tmp-";

// Whether `name` is one of the temporary files of `file_name` (both without
// a directory).
bool is_temporary_of(std::string_view name, std::string_view file_name);

// False when the file could not be replaced and stays as it was. Every
// problem is logged as "<step>: <what happened>"; one that does not stop the
// replacement (an owner that cannot be kept) at warning priority.
bool replace_file_contents(const char *step, const std::string &path, std::string_view contents);

} // namespace lc
