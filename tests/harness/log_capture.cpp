/*
 * Keeps the library's log messages in one process-wide list while a LogCapture has its sink
 * installed. Construction swaps capture() in and remembers the sink it displaced; destruction puts
 * that one back. The list is shared, so a mutex guards it, and captures that overlap would fill
 * and clear the same entries.
 */
#include "harness/log_capture.hpp"

#include "platform/log.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>

namespace lc::test {
namespace {

std::mutex captured_lock;
std::vector<LogEntry> captured;

// A message that cannot be kept, in a test that makes allocations fail, is
// lost: the library's sink must not throw.
void capture(int priority, const char *message) noexcept {
    std::lock_guard guard(captured_lock);
    try {
        captured.push_back({priority, message});
    } catch (const std::bad_alloc &) {
    }
}

} // namespace

std::string describe(const std::vector<LogEntry> &entries) {
    std::string text;
    for (const auto &entry : entries)
        text += std::to_string(entry.priority) + " " + entry.text + "\n";
    return text;
}

void log_to_stderr(int priority, const char *message) noexcept {
    std::fprintf(stderr, "log %d: %s\n", priority, message);
}

LogCapture::LogCapture() : previous_(set_log_sink(capture)) { clear(); }

// Restores whatever was installed at construction, so nested captures must end in reverse order;
// the list itself is left until the next capture clears it.
LogCapture::~LogCapture() { set_log_sink(previous_); }

std::vector<LogEntry> LogCapture::entries() const {
    std::lock_guard guard(captured_lock);
    return captured;
}

int LogCapture::count(int priority, const std::string &text) const {
    std::lock_guard guard(captured_lock);
    return static_cast<int>(std::count(captured.begin(), captured.end(), LogEntry{priority, text}));
}

void LogCapture::clear() {
    std::lock_guard guard(captured_lock);
    captured.clear();
}

} // namespace lc::test
