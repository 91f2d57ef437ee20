#include "harness/private_bus.hpp"

#include "support/glib_handle.hpp"

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace lc::test {
namespace {

// Anyone may own any name and send anything: the bus belongs to the test.
constexpr const char *config_template = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)";

std::string read_line(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

PrivateBus &PrivateBus::instance() {
    static PrivateBus bus;
    return bus;
}

void PrivateBus::start() {
    if (running())
        return;
    if (directory_.empty()) {
        String dir(g_dir_make_tmp("lens-correction-bus-XXXXXX", nullptr));
        if (!dir)
            throw std::runtime_error("cannot create the bus directory");
        directory_ = dir.get();
        address_ = "unix:path=" + directory_ + "/system_bus_socket";
        String config(g_strdup_printf(config_template, address_.c_str()));
        const std::string config_path = directory_ + "/bus.conf";
        g_file_set_contents(config_path.c_str(), config.get(), -1, nullptr);
        g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), TRUE);
    }
    g_unlink((directory_ + "/system_bus_socket").c_str());
    const std::string config_arg = "--config-file=" + directory_ + "/bus.conf";
    const char *argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--nosyslog", "--print-address=1", nullptr};
    int out = -1;
    Error error;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char **>(argv), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                  nullptr, &pid_, nullptr, &out, nullptr, error.out()))
        throw std::runtime_error(std::string("cannot start dbus-daemon: ") + error->message);
    // The daemon prints its address once it listens.
    const std::string printed = read_line(out);
    close(out);
    if (printed.empty())
        throw std::runtime_error("dbus-daemon did not start");
}

PrivateBus::~PrivateBus() {
    stop();
    if (directory_.empty())
        return;
    g_unlink((directory_ + "/system_bus_socket").c_str());
    g_unlink((directory_ + "/bus.conf").c_str());
    g_rmdir(directory_.c_str());
}

void PrivateBus::stop() {
    if (!running())
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
}

} // namespace lc::test
