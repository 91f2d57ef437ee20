// The process-wide subscription that delivers "LensCorrectionUpdated" to the
// registered callbacks through match rules of its own on the library's
// system-bus connection (one for the signal, and one for the changes of the
// service's name owner, whose signals alone are taken), and subscribes again
// after the bus connection is lost or a subscription fails, retrying with a
// growing delay for as long as registrations remain. Its state is private to
// update_subscription.cpp; the registrations go through the exported
// lens_correction_client_register_updated_callback and
// lens_correction_client_free_updated_callback.
//
// Lock order: callbacks_lock before subscription_lock wherever both are
// held. Callbacks run with neither held: an update is delivered to the
// registrations as they were when it arrived, each kept alive until the
// update is through with it, so a callback may register or end any
// registration, its own included.
#pragma once

#include "base/handle.hpp"

#include <cstdint>

namespace lc {

enum class SubscriptionState { none = 0, creating = 1, ready = 2 };

// What the subscription holds at one moment, for callers that wait for it
// to settle.
struct SubscriptionSnapshot {
    SubscriptionState state = SubscriptionState::none;
    unsigned int callback_count = 0;
    guint subscription = 0;             // identity only
    Handle<GDBusConnection> connection; // the subscribed one, when there is one
    bool retry_pending = false;
    uint64_t retries = 0;
    int creations_in_flight = 0;
};
SubscriptionSnapshot inspect_update_subscription();

} // namespace lc
