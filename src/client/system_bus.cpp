#include "client/system_bus.hpp"

namespace lc {

String system_bus_address(GError **error) {
    return String(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error));
}

Handle<GDBusConnection> open_system_bus_sync(GError **error) {
    Handle<GDBusConnection> shared(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error));
    if (!shared || !g_dbus_connection_is_closed(shared.get()))
        return shared;
    String address = system_bus_address(error);
    if (!address)
        return {};
    return Handle<GDBusConnection>(g_dbus_connection_new_for_address_sync(address.get(), own_bus_connection_flags,
                                                                          nullptr, nullptr, error));
}

} // namespace lc
