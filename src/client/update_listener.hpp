// The process-wide listener that delivers "LensCorrectionUpdated" to the
// registered callbacks through a signal proxy of its own, and re-creates
// that proxy after the bus connection is lost or a creation fails, retrying
// with a growing delay for as long as registrations remain.
//
// Lock order: callbacks_lock before proxy_lock wherever both are held.
// Callbacks run with callbacks_lock held, so a callback must not register
// or end a registration.
#pragma once

#include "base/handle.hpp"
#include "lens_correction.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace lc {

enum class ProxyState { none = 0, creating = 1, ready = 2 };

struct UpdateListener {
    // Guarded by proxy_lock.
    ProxyState proxy_state = ProxyState::none;
    gulong closed_handler_id = 0; // "closed" on the signal proxy's connection
    gulong signal_handler_id = 0; // "g-signal" on the signal proxy
    Handle<GDBusProxy> proxy;
    // Identifies the creation under way; a creation that finishes with
    // another number has been overtaken (its proxy was released, or a
    // newer creation started) and installs nothing.
    uint64_t creation_generation = 0;
    // Recovery: the retry timer on the global default main context (0 for
    // none), the failed attempts in a row that set its delay, whether a loss
    // or failure is still to be reported as recovered, and the retries the
    // timer has started so far.
    guint retry_source_id = 0;
    unsigned int failed_attempts = 0;
    bool recovering = false;
    uint64_t retries = 0;

    // Creations whose steps have not all completed, overtaken ones included.
    std::atomic<int> creations_in_flight{0};

    // Guarded by callbacks_lock.
    LensCorrectionUpdatedCallback *callbacks = nullptr; // newest first
    unsigned int callback_count = 0;

    std::mutex proxy_lock;
    std::mutex callbacks_lock;
};

// The one listener of the process; never destroyed, so that nothing of it
// is torn down under a callback running while the process exits.
UpdateListener &update_listener();

// Starts creating the signal proxy unless one exists or is being created.
// Called with callbacks_lock held.
void lc_proxy_create(UpdateListener &listener);

// Drops the signal proxy and its handlers; the state becomes none and any
// creation under way is overtaken. Called with proxy_lock held.
void lc_proxy_release(UpdateListener &listener);

// Handlers installed on a new signal proxy and its connection.
void lc_signal_received(GDBusProxy *proxy, const char *sender_name, const char *signal_name, GVariant *parameters,
                        gpointer);
void lc_connection_closed(GDBusConnection *connection, gboolean remote_peer_vanished, GError *error, gpointer);

// Recovery, each called with proxy_lock held. The current creation failed:
// release and retry later. The signal proxy is installed: the recovery, if
// one was under way, is over. It was installed on a connection that had
// closed already: retry later, as after a failure. The last registration
// has ended: nothing is recovered.
void creation_failed(UpdateListener &listener, const GError *error);
void creation_succeeded(UpdateListener &listener);
void installed_on_closed_connection(UpdateListener &listener);
void recovery_end(UpdateListener &listener);

// What the listener holds at one moment, for callers that wait for it to
// settle.
struct ListenerSnapshot {
    ProxyState proxy_state = ProxyState::none;
    unsigned int callback_count = 0;
    const void *proxy = nullptr;        // identity only
    Handle<GDBusConnection> connection; // the signal proxy's, when there is one
    bool retry_pending = false;
    uint64_t retries = 0;
    int creations_in_flight = 0;
};
ListenerSnapshot inspect_update_listener();

} // namespace lc
