#include "client/last_call_error.hpp"

#include "base/handle.hpp"
#include "bus/bus_bounds.hpp"
#include "lens_correction.h"

#include <gio/gio.h>

#include <cstdarg>
#include <new>
#include <string>

namespace lc {
namespace {

// D-Bus's own names for a call that got no reply in time and for a bus
// that could not be reached or was lost, so that a caller compares names
// alone whatever went wrong.
constexpr const char *no_reply_name = "org.freedesktop.DBus.Error.NoReply";
constexpr const char *no_server_name = "org.freedesktop.DBus.Error.NoServer";
constexpr const char *disconnected_name = "org.freedesktop.DBus.Error.Disconnected";

struct CallError {
    Error error;
    std::string name;
    std::string message;
    std::string line;
};

void free_call_error(gpointer error) { delete static_cast<CallError *>(error); }

// GLib's per-thread slot rather than thread_local, which would make the
// library depend on the dynamic loader's TLS support library by name. The
// slot frees its record when it is replaced and when the thread ends.
GPrivate last_error = G_PRIVATE_INIT(free_call_error);

std::string name_of(const GError *error, bool reached_bus) {
    if (String remote{g_dbus_error_get_remote_error(error)})
        return remote.get();
    if (!reached_bus)
        return no_server_name;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return no_reply_name;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))
        return disconnected_name;
    return String(g_dbus_error_encode_gerror(error)).get();
}

std::string message_of(const GError *error, bool reached_bus) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) && reached_bus)
        return "no reply within " + std::to_string(bus_bounds().call_ms) + " ms";
    Error stripped(g_error_copy(error));
    g_dbus_error_strip_remote_error(stripped.get());
    return stripped->message;
}

// Out of memory the record is left empty: the return code still tells of
// the failure.
void keep(GError *error, bool reached_bus) {
    Error owned(error);
    CallError *record = nullptr;
    if (owned) {
        try {
            record = new CallError{{}, name_of(owned.get(), reached_bus), message_of(owned.get(), reached_bus), {}};
            record->line = record->name + ": " + record->message;
            record->error = std::move(owned);
        } catch (const std::bad_alloc &) {
            delete record;
            record = nullptr;
        }
    }
    g_private_replace(&last_error, record);
}

const CallError *current() noexcept { return static_cast<const CallError *>(g_private_get(&last_error)); }

} // namespace

void record_call_error(const GError *error, bool reached_bus) {
    keep(error ? g_error_copy(error) : nullptr, reached_bus);
}

void record_client_error(GDBusError code, const char *format, ...) {
    va_list args;
    va_start(args, format);
    String message(g_strdup_vprintf(format, args));
    va_end(args);
    keep(g_error_new_literal(G_DBUS_ERROR, code, message.get()), true);
}

const GError *last_call_error() noexcept {
    const CallError *record = current();
    return record ? record->error.get() : nullptr;
}

const char *last_call_error_name() noexcept {
    const CallError *record = current();
    return record ? record->name.c_str() : nullptr;
}

const char *last_call_error_message() noexcept {
    const CallError *record = current();
    return record ? record->message.c_str() : nullptr;
}

const char *last_call_error_line() noexcept {
    const CallError *record = current();
    return record ? record->line.c_str() : nullptr;
}

} // namespace lc

extern "C" const char *lens_correction_client_last_error(void) { return lc::last_call_error_line(); }

extern "C" const char *lens_correction_client_last_error_name(void) { return lc::last_call_error_name(); }

extern "C" const char *lens_correction_client_last_error_message(void) { return lc::last_call_error_message(); }
