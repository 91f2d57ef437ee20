// Why the calling thread's last method call failed. The exported methods
// turn a failure into a return code, as their callers expect; a tool that
// tells its user whether the service refused a call or did not answer
// reads the error here.
#pragma once

#include <glib.h>

namespace lc {

// Kept by gdbus_call: a copy of its error, or nothing after a success.
void record_call_error(const GError *error);

// The error of the calling thread's last call through gdbus_call, valid
// until its next call; null when that call succeeded or none was made.
const GError *last_call_error() noexcept;

} // namespace lc
