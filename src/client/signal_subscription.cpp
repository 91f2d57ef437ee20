// Subscribing the listener, in two ways.
//
// At a registration, at once (lc_subscribe_now): the library's system-bus
// connection, the match rules, and then a query of the service's owner
// sent after them on the same connection, whose reply shows that the bus
// has the rules in place: an update the service sends after the
// registration has returned reaches the callbacks.
//
// In the recovery, asynchronously (lc_subscribe), as a small state machine
// that blocks nobody's main context:
//
//   obtain_bus ──kept connection open──────────► subscribe ──► owner reply
//       │                                            ▲
//       ├──shared connection open────────────────────┤
//       └──shared connection closed─► open_own_connection
//
// Both subscribe in the main context that is thread-default where they
// start, so the updates are dispatched there. Each step first checks that
// its subscription is still the current one: an overtaken one stops and
// installs nothing, which keeps a single subscription however
// registrations come and go. A failed step of the current one hands over
// to the recovery, which tries again later.
#include "bus/bus_bounds.hpp"
#include "bus/system_bus.hpp"
#include "bus/thread_default_scope.hpp"
#include "client/service_address.hpp"
#include "client/update_listener.hpp"

#include <memory>
#include <new>

namespace lc {
namespace {

enum class CreationStep { obtain_bus, open_own_connection, subscribe };

struct SubscriptionUnderWay {
    SubscriptionUnderWay() { ++update_listener().creations_in_flight; }
    ~SubscriptionUnderWay() { --update_listener().creations_in_flight; }
    SubscriptionUnderWay(const SubscriptionUnderWay &) = delete;
    SubscriptionUnderWay &operator=(const SubscriptionUnderWay &) = delete;

    uint64_t generation = 0;
    CreationStep step = CreationStep::obtain_bus;
    Handle<GMainContext> context;
    Handle<GDBusConnection> connection;
};

using CreationPtr = std::unique_ptr<SubscriptionUnderWay>;

CreationPtr take_creation(gpointer data) { return CreationPtr(static_cast<SubscriptionUnderWay *>(data)); }

// Called with proxy_lock held.
bool is_current(const UpdateListener &listener, uint64_t generation) {
    return listener.proxy_state == ProxyState::creating && listener.creation_generation == generation;
}

bool still_current(const SubscriptionUnderWay &creation) {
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
void on_owner_reply(GObject *, GAsyncResult *result, gpointer data);

GVariant *owner_query_arguments() { return g_variant_new("(s)", service_name); }

// The query of the service's owner, sent after the match rules.
constexpr const char *owner_query = "GetNameOwner";

// Starts the creation's current step; false with `error` set when it cannot
// be started.
bool start_step(CreationPtr creation, GError **error) {
    if (creation->step == CreationStep::obtain_bus) {
        creation->connection = open_system_bus();
        if (!creation->connection) {
            g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, on_bus_obtained, creation.release());
            return true;
        }
        creation->step = CreationStep::subscribe;
    }
    if (creation->step == CreationStep::open_own_connection) {
        String address = system_bus_address(error);
        if (!address)
            return false;
        g_dbus_connection_new_for_address(address.get(), own_bus_connection_flags, nullptr, nullptr,
                                          on_own_connection_opened, creation.release());
        return true;
    }
    {
        UpdateListener &listener = update_listener();
        std::lock_guard proxy_guard(listener.proxy_lock);
        if (!is_current(listener, creation->generation))
            return true;
        install_subscription(listener, ref_object(creation->connection.get()));
    }
    GDBusConnection *connection = creation->connection.get();
    g_dbus_connection_call(connection, message_bus_name, message_bus_path, message_bus_name, owner_query,
                           owner_query_arguments(), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                           bus_bounds().setup_ms, nullptr, on_owner_reply, creation.release());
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

// The rest of a completion that was to give a connection: the creation is
// abandoned without one, else subscribes on the kept connection.
void subscribe_on(CreationPtr creation, Handle<GDBusConnection> connection, const GError *error) {
    if (!connection) {
        abandon(creation->generation, error);
        return;
    }
    creation->connection = keep_system_bus(std::move(connection));
    continue_with(std::move(creation), CreationStep::subscribe);
}

void on_bus_obtained(GObject *, GAsyncResult *result, gpointer data) {
    CreationPtr creation = take_creation(data);
    Error error;
    Handle<GDBusConnection> shared(g_bus_get_finish(result, error.out()));
    if (shared)
        keep_process_on_close(shared.get());
    if (!still_current(*creation))
        return;
    if (shared && g_dbus_connection_is_closed(shared.get())) {
        continue_with(std::move(creation), CreationStep::open_own_connection);
        return;
    }
    subscribe_on(std::move(creation), std::move(shared), error.get());
}

void on_own_connection_opened(GObject *, GAsyncResult *result, gpointer data) {
    CreationPtr creation = take_creation(data);
    Error error;
    Handle<GDBusConnection> own(g_dbus_connection_new_for_address_finish(result, error.out()));
    if (own)
        keep_process_on_close(own.get());
    if (!still_current(*creation))
        return;
    subscribe_on(std::move(creation), std::move(own), error.get());
}

void on_owner_reply(GObject *source, GAsyncResult *result, gpointer data) {
    CreationPtr creation = take_creation(data);
    Error error;
    Handle<GVariant> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    UpdateListener &listener = update_listener();
    std::lock_guard proxy_guard(listener.proxy_lock);
    if (is_current(listener, creation->generation))
        take_service_owner(listener, reply.get(), error.get());
}

} // namespace

void lc_subscribe(UpdateListener &listener) {
    CreationPtr creation;
    {
        std::lock_guard proxy_guard(listener.proxy_lock);
        if (listener.proxy_state != ProxyState::none)
            return;
        creation.reset(new (std::nothrow) SubscriptionUnderWay());
        if (!creation)
            return;
        creation->generation = ++listener.creation_generation;
        creation->context.reset(g_main_context_ref_thread_default());
        listener.proxy_state = ProxyState::creating;
    }
    // Started without proxy_lock, which the subscribing step takes; the
    // creation's context is this thread's thread-default already. Should
    // the subscription be overtaken meanwhile, its steps see it.
    const uint64_t generation = creation->generation;
    Error error;
    if (!start_step(std::move(creation), error.out()))
        abandon(generation, error.get());
}

void lc_subscribe_now(UpdateListener &listener) {
    SubscriptionUnderWay creation;
    {
        std::lock_guard proxy_guard(listener.proxy_lock);
        if (listener.proxy_state != ProxyState::none)
            return;
        creation.generation = ++listener.creation_generation;
        listener.proxy_state = ProxyState::creating;
    }
    const gint64 start = g_get_monotonic_time();
    const int bound_ms = bus_bounds().setup_ms;
    Error error;
    Handle<GDBusConnection> connection = system_bus(error.out(), bound_ms);
    if (connection) {
        std::lock_guard proxy_guard(listener.proxy_lock);
        if (!is_current(listener, creation.generation))
            return;
        install_subscription(listener, ref_object(connection.get()));
    } else {
        abandon(creation.generation, error.get());
        return;
    }
    const gint64 spent_ms = (g_get_monotonic_time() - start) / 1000;
    Handle<GVariant> reply(
        g_dbus_connection_call_sync(connection.get(), message_bus_name, message_bus_path, message_bus_name, owner_query,
                                    owner_query_arguments(), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                    static_cast<int>(MAX(bound_ms - spent_ms, 1)), nullptr, error.out()));
    std::lock_guard proxy_guard(listener.proxy_lock);
    if (is_current(listener, creation.generation))
        take_service_owner(listener, reply.get(), error.get());
}

} // namespace lc
