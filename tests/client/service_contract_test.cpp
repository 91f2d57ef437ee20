// The contract table against the shipped interface description: the same
// methods, each with the argument and reply signatures the XML gives, and
// the signal with the parameter record as its body.
#include "base/handle.hpp"
#include "client/parameter_record.hpp"
#include "client/service_address.hpp"
#include "client/service_contract.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lc::test {
namespace {

// Parses the shipped XML into GLib's introspection structures and holds the library's own table of
// methods against them, by name and by signature. The argument types are joined inside parentheses
// to give the tuple type the table stores: "u" and "ad" become "(uad)", and a null or empty list
// becomes "()". A separate test packs a parameter record and unpacks it again, without a bus.
std::string signature(GDBusArgInfo **args) {
    std::string text = "(";
    for (GDBusArgInfo **arg = args; arg && *arg; ++arg)
        text += (*arg)->signature;
    return text + ")";
}

// Gives an empty handle when the file cannot be read or parsed; the caller has to check for it
// before looking anything up.
Handle<GDBusNodeInfo> shipped_interface() {
    String xml;
    Error error;
    if (!g_file_get_contents(LC_INTERFACE_XML, xml.out(), nullptr, error.out()))
        return {};
    return Handle<GDBusNodeInfo>(g_dbus_node_info_new_for_xml(xml.get(), error.out()));
}

TEST(ServiceContract, MatchesTheShippedInterface) {
    Handle<GDBusNodeInfo> node = shipped_interface();
    ASSERT_TRUE(node);
    // Borrowed from the node, like the method, signal and argument descriptions below, so the node
    // has to outlive them all.
    GDBusInterfaceInfo *interface = g_dbus_node_info_lookup_interface(node.get(), service_interface);
    ASSERT_NE(interface, nullptr);

    std::set<std::string> in_xml, in_table;
    for (GDBusMethodInfo **method = interface->methods; method && *method; ++method)
        in_xml.insert((*method)->name);
    for (const MethodContract &method : service_methods) {
        SCOPED_TRACE(method.name);
        in_table.insert(method.name);
        GDBusMethodInfo *info = g_dbus_interface_info_lookup_method(interface, method.name);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(signature(info->in_args), method.arguments);
        EXPECT_EQ(signature(info->out_args), method.reply);
    }
    // The loop above finds table entries that the XML lacks; comparing the sets also finds XML
    // methods that the table lacks.
    EXPECT_EQ(in_table, in_xml);

    GDBusSignalInfo *updated = g_dbus_interface_info_lookup_signal(interface, updated_signal);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(signature(updated->args), parameter_record_type);
    // D-Bus error names follow the same syntax as interface names, so GLib's interface check
    // serves for them.
    for (const auto &recognised : recognised_errors)
        EXPECT_TRUE(g_dbus_is_interface_name(recognised.remote_name)) << recognised.remote_name;
}

TEST(ServiceContract, RecordsPackAndUnpack) {
    const double values[] = {0.5, -1.25};
    Handle<GVariant> record(g_variant_ref_sink(pack_parameter_record(2, 2, values, -3, 4)));
    ASSERT_TRUE(g_variant_is_of_type(record.get(), G_VARIANT_TYPE(contract(Method::GetParameters).reply)));
    const auto unpacked = unpack_parameter_record(record.get());
    ASSERT_TRUE(unpacked && unpacked->count_matches_values());
    EXPECT_EQ(unpacked->param_u, 2u);
    EXPECT_EQ(unpacked->param_i1, -3);
    EXPECT_EQ(unpacked->param_i2, 4);
    Handle<double> copy = unpacked->copy_values();
    EXPECT_EQ(copy.get()[1], -1.25);
}

} // namespace
} // namespace lc::test
