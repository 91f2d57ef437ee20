#include "lens-correction-sim/executed_command.hpp"

#include "common/reporting.hpp"
#include "tools_interface/handle.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lc::sim {
namespace {

// How long what the command left may take to end on SIGTERM before it
// gets SIGKILL.
constexpr gint64 termination_grace_us = 5 * G_USEC_PER_SEC;

// The group the child leads, made before the exec so that nothing it
// starts can escape into ours; and the child ends with the simulator, for
// where there is no PID namespace to end it.
void lead_own_group(gpointer) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// This process's children now, from /proc.
std::vector<int> children_of_this_process() {
    std::vector<int> children;
    const pid_t self = getpid();
    const Handle<GDir> proc(g_dir_open("/proc", 0, nullptr));
    if (!proc)
        return children;
    while (const char *name = g_dir_read_name(proc.get())) {
        guint64 pid = 0;
        if (!g_ascii_string_to_unsigned(name, 10, 1, G_MAXINT, &pid, nullptr))
            continue;
        String text;
        const std::string path = std::string("/proc/") + name + "/stat";
        if (!g_file_get_contents(path.c_str(), text.out(), nullptr, nullptr))
            continue; // gone meanwhile
        // "PID (COMM) STATE PPID ...": COMM may hold anything, ')' included.
        const char *after_name = std::strrchr(text.get(), ')');
        char state = 0;
        int parent = 0;
        if (after_name && std::sscanf(after_name + 1, " %c %d", &state, &parent) == 2 && parent == self)
            children.push_back(static_cast<int>(pid));
    }
    return children;
}

bool group_exists(GPid group) { return kill(-group, 0) == 0 || errno != ESRCH; }

} // namespace

int passed_on_status(int wait_status) {
    if (WIFSIGNALED(wait_status))
        return 128 + WTERMSIG(wait_status);
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : tools::exit_failure;
}

ExecutedCommand::ExecutedCommand(const std::vector<std::string> &argv, const std::string &bus_address,
                                 std::function<void(int)> finished)
    : finished_(std::move(finished)) {
    // What the command orphans (a daemon's double fork) becomes ours, not
    // init's, so that it can be ended and reaped. Where the kernel (or an
    // emulator) does not offer it, the command's process group is still
    // ended.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
        tools::report("note: %s; what the command starts in a session of its own may outlive it",
                      (std::string(no_subreaper) + ": " + g_strerror(errno)).c_str());
    own_children_ = children_of_this_process();
    std::vector<char *> arguments;
    for (const std::string &argument : argv)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);
    Handle<char *> environment(g_environ_setenv(g_get_environ(), "DBUS_SYSTEM_BUS_ADDRESS", bus_address.c_str(), TRUE));
    const auto flags =
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CHILD_INHERITS_STDIN);
    Error error;
    if (!g_spawn_async(nullptr, arguments.data(), environment.get(), flags, lead_own_group, nullptr, &pid_,
                       error.out()))
        throw tools::Failure("cannot run '" + argv.front() + "': " + error->message);
    // Also from here: a signal sent before the child got to it still
    // reaches the group.
    setpgid(pid_, pid_);
    group_ = pid_;
    watch_ = g_child_watch_add(pid_, on_exit, this);
}

ExecutedCommand::~ExecutedCommand() {
    if (!running())
        return;
    g_source_remove(watch_);
    // SIGTERM, and SIGKILL when it is ignored for too long.
    for (const int signal : {SIGTERM, SIGKILL}) {
        kill(-group_, signal);
        const gint64 deadline = g_get_monotonic_time() + termination_grace_us;
        while (waitpid(pid_, nullptr, WNOHANG) == 0 && g_get_monotonic_time() < deadline)
            g_usleep(10 * 1000);
        if (kill(pid_, 0) != 0 && errno == ESRCH)
            break;
    }
    g_spawn_close_pid(pid_);
    end_what_it_left();
}

void ExecutedCommand::send_signal(int signal) const {
    if (running())
        kill(-group_, signal);
}

void ExecutedCommand::end_what_it_left() const {
    const auto left = [this] {
        std::vector<int> children = children_of_this_process();
        std::erase_if(children, [this](int child) {
            return std::find(own_children_.begin(), own_children_.end(), child) != own_children_.end();
        });
        return children;
    };
    for (const int signal : {SIGTERM, SIGKILL}) {
        const gint64 deadline = g_get_monotonic_time() + termination_grace_us;
        std::vector<int> signalled;
        kill(-group_, signal);
        while (true) {
            const std::vector<int> children = left();
            for (const int child : children) {
                if (std::find(signalled.begin(), signalled.end(), child) == signalled.end()) {
                    kill(child, signal);
                    signalled.push_back(child);
                }
                waitpid(child, nullptr, WNOHANG);
            }
            if (children.empty() && !group_exists(group_))
                return;
            if (g_get_monotonic_time() > deadline)
                break;
            g_usleep(10 * 1000);
        }
    }
}

void ExecutedCommand::on_exit(GPid pid, int wait_status, gpointer self) {
    auto *command = static_cast<ExecutedCommand *>(self);
    g_spawn_close_pid(pid);
    command->pid_ = 0;
    command->end_what_it_left();
    command->finished_(passed_on_status(wait_status));
}

} // namespace lc::sim
