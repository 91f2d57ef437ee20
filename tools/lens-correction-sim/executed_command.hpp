// The program that --exec runs against the simulated camera, the way
// dbus-run-session runs one against a session bus: started once the
// camera serves, with the camera's bus as its system bus, and waited for.
#pragma once

#include <glib.h>

#include <functional>
#include <string>
#include <vector>

namespace lc::sim {

// The exit status when the command cannot be started, as a shell gives it.
inline constexpr int exit_cannot_run = 127;

// What the simulator exits with for a command's wait status: its exit
// status, or 128 + N when signal N ended it.
int passed_on_status(int wait_status);

class ExecutedCommand {
  public:
    // Starts argv[0], searched in PATH, with standard input, output and
    // error shared and DBUS_SYSTEM_BUS_ADDRESS set to `bus_address`.
    // `finished` runs in the thread-default main context with the status
    // to pass on. Throws tools::Failure.
    ExecutedCommand(const std::vector<std::string> &argv, const std::string &bus_address,
                    std::function<void(int status)> finished);
    // A command still running is terminated and waited for.
    ~ExecutedCommand();
    ExecutedCommand(const ExecutedCommand &) = delete;
    ExecutedCommand &operator=(const ExecutedCommand &) = delete;

    bool running() const { return pid_ != 0; }
    void send_signal(int signal) const;

  private:
    static void on_exit(GPid pid, int wait_status, gpointer self);

    GPid pid_ = 0;
    unsigned watch_ = 0;
    std::function<void(int)> finished_;
};

} // namespace lc::sim
