// Registrations of update callbacks and the delivery of
// "LensCorrectionUpdated".
#include "client/update_listener.hpp"

#include "client/parameter_record.hpp"
#include "platform/argument_check.hpp"

#include <cstring>
#include <new>

namespace lc {
namespace {

constexpr const char *updated_signal = "LensCorrectionUpdated";

// Called with proxy_lock held.
bool is_current_proxy(const UpdateListener &listener, const GDBusProxy *proxy) {
    return listener.proxy_state == ProxyState::ready && listener.proxy.get() == proxy;
}

// Only the peer that owns the service name speaks for the service; with no
// owner known, nobody does.
bool sent_by_service_owner(GDBusProxy *proxy, const char *sender_name) {
    String owner(g_dbus_proxy_get_name_owner(proxy));
    return owner && g_strcmp0(owner.get(), sender_name) == 0;
}

void deliver(UpdateListener &listener, GDBusProxy *proxy, const ParameterRecord &record) {
    Handle<double> values = record.copy_values();
    std::lock_guard callbacks_guard(listener.callbacks_lock);
    {
        // A signal already on its way from a proxy that has since been
        // replaced must not reach the callbacks a second time.
        std::lock_guard proxy_guard(listener.proxy_lock);
        if (!is_current_proxy(listener, proxy))
            return;
    }
    for (auto *callback = listener.callbacks; callback; callback = callback->next)
        callback->func(callback->user_data, record.param_u, record.count, values.get(), record.param_i1,
                       record.param_i2);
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

void lc_proxy_release(UpdateListener &listener) {
    if (listener.proxy) {
        if (listener.closed_handler_id != 0)
            g_signal_handler_disconnect(g_dbus_proxy_get_connection(listener.proxy.get()), listener.closed_handler_id);
        if (listener.signal_handler_id != 0)
            g_signal_handler_disconnect(listener.proxy.get(), listener.signal_handler_id);
        listener.proxy.reset();
    }
    listener.closed_handler_id = 0;
    listener.signal_handler_id = 0;
    listener.proxy_state = ProxyState::none;
    // Whatever creation is under way is overtaken.
    ++listener.creation_generation;
}

void lc_signal_received(GDBusProxy *proxy, const char *sender_name, const char *signal_name, GVariant *parameters,
                        gpointer) {
    if (g_strcmp0(signal_name, updated_signal) != 0)
        return;
    std::optional<ParameterRecord> record = unpack_parameter_record(parameters);
    if (!record || !record->count_matches_values())
        return;
    if (!sent_by_service_owner(proxy, sender_name))
        return;
    deliver(update_listener(), proxy, *record);
}

ListenerSnapshot inspect_update_listener() {
    UpdateListener &listener = update_listener();
    std::lock_guard callbacks_guard(listener.callbacks_lock);
    std::lock_guard proxy_guard(listener.proxy_lock);
    ListenerSnapshot snapshot;
    snapshot.proxy_state = listener.proxy_state;
    snapshot.callback_count = listener.callback_count;
    snapshot.proxy = listener.proxy.get();
    if (listener.proxy)
        snapshot.connection = ref_object(g_dbus_proxy_get_connection(listener.proxy.get()));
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
    auto *callback = new (std::nothrow) LensCorrectionUpdatedCallback{};
    if (!callback)
        return nullptr;
    callback->func = func;
    callback->user_data = user_data;
    UpdateListener &listener = update_listener();
    std::lock_guard callbacks_guard(listener.callbacks_lock);
    if (listener.callback_count == 0)
        lc_proxy_create(listener);
    ++listener.callback_count;
    callback->next = listener.callbacks;
    listener.callbacks = callback;
    return callback;
}

extern "C" void lens_correction_client_free_updated_callback(LensCorrectionUpdatedCallback *callback) {
    using namespace lc;
    UpdateListener &listener = update_listener();
    {
        std::lock_guard callbacks_guard(listener.callbacks_lock);
        if (!unlink_callback(listener, callback))
            return;
        if (listener.callback_count == 0) {
            std::lock_guard proxy_guard(listener.proxy_lock);
            lc_proxy_release(listener);
            recovery_end(listener);
        }
    }
    delete callback;
}
