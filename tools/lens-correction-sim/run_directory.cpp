#include "lens-correction-sim/run_directory.hpp"

#include "common/reporting.hpp"
#include "simulation/file_tree.hpp"

#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lc::sim {
namespace {

constexpr const char *new_lock_name = ".lens-correction-sim.lock-new";

// The directory's lock file, locked; or an empty descriptor when it is
// missing, not a regular file of this user's, or locked by a live
// simulator.
FileDescriptor lock_of_ended_run(const std::string &directory) {
    const std::string lock = directory + "/" + run_lock_name;
    FileDescriptor fd(open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!fd || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return FileDescriptor();
    return fd;
}

} // namespace

// The lock is taken on a file of another name and renamed into place, so
// that a starting simulator never finds a lock file that is not locked yet.
RunDirectory::RunDirectory(const char *name_template) : directory_(name_template) {
    const std::string fresh = path() + "/" + new_lock_name;
    lock_.reset(open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!lock_ || flock(lock_.get(), LOCK_EX) != 0 || g_rename(fresh.c_str(), (path() + "/" + run_lock_name).c_str()))
        throw tools::Failure("cannot lock " + fresh + ": " + g_strerror(errno));
}

void remove_left_run_directories() {
    const std::string tmp = g_get_tmp_dir();
    const Handle<GDir> dir(g_dir_open(tmp.c_str(), 0, nullptr));
    while (const char *name = dir ? g_dir_read_name(dir.get()) : nullptr) {
        if (!g_str_has_prefix(name, run_directory_prefix))
            continue;
        const std::string path = tmp + "/" + name;
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid())
            continue;
        // Held until the tree is gone: a simulator that finds it meanwhile
        // leaves it to this one.
        if (const FileDescriptor lock = lock_of_ended_run(path))
            remove_tree(path);
    }
}

} // namespace lc::sim
