// The process-wide listener that delivers "LensCorrectionUpdated" to the
// registered callbacks through a subscription of its own on the library's
// system-bus connection (a match rule for the signal, and one for the
// changes of the service's name owner, whose signals alone are taken), and
// subscribes again after the bus connection is lost or a subscription
// fails, retrying with a growing delay for as long as registrations remain.
//
// Lock order: callbacks_lock before proxy_lock wherever both are held.
// Callbacks run with neither held: an update is delivered to the
// registrations as they were when it arrived, each kept alive until the
// update is through with it, so a callback may register or end any
// registration, its own included.
#pragma once

#include "base/handle.hpp"
#include "lens_correction.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace lc {

enum class ProxyState { none = 0, creating = 1, ready = 2 };

struct UpdateListener {
    // Guarded by proxy_lock.
    ProxyState proxy_state = ProxyState::none;
    Handle<GDBusConnection> connection; // the subscribed one
    gulong closed_handler_id = 0;       // "closed" on `connection`
    guint signal_subscription_id = 0;   // "LensCorrectionUpdated"
    guint owner_subscription_id = 0;    // "NameOwnerChanged" of the service's name
    String service_owner;               // its unique name; empty while it has none
    // Identifies the creation under way; a creation that finishes with
    // another number has been overtaken (it was unsubscribed, or a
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

    // Guarded by callbacks_lock. The records are the public parts of
    // Registration (update_listener.cpp).
    LensCorrectionUpdatedCallback *callbacks = nullptr; // newest first
    unsigned int callback_count = 0;
    std::condition_variable callback_returned;

    std::mutex proxy_lock;
    std::mutex callbacks_lock;
};

// The one listener of the process; never destroyed, so that nothing of it
// is torn down under a callback running while the process exits.
UpdateListener &update_listener();

// Subscribes at once, unless a subscription exists or is being made: on the
// calling thread, blocking until the match rules are in place at the bus
// and the service's owner is known, or a failure (for at most the setup
// bound, connecting included), which hands over to the recovery. Called
// with no lock held.
void lc_subscribe_now(UpdateListener &listener);

// Starts subscribing asynchronously, in the calling thread's thread-default
// main context, unless a subscription exists or is being made. Called with
// callbacks_lock held.
void lc_subscribe(UpdateListener &listener);

// Called with proxy_lock held, in the main context the updates are to be
// dispatched in: subscribes on `connection` and watches it for loss. The
// state stays creating until take_service_owner.
void install_subscription(UpdateListener &listener, Handle<GDBusConnection> connection);
// The reply to the query of the service's owner (or its error) completes
// the subscription. Called with proxy_lock held.
void take_service_owner(UpdateListener &listener, GVariant *reply, const GError *error);

// Drops the subscription and its handlers; the state becomes none and any
// subscription under way is overtaken. Called with proxy_lock held.
void lc_unsubscribe(UpdateListener &listener);

// Handler of "closed" on the subscribed connection.
void lc_connection_closed(GDBusConnection *connection, gboolean remote_peer_vanished, GError *error, gpointer);

// Recovery, each called with proxy_lock held. The current subscription
// failed: release and retry later. The subscription is complete: the
// recovery, if one was under way, is over. It was installed on a connection that had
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
    guint subscription = 0;             // identity only
    Handle<GDBusConnection> connection; // the subscribed one, when there is one
    bool retry_pending = false;
    uint64_t retries = 0;
    int creations_in_flight = 0;
};
ListenerSnapshot inspect_update_listener();

} // namespace lc
