// A process that never runs a main context: the handles, the block-type
// query and the configuration lookups leave nothing behind that waits for
// one, and they share one bus connection instead of opening one each.
#include "client/client_test_support.hpp"
#include "harness/fake_camera.hpp"
#include "harness/library_fixture.hpp"

namespace lc::test {
namespace {

// Calls through a handle of each mode, and the block type, `rounds` times;
// an update of the service arrives while the handles are alive.
void use_the_client(FakeLensCorrection &service, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        String type(lens_correction_client_get_type());
        EXPECT_STREQ(type.get(), "quib-p1");
        Client synchronous = make_client(ClientMode::synchronous);
        Client private_context = make_client(ClientMode::private_context);
        ASSERT_TRUE(synchronous && private_context);
        service.emit_update(Record{1, {0.5}, 0, 0});
        EXPECT_EQ(lens_correction_client_set_defaults(synchronous.get()), 0);
        EXPECT_EQ(lens_correction_client_set_defaults(private_context.get()), 0);
    }
}

TEST(WithoutAMainLoop, NothingWaitsOnTheCallersContext) {
    FakeCamera camera;
    FakeLensCorrection service;
    dispatch_pending(nullptr);
    use_the_client(service, 5);
    EXPECT_FALSE(g_main_context_pending(nullptr)) << "the global default context";

    Handle<GMainContext> own(g_main_context_new());
    g_main_context_push_thread_default(own.get());
    use_the_client(service, 5);
    g_main_context_pop_thread_default(own.get());
    EXPECT_FALSE(g_main_context_pending(own.get())) << "the thread-default context";
}

class SharedConnectionTest : public LibraryTest {};

TEST_F(SharedConnectionTest, LookupsHandlesAndTheBlockTypeReuseOneConnection) {
    FakeLensCorrection service;
    init_with(sample_configuration);
    const unsigned int before = connections_accepted();
    for (uint32_t i = 0; i < 50; ++i) {
        ASSERT_EQ(lens_correction_update(), 0);
        ASSERT_EQ(lens_correction_set_mode(i % 3), 0);
        String type(lens_correction_client_get_type());
        Client client = make_client(i % 2 ? ClientMode::synchronous : ClientMode::private_context);
        ASSERT_TRUE(client);
        ASSERT_EQ(lens_correction_client_set_defaults(client.get()), 0);
        EXPECT_FALSE(g_dbus_connection_get_exit_on_close(connection_of(client.get()).get()));
    }
    EXPECT_EQ(connections_accepted() - before, 1u) << "connections other than the probe's";
}

} // namespace
} // namespace lc::test
