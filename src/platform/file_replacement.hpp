// Replaces a file's contents completely or not at all, one writer at a time:
// every writer holds the replacement lock of the file from reading it to
// renaming the new contents over it, so that each one edits what the one
// before it wrote. The new contents go to a temporary file next to it, which
// is renamed over it; the file keeps its mode, owner and group (a new file
// gets mode 0644). Temporary files that killed writers of the same file left
// behind are removed, so that a writer killed again and again cannot fill the
// disk; nothing else is.
#pragma once

#include "base/handle.hpp"
#include "platform/regular_file_reader.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lc {

inline constexpr unsigned new_file_mode = 0644;

// How long a writer waits for another one to finish, in milliseconds. A
// replacement takes milliseconds; only a stopped or hung writer holds the
// lock longer.
inline constexpr int replacement_lock_wait_ms = 5000;

// The temporary files of "<name>": ".<name>" followed by this and six
// letters or digits.
inline constexpr std::string_view temporary_infix = ".lc-write-";

// Whether `name` is one of the temporary files of `file_name` (both without
// a directory).
bool is_temporary_of(std::string_view name, std::string_view file_name);

// The lock that every writer of a file holds while it replaces it: an flock
// on the directory that holds the file. The file itself would not do: a
// replacement renames a new file over it, so that a writer waiting on the
// old one would get a lock on a file nobody reads any more. The directory
// stays, nothing has to be created or removed for the lock, and the system
// ends the lock of a writer that dies, however it dies.
class ReplacementLock {
  public:
    // Waits for the lock at most replacement_lock_wait_ms; nothing, with the
    // problem logged as "<step>: ...", when it cannot be had.
    static std::optional<ReplacementLock> acquire(const char *step, const std::string &path);

  private:
    explicit ReplacementLock(FileDescriptor directory) : directory_(std::move(directory)) {}
    FileDescriptor directory_;
};

// False when the file could not be replaced and stays as it was. Every
// problem is logged as "<step>: <what happened>"; one that does not stop the
// replacement (an owner that cannot be kept) at warning priority.
bool replace_file_contents(const char *step, const std::string &path, std::string_view contents,
                           const ReplacementLock &held);

// What to write given the file as read (nullptr when there is no file; its
// problem when it is no regular file of the limit's size or cannot be
// read), or nothing to leave the file as it is.
using FileEdit = std::function<std::optional<std::string>(const FileContents *current)>;

// Under the file's replacement lock: reads the file (by the rules of
// read_regular_file, at most `limit` bytes), asks `edit` what to make of it
// and replaces it with that. False when the lock or the replacement failed
// (logged as "<step>: ..."); the file then stays as it was.
bool rewrite_file(const char *step, const std::string &path, std::size_t limit, const FileEdit &edit);

} // namespace lc
