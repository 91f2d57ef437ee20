#include "platform/file_replacement.hpp"

#include "base/handle.hpp"
#include "platform/log.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lc {
namespace {

constexpr std::size_t random_characters = 6; // what mkstemp puts for "XXXXXX"

// A leftover is removed only when no writer holds it: each writer keeps its
// temporary file locked until it has renamed it, and a killed writer's lock
// ends with the process. (Under the replacement lock no writer that takes it
// can be inside a replacement; the check covers any other.)
void remove_if_abandoned(const char *step, int directory, const char *name, const std::string &shown) {
    FileDescriptor fd(openat(directory, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    if (unlinkat(directory, name, 0) == 0)
        log_message(LOG_INFO, "%s: removed '%s', left by an interrupted write", step, shown.c_str());
    else
        log_message(LOG_WARNING, "%s: cannot remove '%s': %s", step, shown.c_str(), g_strerror(errno));
}

void remove_leftovers(const char *step, const std::string &directory, const std::string &file_name) {
    const Handle<DIR> dir(opendir(directory.c_str()));
    if (!dir.get())
        return;
    while (const dirent *entry = readdir(dir.get())) {
        if (is_temporary_of(entry->d_name, file_name))
            remove_if_abandoned(step, dirfd(dir.get()), entry->d_name, directory + "/" + entry->d_name);
    }
}

bool write_all(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t n = write(fd, contents.data(), contents.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        contents.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The replacement takes the owner, group and mode of the file it replaces,
// so that a write neither shows a private file to others nor takes a
// group's right to write away. Only a privileged writer can give a file
// away; anyone else gets a warning. A new file gets new_file_mode.
bool keep_owner_and_mode(const char *step, int fd, const std::string &path) {
    struct stat existing {};
    struct stat created {};
    if (stat(path.c_str(), &existing) != 0)
        return fchmod(fd, new_file_mode) == 0; // set, not asked for: the umask would take bits away
    if (fstat(fd, &created) == 0 && (existing.st_uid != created.st_uid || existing.st_gid != created.st_gid) &&
        fchown(fd, existing.st_uid, existing.st_gid) != 0)
        log_message(LOG_WARNING, "%s: cannot keep the owner %u:%u of '%s': %s", step,
                    static_cast<unsigned>(existing.st_uid), static_cast<unsigned>(existing.st_gid), path.c_str(),
                    g_strerror(errno));
    // After the owner: a change of owner clears the set-user and set-group bits.
    return fchmod(fd, existing.st_mode & 07777) == 0;
}

// The temporary file of one replacement, removed unless it was renamed.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::string name_template) : name_(std::move(name_template)) {
        fd_.reset(g_mkstemp_full(name_.data(), O_WRONLY | O_CLOEXEC, 0600));
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile() {
        if (fd_ && !renamed_)
            unlink(name_.c_str());
    }
    int fd() const noexcept { return fd_.get(); }
    const char *name() const noexcept { return name_.c_str(); }
    bool rename_to(const char *path) noexcept { return renamed_ = rename(name_.c_str(), path) == 0; }

  private:
    std::string name_;
    FileDescriptor fd_; // closed after the unlink
    bool renamed_ = false;
};

// What failed, or nullptr: the contents written, owner, mode and data on disk.
const char *fill(const char *step, const TemporaryFile &file, const std::string &path, std::string_view contents) {
    if (flock(file.fd(), LOCK_EX | LOCK_NB) != 0)
        return "lock";
    if (!write_all(file.fd(), contents))
        return "write";
    if (!keep_owner_and_mode(step, file.fd(), path))
        return "set the mode of";
    if (fsync(file.fd()) != 0)
        return "write";
    return nullptr;
}

} // namespace

bool is_temporary_of(std::string_view name, std::string_view file_name) {
    if (name.size() != 1 + file_name.size() + temporary_infix.size() + random_characters || name[0] != '.')
        return false;
    name.remove_prefix(1);
    if (name.substr(0, file_name.size()) != file_name ||
        name.substr(file_name.size(), temporary_infix.size()) != temporary_infix)
        return false;
    for (const char c : name.substr(name.size() - random_characters))
        if (!g_ascii_isalnum(c))
            return false;
    return true;
}

std::optional<ReplacementLock> ReplacementLock::acquire(const char *step, const std::string &path) {
    String directory(g_path_get_dirname(path.c_str()));
    FileDescriptor fd(open(directory.get(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        log_message(LOG_ERR, "%s: cannot lock '%s' for writing: %s", step, directory.get(), g_strerror(errno));
        return std::nullopt;
    }
    // Polled: flock has no timeout, and a writer must not hang behind a
    // stopped one.
    const gint64 deadline = g_get_monotonic_time() + gint64{replacement_lock_wait_ms} * 1000;
    gulong pause_us = 500;
    while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || g_get_monotonic_time() >= deadline) {
            log_message(LOG_ERR, "%s: cannot lock '%s' for writing: %s", step, directory.get(),
                        errno == EWOULDBLOCK ? "another writer holds it" : g_strerror(errno));
            return std::nullopt;
        }
        g_usleep(pause_us);
        pause_us = std::min<gulong>(pause_us * 2, 50000);
    }
    return ReplacementLock(std::move(fd));
}

bool replace_file_contents(const char *step, const std::string &path, std::string_view contents,
                           const ReplacementLock &) {
    String directory(g_path_get_dirname(path.c_str()));
    String file_name(g_path_get_basename(path.c_str()));
    remove_leftovers(step, directory.get(), file_name.get());

    TemporaryFile temporary(std::string(directory.get()) + "/." + file_name.get() + std::string(temporary_infix) +
                            std::string(random_characters, 'X'));
    if (temporary.fd() < 0) {
        log_message(LOG_ERR, "%s: cannot create a temporary file next to '%s': %s", step, path.c_str(),
                    g_strerror(errno));
        return false;
    }
    if (const char *failed = fill(step, temporary, path, contents)) {
        log_message(LOG_ERR, "%s: cannot %s '%s': %s", step, failed, temporary.name(), g_strerror(errno));
        return false;
    }
    // Renamed while still locked, so that no cleaner takes it for a leftover.
    if (!temporary.rename_to(path.c_str())) {
        log_message(LOG_ERR, "%s: cannot rename '%s' to '%s': %s", step, temporary.name(), path.c_str(),
                    g_strerror(errno));
        return false;
    }
    return true;
}

bool rewrite_file(const char *step, const std::string &path, std::size_t limit, const FileEdit &edit) {
    const std::optional<ReplacementLock> lock = ReplacementLock::acquire(step, path);
    if (!lock)
        return false;
    struct stat info {};
    std::optional<FileContents> current;
    if (lstat(path.c_str(), &info) == 0 || errno != ENOENT)
        current = read_regular_file(path, path.c_str(), limit, BeyondLimit::refuse);
    const std::optional<std::string> contents = edit(current ? &*current : nullptr);
    return !contents || replace_file_contents(step, path, *contents, *lock);
}

} // namespace lc
