// With no system bus to reach, no handle can be made, and the caller
// learns why.
#include "client/client_test_support.hpp"
#include "harness/log_capture.hpp"
#include "harness/private_bus.hpp"

#include <string>

namespace lc::test {
namespace {

// Stops the private bus before each test and starts it again afterwards, so that handle creation
// finds nothing to connect to in either client mode. One test checks that the failed attempt
// leaves the thread-default main context alone. The other checks that the error name, the full
// error text and the log agree with each other.
class NoSystemBusTest : public ::testing::TestWithParam<ClientMode> {
  protected:
    void SetUp() override { PrivateBus::instance().stop(); }
    void TearDown() override { PrivateBus::instance().start(); }
};

TEST_P(NoSystemBusTest, CreationFailsAndLeavesTheThreadDefaultContextAsItWas) {
    EXPECT_FALSE(make_client(GetParam()));
    EXPECT_EQ(g_main_context_get_thread_default(), nullptr);

    // The attempt above began with no thread-default context. This one begins with one pushed,
    // which tells putting the caller's context back from merely clearing it.
    Handle<GMainContext> own(g_main_context_new());
    g_main_context_push_thread_default(own.get());
    EXPECT_FALSE(make_client(GetParam()));
    EXPECT_EQ(g_main_context_get_thread_default(), own.get());
    g_main_context_pop_thread_default(own.get());
}

TEST_P(NoSystemBusTest, CreationLogsAndKeepsWhyItFailed) {
    LogCapture log;
    EXPECT_FALSE(make_client(GetParam()));
    EXPECT_STREQ(lens_correction_client_last_error_name(), "org.freedesktop.DBus.Error.NoServer");
    const std::string reason = lens_correction_client_last_error();
    EXPECT_TRUE(reason.starts_with("org.freedesktop.DBus.Error.NoServer: ")) << reason;
    EXPECT_GT(std::string(lens_correction_client_last_error_message()).size(), 0u) << "the bus library's reason";
    // Comparing the whole vector also fails on a second entry, so one failed creation logs exactly
    // once.
    EXPECT_EQ(log.entries(), (std::vector<LogEntry>{{LOG_ERR, "lens_correction_client_set_init: " + reason}}))
        << describe(log.entries());
}

INSTANTIATE_TEST_SUITE_P(BothModes, NoSystemBusTest,
                         ::testing::Values(ClientMode::private_context, ClientMode::synchronous), mode_name);

} // namespace
} // namespace lc::test
