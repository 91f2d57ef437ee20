#include "lens-correction-sim/private_namespace.hpp"

#include "base/handle.hpp"
#include "common/reporting.hpp"

#include <glib.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace lc::sim {
namespace {

void write_process_file(const char *path, const std::string &text) {
    const FileDescriptor fd(open(path, O_WRONLY | O_CLOEXEC));
    const ssize_t written = fd ? write(fd.get(), text.data(), text.size()) : -1;
    const int error = errno;
    if (written != static_cast<ssize_t>(text.size()))
        throw tools::Failure(std::string("cannot write ") + path + ": " + g_strerror(error));
}

// The one id the kernel lets an unprivileged process map: its own.
std::string identity_map(unsigned id) { return std::to_string(id) + " " + std::to_string(id) + " 1\n"; }

void keep_own_ids(uid_t uid, gid_t gid) {
    write_process_file("/proc/self/setgroups", "deny");
    write_process_file("/proc/self/uid_map", identity_map(uid));
    write_process_file("/proc/self/gid_map", identity_map(gid));
}

[[noreturn]] void refused(int error, bool root) {
    std::string message = std::string("cannot create a private mount namespace: ") + g_strerror(error);
    if (!root)
        message += " (the kernel does not let this user create user namespaces; see user.max_user_namespaces,"
                   " or run as root)";
    throw tools::Failure(message);
}

} // namespace

NamespaceKind enter_private_namespace() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    NamespaceKind kind = NamespaceKind::mount;
    // Root may lack the capability to mount (in a container); a user
    // namespace of its own may still give it.
    if (uid != 0 || unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            refused(errno, uid == 0);
        keep_own_ids(uid, gid);
        kind = NamespaceKind::user_and_mount;
    }
    // Nothing mounted from here on may propagate to the machine.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        throw tools::Failure(std::string("cannot make the mounts private: ") + g_strerror(errno));
    return kind;
}

const char *describe(NamespaceKind kind) {
    return kind == NamespaceKind::mount ? "mount namespace" : "user and mount namespace";
}

} // namespace lc::sim
