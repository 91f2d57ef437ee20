// A system-log socket of the simulator's own. Shown at /dev/log in the
// private namespace of --exec, it receives what the command sends to
// syslog(3), the library's messages among it, and prints each message on
// the simulator's standard error as "TAG: error: MESSAGE" (TAG being the
// sender's syslog identity, normally its program name).
#pragma once

#include "tools_interface/handle.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace lc::sim {

struct SyslogMessage {
    int priority = 0;   // LOG_ERR ... LOG_DEBUG
    std::string origin; // the sender's tag, e.g. "example" or "example[42]"
    std::string text;
};

// One datagram as syslog(3) sends it: "<PRI>TIMESTAMP TAG: MESSAGE".
std::optional<SyslogMessage> parse_syslog_datagram(std::string_view datagram);

class SyslogRelay {
  public:
    // Listens on `socket_path`, a datagram socket in a directory of the
    // caller's; relays from the thread-default main context. Throws
    // tools::Failure.
    explicit SyslogRelay(std::string socket_path);
    ~SyslogRelay();
    SyslogRelay(const SyslogRelay &) = delete;
    SyslogRelay &operator=(const SyslogRelay &) = delete;

    const std::string &path() const { return path_; }
    // Prints whatever has arrived and not been printed yet.
    void drain();

  private:
    std::string path_;
    FileDescriptor fd_;
    unsigned source_ = 0;
};

} // namespace lc::sim
