// Why the calling thread's last client call failed. The exported methods
// turn a failure into a return code, as their callers expect; the error
// itself is kept here, per thread, for the exported accessors
// (lens_correction_client_last_error and its name and message), for the
// line each failure logs, and for a tool that tells its user whether the
// service refused a call or did not answer.
#pragma once

#include <gio/gio.h>

namespace lc {

// Kept by gdbus_call: a copy of its error, or nothing after a success.
// `reached_bus` is false when no connection to the system bus could be had
// for the call.
void record_call_error(const GError *error, bool reached_bus = true);

// A failure of the client's own, which made no call or could not use the
// reply: `code` of G_DBUS_ERROR, with the message.
void record_client_error(GDBusError code, const char *format, ...) G_GNUC_PRINTF(2, 3);

// The error of the calling thread's last call, valid until its next call;
// null when that call succeeded or none was made.
const GError *last_call_error() noexcept;

// The same as the exported accessors give it, null as above: the D-Bus
// error name, the message without it, and "name: message".
const char *last_call_error_name() noexcept;
const char *last_call_error_message() noexcept;
const char *last_call_error_line() noexcept;

} // namespace lc
