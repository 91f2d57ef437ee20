// The system-bus connection that all of the library's bus traffic goes
// through: the product lookups, the block-type query, the client handles and
// the update listener.
//
// One connection is kept for as long as it stays open, so that lookups and
// handles do not connect anew each time. It is the process's shared
// connection (g_bus_get) while that is open. Once the shared connection has
// closed, GLib keeps handing it back for as long as anything still holds it,
// so a connection of the library's own to the same address takes its place.
//
// Every connection the library uses has "exit-on-close" off from the moment
// it is obtained: the bus going away must not end the host process. On the
// shared connection this holds for every user of it in the process.
#pragma once

#include "base/handle.hpp"
#include "bus/bus_bounds.hpp"

namespace lc {

// The bus daemon itself, which owns the names and routes the signals.
inline constexpr const char *message_bus_name = "org.freedesktop.DBus";
inline constexpr const char *message_bus_path = "/org/freedesktop/DBus";

// Flags of a connection opened to the system bus by hand.
inline constexpr GDBusConnectionFlags own_bus_connection_flags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

// The kept connection if it is open, else a new one, which is kept from
// then on; empty with `error` set when no connection can be had, e.g. while
// the bus is down. Connecting blocks for at most `timeout_ms` in all, also
// against a bus daemon that accepts a connection and then never answers,
// be it our own or the shared one (the error is then G_IO_ERROR_TIMED_OUT);
// no lock is held meanwhile.
Handle<GDBusConnection> system_bus(GError **error, int timeout_ms = bus_bounds().setup_ms);

// While one lives on a thread, the lookups made there (connecting
// included) share one deadline, `timeout_ms` from its creation; an inner
// one cannot extend an outer one. Without one, each lookup has the lookup
// bound to itself.
class LookupDeadline {
  public:
    explicit LookupDeadline(int timeout_ms = bus_bounds().lookup_ms);
    ~LookupDeadline();
    LookupDeadline(const LookupDeadline &) = delete;
    LookupDeadline &operator=(const LookupDeadline &) = delete;

  private:
    gint64 deadline_us_;
    LookupDeadline *outer_;
    friend int lookup_time_left_ms();
};

// The milliseconds left to a lookup on this thread (at least 1, so that a
// call made after the deadline fails at once rather than using the bus
// library's default).
int lookup_time_left_ms();

// The kept connection if it is open; empty otherwise, and a kept connection
// that has closed is let go. No bus traffic.
Handle<GDBusConnection> open_system_bus();

// Offers a connection obtained elsewhere (asynchronously) as the one to
// keep. An open connection kept already stays, and is the one returned.
Handle<GDBusConnection> keep_system_bus(Handle<GDBusConnection> connection);

// The address GLib resolves for the system bus; empty with `error` set.
String system_bus_address(GError **error);

void keep_process_on_close(GDBusConnection *connection);

} // namespace lc
