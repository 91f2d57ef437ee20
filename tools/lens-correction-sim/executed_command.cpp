#include "lens-correction-sim/executed_command.hpp"

#include "base/handle.hpp"
#include "common/reporting.hpp"

#include <signal.h>
#include <sys/wait.h>

namespace lc::sim {

int passed_on_status(int wait_status) {
    if (WIFSIGNALED(wait_status))
        return 128 + WTERMSIG(wait_status);
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : tools::exit_failure;
}

ExecutedCommand::ExecutedCommand(const std::vector<std::string> &argv, const std::string &bus_address,
                                 std::function<void(int)> finished)
    : finished_(std::move(finished)) {
    std::vector<char *> arguments;
    for (const std::string &argument : argv)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);
    Handle<char *> environment(g_environ_setenv(g_get_environ(), "DBUS_SYSTEM_BUS_ADDRESS", bus_address.c_str(), TRUE));
    const auto flags =
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CHILD_INHERITS_STDIN);
    Error error;
    if (!g_spawn_async(nullptr, arguments.data(), environment.get(), flags, nullptr, nullptr, &pid_, error.out()))
        throw tools::Failure("cannot run '" + argv.front() + "': " + error->message);
    watch_ = g_child_watch_add(pid_, on_exit, this);
}

ExecutedCommand::~ExecutedCommand() {
    if (!running())
        return;
    g_source_remove(watch_);
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
}

void ExecutedCommand::send_signal(int signal) const {
    if (running())
        kill(pid_, signal);
}

void ExecutedCommand::on_exit(GPid pid, int wait_status, gpointer self) {
    auto *command = static_cast<ExecutedCommand *>(self);
    g_spawn_close_pid(pid);
    command->pid_ = 0;
    command->finished_(passed_on_status(wait_status));
}

} // namespace lc::sim
