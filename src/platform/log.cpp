/*
 * Formats each message into an allocated string and passes it to the installed sink, which is
 * syslog until another is set.
 */
#include "platform/log.hpp"

#include "base/handle.hpp"

#include <atomic>
#include <cstdarg>

namespace lc {
namespace {

// The fixed format keeps a percent sign in the message from being read as a conversion.
void syslog_sink(int priority, const char *message) noexcept { syslog(priority, "%s", message); }

std::atomic<LogSink> current_sink{syslog_sink};

} // namespace

void log_message(int priority, const char *format, ...) {
    va_list args;
    va_start(args, format);
    String text(g_strdup_vprintf(format, args));
    va_end(args);
    current_sink.load()(priority, text.get());
}

// The exchange is atomic, but a thread that has already loaded the old sink may still call it
// afterwards.
LogSink set_log_sink(LogSink sink) { return current_sink.exchange(sink ? sink : syslog_sink); }

} // namespace lc
