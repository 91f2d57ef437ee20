#include "client/system_bus.hpp"

#include <mutex>

namespace lc {
namespace {

struct KeptConnection {
    std::mutex lock;
    Handle<GDBusConnection> connection; // guarded by lock
};

// Never destroyed: a thread still using the bus while the process exits
// must not find it torn down.
KeptConnection &kept() {
    static KeptConnection *const connection = new KeptConnection();
    return *connection;
}

bool is_open(GDBusConnection *connection) { return connection && !g_dbus_connection_is_closed(connection); }

// The shared connection if it is open, else one of our own; not kept yet.
Handle<GDBusConnection> connect_system_bus(GError **error) {
    Handle<GDBusConnection> shared(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error));
    if (!shared)
        return {};
    keep_process_on_close(shared.get());
    if (is_open(shared.get()))
        return shared;
    String address = system_bus_address(error);
    if (!address)
        return {};
    Handle<GDBusConnection> own(
        g_dbus_connection_new_for_address_sync(address.get(), own_bus_connection_flags, nullptr, nullptr, error));
    if (own)
        keep_process_on_close(own.get());
    return own;
}

} // namespace

void keep_process_on_close(GDBusConnection *connection) { g_dbus_connection_set_exit_on_close(connection, FALSE); }

String system_bus_address(GError **error) {
    return String(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error));
}

Handle<GDBusConnection> open_system_bus() {
    Handle<GDBusConnection> closed;
    KeptConnection &k = kept();
    std::lock_guard guard(k.lock);
    if (is_open(k.connection.get()))
        return ref_object(k.connection.get());
    // Let go of a closed connection, so that it does not keep GLib's shared
    // connection alive past its use: once nobody holds that, g_bus_get
    // makes a new one instead of handing back the closed one.
    closed = std::move(k.connection);
    return {};
}

Handle<GDBusConnection> keep_system_bus(Handle<GDBusConnection> connection) {
    keep_process_on_close(connection.get());
    KeptConnection &k = kept();
    std::lock_guard guard(k.lock);
    if (is_open(k.connection.get()))
        return ref_object(k.connection.get());
    if (is_open(connection.get()))
        k.connection = ref_object(connection.get());
    return connection;
}

Handle<GDBusConnection> system_bus(GError **error) {
    if (Handle<GDBusConnection> open = open_system_bus())
        return open;
    // Connecting blocks; it is done outside the lock, and whichever thread
    // keeps its connection first wins.
    Handle<GDBusConnection> fresh = connect_system_bus(error);
    if (!fresh)
        return {};
    return keep_system_bus(std::move(fresh));
}

} // namespace lc
