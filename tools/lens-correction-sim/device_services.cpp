/*
 * Serves two small D-Bus objects from one set of facts, one through a method call and the other
 * through a property read. The constructor parses both interface descriptions and registers the
 * objects with a pointer to the stored facts; GDBus then calls the static handlers with that
 * pointer. The facts must therefore stay at the same address until the destructor has unregistered
 * both objects.
 */
#include "lens-correction-sim/device_services.hpp"

#include "common/reporting.hpp"

namespace lc::sim {
namespace {

// GDBus checks incoming calls against this description, so the signature here and the format
// strings in device_info_call must change together.
constexpr const char *device_info_xml = R"(<node>
  <interface name="com.quib.BasicDeviceInfo1">
    <method name="Get">
      <arg name="names" type="as" direction="in"/>
      <arg name="values" type="a{ss}" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr const char *image_control_xml = R"(<node>
  <interface name="com.quib.ImageControl">
    <property name="CamBlockType" type="s" access="read"/>
  </interface>
</node>)";

// Answers the properties it knows and leaves out the others.
void device_info_call(GDBusConnection *, const char *, const char *, const char *, const char *method,
                      GVariant *parameters, GDBusMethodInvocation *invocation, gpointer facts_pointer) {
    const auto *facts = static_cast<const DeviceFacts *>(facts_pointer);
    (void)method; // "Get" is the only method of the interface
    // The "as" format allocates a new iterator, which the handle has to release.
    Handle<GVariantIter> names;
    g_variant_get(parameters, "(as)", names.out());
    GVariantBuilder values;
    g_variant_builder_init(&values, G_VARIANT_TYPE("a{ss}"));
    // "&s" lends a pointer into `parameters`, so the names are not freed here.
    const char *name = nullptr;
    // An empty request, or one with unknown names only, still gets a reply: an empty dictionary.
    while (g_variant_iter_next(names.get(), "&s", &name))
        if (g_str_equal(name, "ProdNbr"))
            g_variant_builder_add(&values, "{ss}", name, facts->product_name.c_str());
    // Building the tuple consumes the builder's contents, so no separate clear is needed.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{ss})", &values));
}

GVariant *image_control_property(GDBusConnection *, const char *, const char *, const char *, const char *, GError **,
                                 gpointer facts_pointer) {
    // "CamBlockType" is the only property of the interface.
    return g_variant_new_string(static_cast<const DeviceFacts *>(facts_pointer)->block_type.c_str());
}

// The slots are method call, property read and property write, in that order; an interface without
// methods or writable properties leaves those null.
const GDBusInterfaceVTable device_info_vtable{device_info_call, nullptr, nullptr, {}};
const GDBusInterfaceVTable image_control_vtable{nullptr, image_control_property, nullptr, {}};

Handle<GDBusNodeInfo> parse_node(const char *xml) {
    Error error;
    Handle<GDBusNodeInfo> node(g_dbus_node_info_new_for_xml(xml, error.out()));
    if (!node)
        throw tools::Failure(std::string("bad introspection data: ") + error->message);
    return node;
}

// Takes the node's first interface, so each description must declare the one to serve first. No
// free function is passed because the facts stay with the caller.
guint register_object(GDBusConnection *connection, const char *path, GDBusNodeInfo *node,
                      const GDBusInterfaceVTable &vtable, DeviceFacts *facts) {
    Error error;
    const guint id =
        g_dbus_connection_register_object(connection, path, node->interfaces[0], &vtable, facts, nullptr, error.out());
    // GDBus never hands out 0 as a registration id; it marks failure, with `error` set.
    if (id == 0)
        throw tools::Failure(std::string("cannot register ") + path + ": " + error->message);
    return id;
}

} // namespace

DeviceServices::DeviceServices(GDBusConnection *connection, DeviceFacts facts)
    : connection_(ref_object(connection)), device_info_(parse_node(device_info_xml)),
      image_control_(parse_node(image_control_xml)), facts_(std::move(facts)) {
    device_info_id_ =
        register_object(connection, "/com/quib/BasicDeviceInfo1", device_info_.get(), device_info_vtable, &facts_);
    // A constructor that throws gets no destructor call, so the first registration is undone here;
    // otherwise GDBus would keep a pointer to facts that are gone.
    try {
        image_control_id_ = register_object(connection, "/com/quib/ImageControl/0/0", image_control_.get(),
                                            image_control_vtable, &facts_);
    } catch (...) {
        g_dbus_connection_unregister_object(connection, device_info_id_);
        throw;
    }
}

DeviceServices::~DeviceServices() {
    // Members are destroyed after this body, so the facts and the connection are still alive while
    // the objects are withdrawn.
    g_dbus_connection_unregister_object(connection_.get(), image_control_id_);
    g_dbus_connection_unregister_object(connection_.get(), device_info_id_);
}

} // namespace lc::sim
