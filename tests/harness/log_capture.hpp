// Captures every message of the library while alive.
#pragma once

#include "platform/log.hpp"

#include <syslog.h>

#include <string>
#include <vector>

namespace lc::test {

struct LogEntry {
    int priority;
    std::string text;
    bool operator==(const LogEntry &) const = default;
};

// One line per entry, "<priority> <text>", for failure messages.
std::string describe(const std::vector<LogEntry> &entries);

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogEntry> entries() const;
    // Number of messages with exactly this priority and text.
    int count(int priority, const std::string &text) const;
    bool contains(int priority, const std::string &text) const { return count(priority, text) > 0; }
    void clear();

  private:
    LogSink previous_;
};

// Writes messages to standard error: the sink of tests that capture none,
// so that nothing reaches the machine's syslog.
void log_to_stderr(int priority, const char *message) noexcept;

} // namespace lc::test
