#include "lens-correction-sim/private_bus.hpp"

#include "common/command_errors.hpp"
#include "support/glib_handle.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lc::sim {
namespace {

constexpr const char *config_template = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// Its complaints (as root it cannot raise its file limit) are no concern
// of the simulator's user; a daemon that does not start prints no address.
// The daemon must not outlive a simulator that is killed outright.
void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

std::string read_line(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

PrivateBus::PrivateBus() {
    const std::string socket = directory_.path() + "/system_bus_socket";
    const std::string config_path = directory_.path() + "/bus.conf";
    String listen(g_strdup_printf("unix:path=%s", socket.c_str()));
    String config(g_strdup_printf(config_template, listen.get()));
    tools::write_file(config_path, config.get());

    const std::string config_arg = "--config-file=" + config_path;
    const char *argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--nosyslog", "--print-address=1", nullptr};
    int out = -1;
    Error error;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char **>(argv), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                           G_SPAWN_STDERR_TO_DEV_NULL),
                                  end_with_parent, nullptr, &pid_, nullptr, &out, nullptr, error.out()))
        throw tools::Failure(std::string("cannot start dbus-daemon: ") + error->message);
    // The daemon prints its address once it listens.
    address_ = read_line(out);
    close(out);
    if (address_.empty())
        throw tools::Failure("dbus-daemon did not start");
}

PrivateBus::~PrivateBus() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
}

} // namespace lc::sim
