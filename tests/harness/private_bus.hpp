// A dbus-daemon of the test binary's own, on a private socket, that the
// library sees as the system bus (DBUS_SYSTEM_BUS_ADDRESS). It can be
// stopped and started again at the same address.
#pragma once

#include "simulation/bus_daemon.hpp"

#include <gio/gio.h>

#include <optional>
#include <string>

namespace lc::test {

class PrivateBus {
  public:
    // The one bus of this process; started by the test main.
    static PrivateBus &instance();

    void start();
    void stop();
    // Stops the daemon's process (SIGSTOP) and lets it go on (SIGCONT): it
    // keeps its connections and accepts new ones, but answers nothing.
    void pause();
    void resume();
    bool running() const { return daemon_.has_value(); }
    const std::string &address() const { return address_; }

    ~PrivateBus();

  private:
    PrivateBus() = default;
    std::string directory_;
    std::string address_;
    std::optional<BusDaemon> daemon_;
};

// Makes a call to the bus daemon on `connection` and waits for its reply.
// The daemon handles a connection's messages in order, so on return it has
// routed every signal sent and applied every match rule added or removed
// on that connection before. False when the daemon did not answer.
bool round_trip(GDBusConnection *connection);

} // namespace lc::test
