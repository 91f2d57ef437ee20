/*
 * Gets the product name from preset device answers if there are any, otherwise by a synchronous
 * call on the system bus. A failed connection, a failed call or a reply of another shape is logged
 * and gives an empty handle.
 */
#include "bus/system_bus.hpp"
#include "platform/device_answers.hpp"
#include "platform/log.hpp"
#include "state/device_identification.hpp"

namespace lc {
namespace {

constexpr const char *step = "get_product_name";
constexpr const char *device_info_service = "com.quib.BasicDeviceInfo1";
constexpr const char *device_info_path = "/com/quib/BasicDeviceInfo1";

} // namespace

String get_product_name() {
    // Preset answers win before the bus is touched; the copy comes from g_strdup because String
    // releases with g_free.
    if (const auto &answers = device_answers())
        return String(g_strdup(answers->product_name.c_str()));
    Error error;
    // The library's one system-bus connection, reused while it is open.
    Handle<GDBusConnection> connection = system_bus(error.out(), lookup_time_left_ms());
    if (error)
        log_message(LOG_ERR, "%s: Failed to create DBus connection object (%s)", step, error->message);
    if (!connection) {
        log_message(LOG_ERR, "%s: connection error", step);
        return {};
    }
    const char *properties[] = {"ProdNbr"};
    // The "@as" variant is floating and the call consumes it, so it needs no owner here. The time
    // left is asked for again, since connecting may have used some.
    Handle<GVariant> reply(
        g_dbus_connection_call_sync(connection.get(), device_info_service, device_info_path, device_info_service, "Get",
                                    g_variant_new("(@as)", g_variant_new_strv(properties, 1)), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, lookup_time_left_ms(), nullptr, error.out()));
    if (error) {
        log_message(LOG_ERR, "%s: Failed to call 'Get' on %s, (%s)", step, device_info_service, error->message);
        return {};
    }
    // The child access and the lookup below need a tuple holding a dictionary, so the type is
    // checked first.
    if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(a{ss})"))) {
        log_message(LOG_ERR, "%s: unexpected reply of type %s from %s", step, g_variant_get_type_string(reply.get()),
                    device_info_service);
        return {};
    }
    Handle<GVariant> properties_reply(g_variant_get_child_value(reply.get(), 0));
    String name;
    // "s" stores a newly allocated string, which outlives the reply. If the key is absent or no
    // string, name stays empty and nothing is logged.
    g_variant_lookup(properties_reply.get(), "ProdNbr", "s", name.out());
    return name;
}

} // namespace lc
