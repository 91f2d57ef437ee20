// The client handle and the one blocking call through which every service
// method goes.
#pragma once

#include "base/handle.hpp"
#include "lens_correction.h"

#include <mutex>

// Synchronous mode: `loop` and `context` are empty and calls block in
// g_dbus_connection_call_sync. Private-context mode: both are set; a call
// waits by iterating `context` alone, so nothing else of the caller's runs
// while it waits. The loop itself is never run: its presence selects the
// mode.
//
// Calls address the service by its well-known name on `connection`, so the
// bus routes each to the service's current owner and the handle tracks
// nothing that would need a main context. A call that finds `connection`
// closed takes the library's current system-bus connection instead.
struct LensCorrectionClient {
    lc::Handle<GMainLoop> loop;
    lc::Handle<GMainContext> context;
    std::mutex connection_lock;
    lc::Handle<GDBusConnection> connection; // guarded by connection_lock
};

namespace lc {

// Calls `method` on the service and blocks until its reply, an error or the
// timeout. `parameters` (a tuple, or nullptr for none) is consumed.
// `*error` must be empty; on return exactly one of the reply and `*error`
// is set.
Handle<GVariant> gdbus_call(LensCorrectionClient *client, const char *method, GVariant *parameters, GError **error);

} // namespace lc
