// A dbus-daemon of the simulator's own, for when no bus is given: it acts
// as the camera's system bus, listens on a socket in a private directory
// (so only this user can connect) and lets its clients own the camera's
// service names. It ends with the simulator.
#pragma once

#include "common/file_tree.hpp"
#include "support/bus_daemon.hpp"

#include <optional>
#include <string>

namespace lc::sim {

class PrivateBus {
  public:
    PrivateBus(); // throws tools::Failure
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    const std::string &address() const { return daemon_->address(); }

  private:
    // Declared before the daemon, so that it is removed after the daemon stopped.
    tools::TempDirectory directory_{"lens-correction-sim-bus-XXXXXX"};
    std::optional<BusDaemon> daemon_;
};

} // namespace lc::sim
