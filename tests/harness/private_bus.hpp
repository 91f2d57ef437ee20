// A dbus-daemon of the test binary's own, on a private socket, that the
// library sees as the system bus (DBUS_SYSTEM_BUS_ADDRESS). It can be
// stopped and started again at the same address.
#pragma once

#include "simulation/bus_daemon.hpp"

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

} // namespace lc::test
