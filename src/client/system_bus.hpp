// Obtaining a system-bus connection that is still open.
//
// g_bus_get hands back the process's shared connection even after it has
// closed, for as long as anything still holds a reference to it. Whoever
// needs a working connection after a loss therefore opens a message-bus
// connection of its own to the same address.
#pragma once

#include "support/glib_handle.hpp"

namespace lc {

// Flags of a connection opened to the system bus by hand.
inline constexpr GDBusConnectionFlags own_bus_connection_flags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

// The shared connection if it is open, else a new connection of the
// caller's own; empty with `error` set when neither can be had.
Handle<GDBusConnection> open_system_bus_sync(GError **error);

// The address GLib resolves for the system bus; empty with `error` set.
String system_bus_address(GError **error);

} // namespace lc
