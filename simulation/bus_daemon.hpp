// A dbus-daemon of our own, acting as the system bus for the tests and the
// simulated camera. It listens on a socket in a directory of the caller's
// (so only those who can reach that directory can connect), lets its
// clients own any name, and ends with the process that started it.
// Not part of the library.
#pragma once

#include <glib.h>

#include <optional>
#include <string>

namespace lc {

class BusDaemon {
  public:
    // Starts a daemon listening in `directory`; the same directory gives the
    // same address again. Nothing, with `error` set, when it cannot start.
    static std::optional<BusDaemon> start(const std::string &directory, std::string *error);

    BusDaemon(BusDaemon &&other) noexcept;
    BusDaemon &operator=(BusDaemon &&other) noexcept;
    BusDaemon(const BusDaemon &) = delete;
    BusDaemon &operator=(const BusDaemon &) = delete;
    ~BusDaemon(); // stops the daemon

    const std::string &address() const { return address_; }
    GPid pid() const { return pid_; }

    // The address a daemon started in `directory` listens on.
    static std::string address_in(const std::string &directory);

  private:
    BusDaemon(GPid pid, std::string address) : pid_(pid), address_(std::move(address)) {}
    void stop();

    GPid pid_ = 0;
    std::string address_;
};

} // namespace lc
