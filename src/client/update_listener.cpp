// Registrations of update callbacks and the delivery of
// "LensCorrectionUpdated".
#include "client/update_listener.hpp"

#include "boundary/argument_check.hpp"
#include "bus/system_bus.hpp"
#include "client/parameter_record.hpp"
#include "client/service_address.hpp"
#include "client/service_contract.hpp"

#include <cstring>
#include <new>
#include <vector>

namespace lc {
namespace {

// A registration: the record the caller holds, and what lets a delivery
// run its callback after the lock is released. Guarded by callbacks_lock.
struct Registration {
    LensCorrectionUpdatedCallback record; // first, so that the caller's pointer is the registration's
    unsigned int holders = 1;             // the list while registered, and each delivery that took it
    bool registered = true;
    unsigned int running = 0; // calls of `func` under way, on any thread
};

Registration *registration_of(LensCorrectionUpdatedCallback *record) {
    return reinterpret_cast<Registration *>(record);
}

// The calls of callbacks under way on this thread, innermost first, so that
// ending a registration from its own callback does not wait for itself.
struct RunningCall {
    const Registration *registration;
    const RunningCall *outer;
};
GPrivate running_calls;

unsigned int calls_on_this_thread(const Registration *registration) {
    unsigned int calls = 0;
    for (auto *call = static_cast<const RunningCall *>(g_private_get(&running_calls)); call; call = call->outer)
        if (call->registration == registration)
            ++calls;
    return calls;
}

// Called with callbacks_lock held; true when the last holder let go.
bool let_go(Registration *registration) { return --registration->holders == 0; }

// Called with proxy_lock held.
bool is_current_subscription(const UpdateListener &listener, GDBusConnection *connection, const char *sender) {
    return listener.proxy_state == ProxyState::ready && listener.connection.get() == connection &&
           listener.service_owner && g_strcmp0(listener.service_owner.get(), sender) == 0;
}

void call_registration(UpdateListener &listener, Registration *registration, const ParameterRecord &record,
                       const double *values) {
    {
        std::lock_guard callbacks_guard(listener.callbacks_lock);
        if (!registration->registered)
            return;
        ++registration->running;
    }
    const RunningCall call{registration, static_cast<const RunningCall *>(g_private_get(&running_calls))};
    g_private_set(&running_calls, const_cast<RunningCall *>(&call));
    registration->record.func(registration->record.user_data, record.param_u, record.count, values, record.param_i1,
                              record.param_i2);
    g_private_set(&running_calls, const_cast<RunningCall *>(call.outer));
    std::lock_guard callbacks_guard(listener.callbacks_lock);
    --registration->running;
    listener.callback_returned.notify_all();
}

void deliver(UpdateListener &listener, GDBusConnection *connection, const char *sender, const ParameterRecord &record) {
    Handle<double> values = record.copy_values();
    std::vector<Registration *> registrations;
    {
        std::lock_guard callbacks_guard(listener.callbacks_lock);
        {
            // Only the service's owner speaks for it, and a signal already
            // on its way on a connection since left must not reach the
            // callbacks a second time.
            std::lock_guard proxy_guard(listener.proxy_lock);
            if (!is_current_subscription(listener, connection, sender))
                return;
        }
        try {
            registrations.reserve(listener.callback_count);
        } catch (const std::bad_alloc &) {
            return;
        }
        for (auto *callback = listener.callbacks; callback; callback = callback->next) {
            Registration *registration = registration_of(callback);
            ++registration->holders;
            registrations.push_back(registration);
        }
    }
    for (Registration *registration : registrations)
        call_registration(listener, registration, record, values.get());
    std::lock_guard callbacks_guard(listener.callbacks_lock);
    for (Registration *registration : registrations)
        if (let_go(registration))
            delete registration;
}

void lc_signal_received(GDBusConnection *connection, const char *sender_name, const char *, const char *,
                        const char *signal_name, GVariant *parameters, gpointer) {
    if (g_strcmp0(signal_name, updated_signal) != 0)
        return;
    std::optional<ParameterRecord> record = unpack_parameter_record(parameters);
    if (!record || !record->count_matches_values())
        return;
    deliver(update_listener(), connection, sender_name, *record);
}

void lc_owner_changed(GDBusConnection *connection, const char *, const char *, const char *, const char *,
                      GVariant *parameters, gpointer) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)")))
        return;
    const char *name = nullptr, *new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, nullptr, &new_owner);
    UpdateListener &listener = update_listener();
    std::lock_guard proxy_guard(listener.proxy_lock);
    if (listener.connection.get() != connection || g_strcmp0(name, service_name) != 0)
        return;
    listener.service_owner.reset(*new_owner ? g_strdup(new_owner) : nullptr);
}

// Unlinks `callback` from the list; false when it is not in it.
bool unlink_callback(UpdateListener &listener, const LensCorrectionUpdatedCallback *callback) {
    for (auto **link = &listener.callbacks; *link; link = &(*link)->next) {
        if (*link == callback) {
            *link = callback->next;
            --listener.callback_count;
            return true;
        }
    }
    return false;
}

} // namespace

UpdateListener &update_listener() {
    static UpdateListener *const listener = new UpdateListener();
    return *listener;
}

void install_subscription(UpdateListener &listener, Handle<GDBusConnection> connection) {
    GDBusConnection *bus = connection.get();
    listener.connection = std::move(connection);
    keep_process_on_close(bus);
    listener.closed_handler_id = g_signal_connect(bus, "closed", G_CALLBACK(lc_connection_closed), nullptr);
    listener.owner_subscription_id = g_dbus_connection_signal_subscribe(
        bus, message_bus_name, message_bus_name, "NameOwnerChanged", message_bus_path, service_name,
        G_DBUS_SIGNAL_FLAGS_NONE, lc_owner_changed, nullptr, nullptr);
    // Any sender: the owner check is the listener's own.
    listener.signal_subscription_id =
        g_dbus_connection_signal_subscribe(bus, nullptr, service_interface, updated_signal, service_path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, lc_signal_received, nullptr, nullptr);
}

void take_service_owner(UpdateListener &listener, GVariant *reply, const GError *error) {
    const bool no_owner =
        error && g_dbus_error_is_remote_error(error) &&
        g_strcmp0(String(g_dbus_error_get_remote_error(error)).get(), "org.freedesktop.DBus.Error.NameHasNoOwner") == 0;
    if (!reply && !no_owner) {
        creation_failed(listener, error);
        return;
    }
    const char *owner = nullptr;
    if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)")))
        g_variant_get(reply, "(&s)", &owner);
    listener.service_owner.reset(owner && *owner ? g_strdup(owner) : nullptr);
    listener.proxy_state = ProxyState::ready;
    // Closed before the handler was connected, "closed" may have been
    // emitted already: the recovery cannot count on it.
    if (g_dbus_connection_is_closed(listener.connection.get()))
        installed_on_closed_connection(listener);
    else
        creation_succeeded(listener);
}

void lc_unsubscribe(UpdateListener &listener) {
    if (GDBusConnection *connection = listener.connection.get()) {
        if (listener.closed_handler_id != 0)
            g_signal_handler_disconnect(connection, listener.closed_handler_id);
        if (listener.signal_subscription_id != 0)
            g_dbus_connection_signal_unsubscribe(connection, listener.signal_subscription_id);
        if (listener.owner_subscription_id != 0)
            g_dbus_connection_signal_unsubscribe(connection, listener.owner_subscription_id);
        listener.connection.reset();
    }
    listener.closed_handler_id = 0;
    listener.signal_subscription_id = 0;
    listener.owner_subscription_id = 0;
    listener.service_owner.reset();
    listener.proxy_state = ProxyState::none;
    // Whatever subscription is under way is overtaken.
    ++listener.creation_generation;
}

ListenerSnapshot inspect_update_listener() {
    UpdateListener &listener = update_listener();
    std::lock_guard callbacks_guard(listener.callbacks_lock);
    std::lock_guard proxy_guard(listener.proxy_lock);
    ListenerSnapshot snapshot;
    snapshot.proxy_state = listener.proxy_state;
    snapshot.callback_count = listener.callback_count;
    snapshot.subscription = listener.signal_subscription_id;
    if (listener.connection)
        snapshot.connection = ref_object(listener.connection.get());
    snapshot.retry_pending = listener.retry_source_id != 0;
    snapshot.retries = listener.retries;
    snapshot.creations_in_flight = listener.creations_in_flight.load();
    return snapshot;
}

} // namespace lc

extern "C" LensCorrectionUpdatedCallback *
lens_correction_client_register_updated_callback(LensCorrectionUpdatedFunc func, void *user_data) {
    using namespace lc;
    LC_RETURN_IF_NULL(func, nullptr);
    auto *registration = new (std::nothrow) Registration{};
    if (!registration)
        return nullptr;
    registration->record.func = func;
    registration->record.user_data = user_data;
    UpdateListener &listener = update_listener();
    {
        std::lock_guard callbacks_guard(listener.callbacks_lock);
        ++listener.callback_count;
        registration->record.next = listener.callbacks;
        listener.callbacks = &registration->record;
    }
    lc_subscribe_now(listener);
    return &registration->record;
}

extern "C" void lens_correction_client_free_updated_callback(LensCorrectionUpdatedCallback *callback) {
    using namespace lc;
    UpdateListener &listener = update_listener();
    std::unique_lock callbacks_guard(listener.callbacks_lock);
    if (!unlink_callback(listener, callback))
        return;
    Registration *registration = registration_of(callback);
    registration->registered = false;
    if (listener.callback_count == 0) {
        std::lock_guard proxy_guard(listener.proxy_lock);
        lc_unsubscribe(listener);
        recovery_end(listener);
    }
    // A call under way on another thread is waited for; one on this thread
    // (the callback ending a registration) goes on to its end.
    listener.callback_returned.wait(callbacks_guard,
                                    [&] { return registration->running <= calls_on_this_thread(registration); });
    if (let_go(registration)) {
        callbacks_guard.unlock();
        delete registration;
    }
}
