// One sink for every message of the library. The shipped sink is syslog(3)
// with the process's default facility; tests install a capturing one.
#pragma once

#include <glib.h>
#include <syslog.h>

namespace lc {

// A sink never throws: the library logs from functions that cannot fail.
using LogSink = void (*)(int priority, const char *message) noexcept;

// Formats and hands the message to the current sink.
void log_message(int priority, const char *format, ...) G_GNUC_PRINTF(2, 3);

// Replaces the sink; nullptr restores syslog. Returns the previous sink.
LogSink set_log_sink(LogSink sink);

} // namespace lc
