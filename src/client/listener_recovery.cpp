// Recovery of the update listener: after its connection is lost, or a
// subscription fails, a timer on the global default main context subscribes
// anew. Failures in a row wait longer and longer, up to a few seconds, so a
// bus that stays down costs a handful of wake-ups, and the retries go on
// for as long as registrations remain.
#include "client/update_listener.hpp"

#include "platform/log.hpp"

#include <algorithm>

namespace lc {
namespace {

constexpr guint first_retry_delay_ms = 100;
constexpr guint longest_retry_delay_ms = 3200;

guint retry_delay_ms(unsigned int failed_attempts) {
    guint delay = first_retry_delay_ms;
    for (unsigned int i = 1; i < failed_attempts && delay < longest_retry_delay_ms; ++i)
        delay *= 2;
    return std::min(delay, longest_retry_delay_ms);
}

gboolean lc_reconnect(gpointer) {
    UpdateListener &listener = update_listener();
    std::lock_guard callbacks_guard(listener.callbacks_lock);
    bool create = false;
    {
        std::lock_guard proxy_guard(listener.proxy_lock);
        listener.retry_source_id = 0;
        if (listener.connection && g_dbus_connection_is_closed(listener.connection.get())) {
            // The closed connection emits nothing more; its handler is left alone.
            listener.closed_handler_id = 0;
            lc_unsubscribe(listener);
        }
        // A subscription under way, or one on an open connection, is left to itself.
        create = listener.callback_count > 0 && listener.proxy_state == ProxyState::none;
        if (create)
            ++listener.retries;
    }
    if (create)
        lc_subscribe(listener);
    return G_SOURCE_REMOVE;
}

// Recovery runs later, on the global default context, never inside the
// emission or completion that asks for it. One timer at a time.
void schedule_retry(UpdateListener &listener, guint delay_ms) {
    if (listener.retry_source_id != 0)
        return;
    listener.retry_source_id = g_timeout_add(delay_ms, lc_reconnect, nullptr);
    if (listener.retry_source_id == 0)
        log_message(LOG_ERR, "DBus connection was not recovered");
}

} // namespace

void lc_connection_closed(GDBusConnection *connection, gboolean, GError *, gpointer) {
    UpdateListener &listener = update_listener();
    std::lock_guard proxy_guard(listener.proxy_lock);
    // A connection the listener has already left behind.
    if (listener.connection.get() != connection)
        return;
    log_message(LOG_WARNING, "lens_correction DBus connection lost");
    listener.recovering = true;
    schedule_retry(listener, 0);
}

void creation_failed(UpdateListener &listener, const GError *error) {
    lc_unsubscribe(listener);
    ++listener.failed_attempts;
    if (listener.failed_attempts == 1)
        log_message(LOG_WARNING, "lens_correction DBus connection not available (%s), retrying",
                    error ? error->message : "unknown error");
    listener.recovering = true;
    schedule_retry(listener, retry_delay_ms(listener.failed_attempts));
}

void creation_succeeded(UpdateListener &listener) {
    if (listener.recovering)
        log_message(LOG_INFO, "lens_correction DBus connection recovered");
    listener.recovering = false;
    listener.failed_attempts = 0;
}

void installed_on_closed_connection(UpdateListener &listener) {
    // Counted as a failed attempt, so that a bus that drops every
    // connection at once is retried no faster than one that refuses them.
    ++listener.failed_attempts;
    listener.recovering = true;
    schedule_retry(listener, retry_delay_ms(listener.failed_attempts));
}

void recovery_end(UpdateListener &listener) {
    // A retry still pending finds no registration and does nothing.
    listener.recovering = false;
    listener.failed_attempts = 0;
}

} // namespace lc
