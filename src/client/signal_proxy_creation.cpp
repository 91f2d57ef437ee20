// Creating the listener's signal proxy, asynchronously, as a small state
// machine:
//
//   obtain_bus ──kept connection open──────────► create_proxy ──► lc_proxy_ready
//       │                                            ▲
//       ├──shared connection open────────────────────┤
//       └──shared connection closed─► open_own_connection
//
// The library's kept system-bus connection is used while it is open;
// otherwise the shared one, or, once that has closed, a connection of its
// own, which becomes the kept one for the handles and lookups too.
//
// Every step runs in the main context that was thread-default when the
// creation started, and the proxy is created there, so its signals are
// dispatched there too. Each step first checks that its creation is still
// the current one: an overtaken creation stops and installs nothing, which
// keeps a single subscribed signal proxy however registrations come and go.
// A failed step of the current creation hands over to the recovery, which
// tries again later.
#include "client/service_address.hpp"
#include "client/system_bus.hpp"
#include "client/thread_default_scope.hpp"
#include "client/update_listener.hpp"

#include <memory>
#include <new>

namespace lc {
namespace {

enum class CreationStep { obtain_bus, open_own_connection, create_proxy };

struct SignalProxyCreation {
    SignalProxyCreation() { ++update_listener().creations_in_flight; }
    ~SignalProxyCreation() { --update_listener().creations_in_flight; }
    SignalProxyCreation(const SignalProxyCreation &) = delete;
    SignalProxyCreation &operator=(const SignalProxyCreation &) = delete;

    uint64_t generation = 0;
    CreationStep step = CreationStep::obtain_bus;
    Handle<GMainContext> context;
    Handle<GDBusConnection> connection;
};

using CreationPtr = std::unique_ptr<SignalProxyCreation>;

CreationPtr take_creation(gpointer data) { return CreationPtr(static_cast<SignalProxyCreation *>(data)); }

// Called with proxy_lock held.
bool is_current(const UpdateListener &listener, uint64_t generation) {
    return listener.proxy_state == ProxyState::creating && listener.creation_generation == generation;
}

bool still_current(const SignalProxyCreation &creation) {
    UpdateListener &listener = update_listener();
    std::lock_guard proxy_guard(listener.proxy_lock);
    return is_current(listener, creation.generation);
}

void abandon(uint64_t generation, const GError *error) {
    UpdateListener &listener = update_listener();
    std::lock_guard proxy_guard(listener.proxy_lock);
    if (is_current(listener, generation))
        creation_failed(listener, error);
}

void on_bus_obtained(GObject *, GAsyncResult *result, gpointer data);
void on_own_connection_opened(GObject *, GAsyncResult *result, gpointer data);
void lc_proxy_ready(GObject *, GAsyncResult *result, gpointer data);

// Starts the creation's current step; false with `error` set when it cannot
// be started.
bool start_step(CreationPtr creation, GError **error) {
    if (creation->step == CreationStep::obtain_bus) {
        creation->connection = open_system_bus();
        if (!creation->connection) {
            g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, on_bus_obtained, creation.release());
            return true;
        }
        creation->step = CreationStep::create_proxy;
    }
    if (creation->step == CreationStep::open_own_connection) {
        String address = system_bus_address(error);
        if (!address)
            return false;
        g_dbus_connection_new_for_address(address.get(), own_bus_connection_flags, nullptr, nullptr,
                                          on_own_connection_opened, creation.release());
        return true;
    }
    GDBusConnection *connection = creation->connection.get();
    g_dbus_proxy_new(connection, service_proxy_flags, nullptr, service_name, service_path, service_interface, nullptr,
                     lc_proxy_ready, creation.release());
    return true;
}

// Runs the next step from a completion, which is dispatched in the
// creation's context: that context is pushed again so that the step's own
// completion comes back to it.
void continue_with(CreationPtr creation, CreationStep next) {
    creation->step = next;
    const uint64_t generation = creation->generation;
    Handle<GMainContext> context(g_main_context_ref(creation->context.get()));
    ThreadDefaultScope scope(context.get());
    Error error;
    if (!start_step(std::move(creation), error.out()))
        abandon(generation, error.get());
}

// The completions below touch their creation only after still_current has
// taken proxy_lock: the creation was filled in under that lock, perhaps on
// another thread, and GLib's own hand-over is invisible to race detectors.

void on_bus_obtained(GObject *, GAsyncResult *result, gpointer data) {
    CreationPtr creation = take_creation(data);
    Error error;
    Handle<GDBusConnection> shared(g_bus_get_finish(result, error.out()));
    if (shared)
        keep_process_on_close(shared.get());
    if (!still_current(*creation))
        return;
    if (!shared) {
        abandon(creation->generation, error.get());
        return;
    }
    if (g_dbus_connection_is_closed(shared.get())) {
        continue_with(std::move(creation), CreationStep::open_own_connection);
        return;
    }
    creation->connection = keep_system_bus(std::move(shared));
    continue_with(std::move(creation), CreationStep::create_proxy);
}

void on_own_connection_opened(GObject *, GAsyncResult *result, gpointer data) {
    CreationPtr creation = take_creation(data);
    Error error;
    Handle<GDBusConnection> own(g_dbus_connection_new_for_address_finish(result, error.out()));
    if (own)
        keep_process_on_close(own.get());
    if (!still_current(*creation))
        return;
    if (!own) {
        abandon(creation->generation, error.get());
        return;
    }
    creation->connection = keep_system_bus(std::move(own));
    continue_with(std::move(creation), CreationStep::create_proxy);
}

// Connects both handlers and makes the listener ready; on a failure to
// connect, releases the proxy again. Called with proxy_lock held.
void install(UpdateListener &listener, Handle<GDBusProxy> proxy) {
    GDBusConnection *connection = g_dbus_proxy_get_connection(proxy.get());
    listener.proxy = std::move(proxy);
    keep_process_on_close(connection);
    listener.closed_handler_id = g_signal_connect(connection, "closed", G_CALLBACK(lc_connection_closed), nullptr);
    if (listener.closed_handler_id == 0) {
        creation_failed(listener, nullptr);
        return;
    }
    listener.signal_handler_id =
        g_signal_connect(listener.proxy.get(), "g-signal", G_CALLBACK(lc_signal_received), nullptr);
    if (listener.signal_handler_id == 0) {
        creation_failed(listener, nullptr);
        return;
    }
    listener.proxy_state = ProxyState::ready;
    // Closed before the handler was connected, "closed" may have been
    // emitted already: the recovery cannot count on it.
    if (g_dbus_connection_is_closed(connection))
        installed_on_closed_connection(listener);
    else
        creation_succeeded(listener);
}

void lc_proxy_ready(GObject *, GAsyncResult *result, gpointer data) {
    CreationPtr creation = take_creation(data);
    Error error;
    Handle<GDBusProxy> proxy(g_dbus_proxy_new_finish(result, error.out()));
    UpdateListener &listener = update_listener();
    std::lock_guard proxy_guard(listener.proxy_lock);
    if (!is_current(listener, creation->generation))
        return;
    if (!proxy) {
        creation_failed(listener, error.get());
        return;
    }
    install(listener, std::move(proxy));
}

} // namespace

void lc_proxy_create(UpdateListener &listener) {
    std::lock_guard proxy_guard(listener.proxy_lock);
    if (listener.proxy_state != ProxyState::none)
        return;
    CreationPtr creation(new (std::nothrow) SignalProxyCreation());
    if (!creation)
        return;
    creation->generation = ++listener.creation_generation;
    creation->context.reset(g_main_context_ref_thread_default());
    listener.proxy_state = ProxyState::creating;
    // The creation's context is this thread's thread-default already. GLib
    // never completes an operation inside the call that starts it, so
    // starting it under proxy_lock cannot deadlock.
    Error error;
    if (!start_step(std::move(creation), error.out()))
        creation_failed(listener, error.get());
}

} // namespace lc
