#include "client/client_handle.hpp"

#include "bus/bus_bounds.hpp"
#include "bus/system_bus.hpp"
#include "bus/thread_default_scope.hpp"
#include "client/last_call_error.hpp"
#include "client/service_address.hpp"
#include "platform/log.hpp"

#include <cassert>
#include <memory>
#include <new>

namespace lc {
namespace {

// Completion record of one private-context call; lives in gdbus_call's frame.
struct PendingCall {
    int done = 0;
    Handle<GVariant> result;
    Error error;
};

void gdbus_call_ready(GObject *source, GAsyncResult *result, gpointer data) {
    auto *pending = static_cast<PendingCall *>(data);
    pending->result.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, pending->error.out()));
    pending->done = 1;
}

Handle<GVariant> call_on_private_context(LensCorrectionClient *client, GDBusConnection *connection, const char *method,
                                         GVariant *parameters, int timeout_ms, Error &err) {
    ThreadDefaultScope scope(client->context.get());
    PendingCall pending;
    g_dbus_connection_call(connection, service_name, service_path, service_interface, method, parameters, nullptr,
                           service_call_flags, timeout_ms, nullptr, gdbus_call_ready, &pending);
    while (!pending.done)
        g_main_context_iteration(client->context.get(), TRUE);
    err = std::move(pending.error);
    return std::move(pending.result);
}

Handle<GVariant> call_synchronously(GDBusConnection *connection, const char *method, GVariant *parameters,
                                    int timeout_ms, Error &err) {
    return Handle<GVariant>(g_dbus_connection_call_sync(connection, service_name, service_path, service_interface,
                                                        method, parameters, nullptr, service_call_flags, timeout_ms,
                                                        nullptr, err.out()));
}

// The handle's connection while it is open; after a loss, the library's
// current one, which the handle keeps from then on. Obtained before any
// private context is pushed: a connection made while it is pushed would
// emit "closed" only during this handle's calls. The lock is not held while
// connecting, so that the handle's other threads do not queue behind a
// connect; whichever thread gets a connection first keeps it.
Handle<GDBusConnection> connection_for_call(LensCorrectionClient *client, GError **error) {
    {
        std::lock_guard guard(client->connection_lock);
        if (client->connection && !g_dbus_connection_is_closed(client->connection.get()))
            return ref_object(client->connection.get());
    }
    Handle<GDBusConnection> current = system_bus(error);
    if (!current)
        return {};
    std::lock_guard guard(client->connection_lock);
    if (client->connection && !g_dbus_connection_is_closed(client->connection.get()))
        return ref_object(client->connection.get());
    client->connection = ref_object(current.get());
    return current;
}

} // namespace

Handle<GVariant> gdbus_call(LensCorrectionClient *client, const char *method, GVariant *parameters, GError **error) {
    assert(!*error);
    Error err;
    Handle<GVariant> reply;
    // Connecting again after a loss counts against the call's timeout.
    const gint64 start = g_get_monotonic_time();
    const int bound_ms = bus_bounds().call_ms;
    Handle<GDBusConnection> connection = connection_for_call(client, err.out());
    if (connection) {
        const gint64 spent_ms = (g_get_monotonic_time() - start) / 1000;
        const int timeout_ms = static_cast<int>(MAX(bound_ms - spent_ms, 1));
        reply = client->loop ? call_on_private_context(client, connection.get(), method, parameters, timeout_ms, err)
                             : call_synchronously(connection.get(), method, parameters, timeout_ms, err);
    } else if (parameters) {
        // No bus to send them to: they are consumed all the same.
        Handle<GVariant> unsent = take_variant(parameters);
    }
    if (reply)
        assert(!err);
    else
        assert(err);
    record_call_error(err.get(), static_cast<bool>(connection));
    *error = err.release();
    return reply;
}

} // namespace lc

extern "C" LensCorrectionClient *lens_correction_client_set_init(int synchronous) {
    using namespace lc;
    std::unique_ptr<LensCorrectionClient> client(new (std::nothrow) LensCorrectionClient());
    if (!client) {
        record_client_error(G_DBUS_ERROR_NO_MEMORY, "no memory for a handle");
        log_message(LOG_ERR, "%s: %s", __func__, last_call_error_line());
        return nullptr;
    }
    Error err;
    client->connection = system_bus(err.out());
    record_call_error(err.get(), static_cast<bool>(client->connection));
    if (!client->connection) {
        log_message(LOG_ERR, "%s: %s", __func__, last_call_error_line());
        return nullptr;
    }
    if (!synchronous) {
        client->context.reset(g_main_context_new());
        client->loop.reset(g_main_loop_new(client->context.get(), FALSE));
    }
    return client.release();
}

extern "C" void lens_correction_client_set_free(LensCorrectionClient *client) {
    if (!client)
        return;
    std::unique_ptr<LensCorrectionClient> owned(client);
    if (owned->loop)
        g_main_loop_quit(owned->loop.get());
}
