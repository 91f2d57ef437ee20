/*
 * Stands in for two camera services by scripting one FakeService for each. The constructor claims
 * both bus names and installs good answers; every later setter replaces the responder for the same
 * interface and method, so the last call decides what the code under test sees. Removing a service
 * destroys its FakeService, which gives up the name.
 */
#include "harness/fake_camera.hpp"

namespace lc::test {
namespace {

constexpr const char *properties_interface = "org.freedesktop.DBus.Properties";

// Without a name the dictionary still holds ProdFullName, so the reply is well formed and lacks
// only the key ProdNbr.
GVariant *product_info_reply(const std::optional<std::string> &name) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&builder, "{ss}", "ProdFullName", "Fake camera");
    if (name)
        g_variant_builder_add(&builder, "{ss}", "ProdNbr", name->c_str());
    return g_variant_new("(a{ss})", &builder);
}

} // namespace

FakeCamera::FakeCamera(std::string product_name, std::string block_type)
    : device_info_(std::make_unique<FakeService>(device_info_name, "/com/quib/BasicDeviceInfo1")),
      image_control_(std::make_unique<FakeService>(image_control_name, "/com/quib/ImageControl/0/0")) {
    set_product_name(product_name);
    set_block_type(block_type);
}

void FakeCamera::set_product_name(const std::string &name) {
    // The name is captured by value because the responder runs later, on GDBus's worker thread,
    // and builds a new reply for each call.
    device_info_->on(device_info_name, "Get",
                     [name](const ReceivedCall &) { return Response::reply(product_info_reply(name)); });
}

void FakeCamera::fail_product_name(const std::string &error_name) {
    device_info_->on(device_info_name, "Get", Response::error(error_name));
}

void FakeCamera::answer_without_product_name() {
    device_info_->on(device_info_name, "Get",
                     [](const ReceivedCall &) { return Response::reply(product_info_reply(std::nullopt)); });
}

// device_info() is null from here on, so the methods that script the product name must not be
// called afterwards.
void FakeCamera::remove_device_info() { device_info_.reset(); }

void FakeCamera::set_block_type(const std::string &type) {
    // The responder does not look at the arguments: a Get for any property is answered with the
    // block type.
    image_control_->on(properties_interface, "Get", [type](const ReceivedCall &) {
        return Response::reply(g_variant_new("(v)", g_variant_new_string(type.c_str())));
    });
}

void FakeCamera::fail_block_type(const std::string &error_name) {
    image_control_->on(properties_interface, "Get", Response::error(error_name));
}

void FakeCamera::answer_block_type_of_other_type() {
    image_control_->on(properties_interface, "Get", [](const ReceivedCall &) {
        // The outer signature is still (v), so the reply passes a signature check and only the
        // type inside the variant is wrong.
        return Response::reply(g_variant_new("(v)", g_variant_new_int32(7)));
    });
}

void FakeCamera::remove_image_control() { image_control_.reset(); }

} // namespace lc::test
