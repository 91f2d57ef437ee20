#include "lens-correction-sim/private_namespace.hpp"

#include "common/reporting.hpp"
#include "lens-correction-sim/executed_command.hpp"
#include "tools_interface/handle.hpp"

#include <glib.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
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

// The ways in, the first the kernel allows taken. Root may lack the
// capability to mount (in a container); a user namespace of its own may
// still give it.
struct Entry {
    int flags;
    NamespaceKind kind;
    bool for_root_only;
};
constexpr Entry entries[] = {
    {CLONE_NEWNS | CLONE_NEWPID, NamespaceKind::mount, true},
    {CLONE_NEWNS, NamespaceKind::mount, true},
    {CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID, NamespaceKind::user_and_mount, false},
    {CLONE_NEWUSER | CLONE_NEWNS, NamespaceKind::user_and_mount, false},
};

// An emulator that refuses to make a process the child subreaper (qemu-user)
// does not run the first process of a PID namespace either: it crashes.
bool pid_namespace_runs() {
    if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
        return false;
    prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
    return true;
}

pid_t supervised = 0;

void pass_on(int signal) { kill(supervised, signal); }

// The outer process: passes the ending signals on to the namespace's first
// process and exits as it does.
[[noreturn]] void supervise(pid_t child) {
    supervised = child;
    struct sigaction action {};
    action.sa_handler = pass_on;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(passed_on_status(status));
}

// Forks; returns in the child, the namespace's first process, which dies
// with the outer one. A pipe whose other end only the outer process holds
// tells the child whether that one died before the child asked for it.
void become_first_process() {
    int alive[2];
    if (pipe2(alive, O_CLOEXEC) != 0)
        throw tools::Failure(std::string("cannot make a pipe: ") + g_strerror(errno));
    FileDescriptor outer_end(alive[1]);
    FileDescriptor inner_end(alive[0]);
    const pid_t child = fork();
    if (child < 0)
        throw tools::Failure(std::string("cannot fork: ") + g_strerror(errno));
    if (child > 0) {
        inner_end.reset();
        supervise(child);
    }
    outer_end.reset();
    pollfd outer{inner_end.get(), POLLIN, 0};
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || poll(&outer, 1, 0) != 0)
        _exit(tools::exit_failure);
    // The namespace's own processes, which the ending of what the command
    // left looks for there.
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        throw tools::Failure(std::string("cannot mount /proc for the PID namespace: ") + g_strerror(errno));
}

} // namespace

NamespaceKind enter_private_namespace() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    const Entry *entered = nullptr;
    int error = 0;
    const bool with_pids = pid_namespace_runs();
    for (const Entry &entry : entries) {
        if ((entry.for_root_only && uid != 0) || ((entry.flags & CLONE_NEWPID) && !with_pids))
            continue;
        if (unshare(entry.flags) == 0) {
            entered = &entry;
            break;
        }
        error = errno;
    }
    if (!entered)
        refused(error, uid == 0);
    if (entered->kind == NamespaceKind::user_and_mount)
        keep_own_ids(uid, gid);
    // Nothing mounted from here on may propagate to the machine.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        throw tools::Failure(std::string("cannot make the mounts private: ") + g_strerror(errno));
    if (entered->flags & CLONE_NEWPID)
        become_first_process();
    else
        tools::report("note: cannot create a PID namespace; what the command starts may outlive a simulator that "
                      "is killed outright");
    return entered->kind;
}

const char *describe(NamespaceKind kind) {
    return kind == NamespaceKind::mount ? "mount namespace" : "user and mount namespace";
}

} // namespace lc::sim
