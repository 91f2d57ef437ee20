#include "simulation/bus_daemon.hpp"

#include "base/handle.hpp"

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace lc {
namespace {

// The bus belongs to whoever started it: anyone on it may own any name and
// send and receive anything.
constexpr const char *config_template =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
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

std::string socket_in(const std::string &directory) { return directory + "/system_bus_socket"; }

// The daemon must not outlive a process that is killed outright.
void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

std::string read_line(const FileDescriptor &fd) {
    std::string line;
    char c;
    while (read(fd.get(), &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

std::string BusDaemon::address_in(const std::string &directory) { return "unix:path=" + socket_in(directory); }

std::optional<BusDaemon> BusDaemon::start(const std::string &directory, std::string *error) {
    const std::string config_path = directory + "/bus.conf";
    String config(g_strdup_printf(config_template, address_in(directory).c_str()));
    Error failure;
    if (!g_file_set_contents(config_path.c_str(), config.get(), -1, failure.out())) {
        *error = failure->message;
        return std::nullopt;
    }
    g_unlink(socket_in(directory).c_str()); // left by a daemon that was killed

    const std::string config_arg = "--config-file=" + config_path;
    const char *argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--nosyslog", "--print-address=1", nullptr};
    // Its complaints (as root it cannot raise its file limit) concern nobody.
    const auto flags =
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL);
    GPid pid = 0;
    int out = -1;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char **>(argv), nullptr, flags, end_with_parent, nullptr, &pid,
                                  nullptr, &out, nullptr, failure.out())) {
        *error = std::string("cannot start dbus-daemon: ") + failure->message;
        return std::nullopt;
    }
    // The daemon prints its address once it listens.
    BusDaemon daemon(pid, read_line(FileDescriptor(out)));
    if (daemon.address_.empty()) {
        *error = "dbus-daemon did not start";
        return std::nullopt;
    }
    return daemon;
}

BusDaemon::BusDaemon(BusDaemon &&other) noexcept
    : pid_(std::exchange(other.pid_, 0)), address_(std::move(other.address_)) {}

BusDaemon &BusDaemon::operator=(BusDaemon &&other) noexcept {
    if (this != &other) {
        stop();
        pid_ = std::exchange(other.pid_, 0);
        address_ = std::move(other.address_);
    }
    return *this;
}

BusDaemon::~BusDaemon() { stop(); }

void BusDaemon::stop() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // A daemon stopped by a test would never take the SIGTERM.
    kill(pid_, SIGCONT);
    int status = 0;
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
}

} // namespace lc
