// The program that --exec runs against the simulated camera, the way
// dbus-run-session runs one against a session bus: started once the
// camera serves, with the camera's bus as its system bus, and waited for.
// It runs in a process group of its own, and the simulator adopts what it
// leaves running (a child subreaper, where the kernel offers it): when the
// program ends, or the simulator stops, its group and every process it left
// behind, daemons included, are ended (SIGTERM, SIGKILL after a few
// seconds) and reaped.
#pragma once

#include <glib.h>

#include <functional>
#include <string>
#include <vector>

namespace lc::sim {

// Said on standard error when processes the command leaves cannot be
// adopted.
inline constexpr const char *no_subreaper = "cannot become the child subreaper";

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
    // A command still running is ended and waited for, with what it started.
    ~ExecutedCommand();
    ExecutedCommand(const ExecutedCommand &) = delete;
    ExecutedCommand &operator=(const ExecutedCommand &) = delete;

    bool running() const { return pid_ != 0; }
    // To the command's process group.
    void send_signal(int signal) const;

  private:
    static void on_exit(GPid pid, int wait_status, gpointer self);
    // Ends and reaps the command's group and the processes it left to us.
    void end_what_it_left() const;

    GPid pid_ = 0;
    GPid group_ = 0;
    // The simulator's own children when the command started (its bus
    // daemon): not the command's to end.
    std::vector<int> own_children_;
    unsigned watch_ = 0;
    std::function<void(int)> finished_;
};

} // namespace lc::sim
