#include "client/client_handle.hpp"

#include "client/service_address.hpp"
#include "client/system_bus.hpp"
#include "client/thread_default_scope.hpp"

#include <cassert>
#include <memory>
#include <new>
#include <optional>

namespace lc {
namespace {

// Completion record of one private-context call; lives in gdbus_call's frame.
struct PendingCall {
    LensCorrectionClient *client = nullptr;
    int done = 0;
    Handle<GVariant> result;
    Error error;
};

void gdbus_call_ready(GObject *, GAsyncResult *result, gpointer data) {
    auto *pending = static_cast<PendingCall *>(data);
    pending->result.reset(g_dbus_proxy_call_finish(pending->client->proxy.get(), result, pending->error.out()));
    pending->done = 1;
}

Handle<GVariant> call_on_private_context(LensCorrectionClient *client, const char *method, GVariant *parameters,
                                         Error &err) {
    ThreadDefaultScope scope(client->context.get());
    // A name-owner change that arrived since the last call must reach the
    // proxy before it picks the destination of this one.
    dispatch_pending(client->context.get());
    PendingCall pending;
    pending.client = client;
    g_dbus_proxy_call(client->proxy.get(), method, parameters, service_call_flags, service_call_timeout_ms, nullptr,
                      gdbus_call_ready, &pending);
    while (!pending.done)
        g_main_context_iteration(client->context.get(), TRUE);
    err = std::move(pending.error);
    return std::move(pending.result);
}

Handle<GVariant> call_synchronously(LensCorrectionClient *client, const char *method, GVariant *parameters,
                                    Error &err) {
    return Handle<GVariant>(g_dbus_proxy_call_sync(client->proxy.get(), method, parameters, service_call_flags,
                                                   service_call_timeout_ms, nullptr, err.out()));
}

Handle<GDBusProxy> create_service_proxy(GDBusConnection *connection, Error &err) {
    return Handle<GDBusProxy>(g_dbus_proxy_new_sync(connection, service_proxy_flags, nullptr, service_name,
                                                    service_path, service_interface, nullptr, err.out()));
}

// Creates the proxy, in private-context mode with the handle's context
// pushed so that the proxy's subscriptions are dispatched there. The
// connection is obtained beforehand: were the process's first system-bus
// connection made while the private context is pushed, its "closed" signal
// would only be dispatched during this handle's calls.
Handle<GDBusProxy> create_proxy_for(const LensCorrectionClient &client) {
    Error err;
    Handle<GDBusConnection> connection = open_system_bus_sync(err.out());
    if (!connection) {
        assert(err);
        return {};
    }
    std::optional<ThreadDefaultScope> scope;
    if (client.context)
        scope.emplace(client.context.get());
    Handle<GDBusProxy> proxy = create_service_proxy(connection.get(), err);
    if (proxy)
        assert(!err);
    else
        assert(err);
    return proxy;
}

} // namespace

void dispatch_pending(GMainContext *context) {
    while (g_main_context_iteration(context, FALSE)) {
    }
}

Handle<GVariant> gdbus_call(LensCorrectionClient *client, const char *method, GVariant *parameters,
                            GError **error) {
    assert(!*error);
    Error err;
    Handle<GVariant> reply = client->loop ? call_on_private_context(client, method, parameters, err)
                                          : call_synchronously(client, method, parameters, err);
    if (reply)
        assert(!err);
    else
        assert(err);
    *error = err.release();
    return reply;
}

} // namespace lc

extern "C" LensCorrectionClient *lens_correction_client_set_init(int synchronous) {
    using namespace lc;
    std::unique_ptr<LensCorrectionClient> client(new (std::nothrow) LensCorrectionClient());
    if (!client)
        return nullptr;
    if (!synchronous) {
        client->context.reset(g_main_context_new());
        client->loop.reset(g_main_loop_new(client->context.get(), FALSE));
    }
    client->proxy = create_proxy_for(*client);
    if (!client->proxy) {
        lens_correction_client_set_free(client.release());
        return nullptr;
    }
    return client.release();
}

extern "C" void lens_correction_client_set_free(LensCorrectionClient *client) {
    if (!client)
        return;
    std::unique_ptr<LensCorrectionClient> owned(client);
    if (owned->loop)
        g_main_loop_quit(owned->loop.get());
    owned->proxy.reset();
    // Dropping the proxy ends its signal subscriptions, whose clean-up is
    // queued on the context the proxy was bound to: run it before the
    // context goes, or it is never released.
    if (owned->context)
        lc::dispatch_pending(owned->context.get());
}
