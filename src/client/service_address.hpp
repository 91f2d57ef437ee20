// Where the lens-correction service lives on the system bus, and how the
// client's proxies and calls are made. Shared by the handles and by the
// update listener.
#pragma once

#include <gio/gio.h>

namespace lc {

inline constexpr const char *service_name = "com.quib.LensCorrection";
inline constexpr const char *service_path = "/com/quib/LensCorrection";
inline constexpr const char *service_interface = "com.quib.LensCorrection";

// Properties are never read, so they are not loaded; signals stay
// subscribed and the bus may start the service on demand.
inline constexpr GDBusProxyFlags service_proxy_flags = G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES;

inline constexpr GDBusCallFlags service_call_flags = G_DBUS_CALL_FLAGS_NONE;

} // namespace lc
