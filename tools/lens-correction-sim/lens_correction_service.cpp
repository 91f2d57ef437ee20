/*
 * Serves the lens-correction object on a D-Bus connection. The constructor parses the
 * introspection XML, seeds the state from the library's mode and registers the object with itself
 * as user data. GDBus then hands a call to the static method_call, which passes it to answer; that
 * finds the handler by name, runs it on the shared state and sends an error or a reply, then the
 * signal if something changed.
 */
#include "lens-correction-sim/lens_correction_service.hpp"

#include "common/reporting.hpp"
#include "lens-correction-sim/interface_xml.hpp"
#include "lens_correction.h"
#include "tools_interface/inspection.hpp"

#include <cstdio>
#include <cstring>

namespace lc::sim {
namespace {

const GDBusInterfaceVTable vtable_for(GDBusInterfaceMethodCallFunc call) { return {call, nullptr, nullptr, {}}; }

MethodHandler find_method(const char *name) {
    for (const MethodContract &method : service_methods)
        if (std::strcmp(method.name, name) == 0)
            return method_handler(method.method);
    return nullptr;
}

} // namespace

LensCorrectionService::LensCorrectionService(GDBusConnection *connection) : connection_(ref_object(connection)) {
    Error error;
    node_.reset(g_dbus_node_info_new_for_xml(lens_correction_interface_xml, error.out()));
    if (!node_)
        throw tools::Failure(std::string("bad introspection data: ") + error->message);
    GDBusInterfaceInfo *interface = g_dbus_node_info_lookup_interface(node_.get(), service_interface);
    if (!interface)
        throw tools::Failure("the introspection data has no interface com.quib.LensCorrection");
    // Only an in-range mode other than automatic_mode is taken over; otherwise manual_mode keeps
    // its initial value.
    const int32_t mode = lens_correction_get_mode();
    if (mode >= 0 && static_cast<uint32_t>(mode) < mode_count && mode != automatic_mode)
        state_.manual_mode = static_cast<uint32_t>(mode);
    static const GDBusInterfaceVTable vtable = vtable_for(method_call);
    registration_ =
        g_dbus_connection_register_object(connection, service_path, interface, &vtable, this, nullptr, error.out());
    // Zero is GDBus's failure value. Throwing here skips the destructor, so that unregisters only
    // an id that was really given.
    if (registration_ == 0)
        throw tools::Failure(std::string("cannot register the lens-correction service: ") + error->message);
}

LensCorrectionService::~LensCorrectionService() {
    // Runs before the members are destroyed, so the connection reference is still held.
    g_dbus_connection_unregister_object(connection_.get(), registration_);
}

// GDBus has checked the arguments against the interface before this runs.
void LensCorrectionService::method_call(GDBusConnection *, const char *, const char *, const char *, const char *method,
                                        GVariant *parameters, GDBusMethodInvocation *invocation, gpointer self) {
    static_cast<LensCorrectionService *>(self)->answer(method, parameters, invocation);
}

// Each path answers the invocation exactly once, since a return call takes it over.
void LensCorrectionService::answer(const char *method, GVariant *parameters, GDBusMethodInvocation *invocation) {
    const MethodHandler handle = find_method(method);
    if (!handle) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
        return;
    }
    MethodOutcome outcome = handle(state_, parameters);
    if (!outcome.error_name.empty()) {
        g_dbus_method_invocation_return_dbus_error(invocation, outcome.error_name.c_str(),
                                                   outcome.error_message.c_str());
        return;
    }
    // Null sends an empty tuple, so a handler without a reply value still answers.
    g_dbus_method_invocation_return_value(invocation, outcome.reply ? outcome.reply.get() : nullptr);
    if (outcome.changed)
        emit_updated();
}

void LensCorrectionService::emit_updated() {
    Error error;
    // The null destination broadcasts the signal. The caller already has its reply, so a failure
    // is only reported.
    if (!g_dbus_connection_emit_signal(connection_.get(), nullptr, service_path, service_interface,
                                       "LensCorrectionUpdated", configured_parameters(), error.out()))
        tools::report("cannot emit LensCorrectionUpdated: %s", error->message);
}

} // namespace lc::sim
