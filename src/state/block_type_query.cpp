#include "state/block_type_query.hpp"

#include "bus/system_bus.hpp"
#include "platform/device_answers.hpp"
#include "platform/log.hpp"

namespace lc {
namespace {

constexpr const char *image_control_service = "com.quib.ImageControl";
constexpr const char *image_control_path = "/com/quib/ImageControl/0/0";

// The remote D-Bus error name, or the message of a local error.
String describe(const GError *error) {
    char *remote = g_dbus_error_get_remote_error(error);
    return String(remote ? remote : g_strdup(error->message));
}

} // namespace

String query_block_type(bool force_bdc_off) {
    if (force_bdc_off)
        return String(g_strdup("force-bdc-off"));
    if (const auto &answers = device_answers())
        return String(answers->block_type ? g_strdup(answers->block_type->c_str()) : nullptr);

    // A plain call on the library's connection: a proxy would subscribe to
    // the service's name owner, and its clean-up would wait for the main
    // context of the calling thread to run.
    LookupDeadline deadline;
    Error error;
    Handle<GDBusConnection> bus = system_bus(error.out(), lookup_time_left_ms());
    if (!bus) {
        log_message(LOG_INFO, "Failed to create proxy: %s", error ? describe(error.get()).get() : "unknown error");
        return {};
    }
    Handle<GVariant> reply(g_dbus_connection_call_sync(
        bus.get(), image_control_service, image_control_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", image_control_service, "CamBlockType"), nullptr, G_DBUS_CALL_FLAGS_NONE,
        lookup_time_left_ms(), nullptr, error.out()));
    if (error) {
        log_message(LOG_INFO, "Dbus call failed: %s", describe(error.get()).get());
        return {};
    }
    if (!reply) {
        log_message(LOG_INFO, "Dbus call failed: no result returned");
        return {};
    }
    Handle<GVariant> value;
    if (g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(v)")))
        g_variant_get(reply.get(), "(v)", value.out());
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) {
        log_message(LOG_INFO, "Dbus call failed: reply of type %s is no block type",
                    g_variant_get_type_string(value ? value.get() : reply.get()));
        return {};
    }
    return String(g_variant_dup_string(value.get(), nullptr));
}

} // namespace lc
