// A socket in front of the private bus that passes the first connections
// made to it through to the daemon and holds every later one, unanswered:
// a bus that stalls a client's next connection while its first one works.
// A held connection is closed after `hold_ms`, so that a client that waits
// for it without a bound of its own comes back all the same (and the test
// can say how long it was held).
#pragma once

#include "base/handle.hpp"

#include <atomic>
#include <string>
#include <thread>

namespace lc::test {

class StallingProxy {
  public:
    StallingProxy(const std::string &bus_address, int passed_connections, int hold_ms);
    ~StallingProxy();
    StallingProxy(const StallingProxy &) = delete;
    StallingProxy &operator=(const StallingProxy &) = delete;

    const std::string &address() const { return address_; }
    // Connections held so far.
    int held() const { return held_.load(); }

  private:
    void forward();

    std::string directory_;
    std::string address_;
    std::string bus_path_;
    int passed_left_;
    int hold_ms_;
    FileDescriptor listener_;
    FileDescriptor wake_read_;
    FileDescriptor wake_write_;
    std::atomic<int> held_{0};
    std::thread thread_;
};

} // namespace lc::test
