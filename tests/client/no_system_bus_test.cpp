// With no system bus to reach, no handle can be made.
#include "client/client_test_support.hpp"
#include "harness/private_bus.hpp"

namespace lc::test {
namespace {

// PrivateBus::instance() is one bus shared through the process, so each case has to start it again
// for the tests that follow.
class NoSystemBusTest : public ::testing::TestWithParam<ClientMode> {
  protected:
    void SetUp() override { PrivateBus::instance().stop(); }
    void TearDown() override { PrivateBus::instance().start(); }
};

TEST_P(NoSystemBusTest, CreationFailsAndLeavesTheThreadDefaultContextAsItWas) {
    EXPECT_FALSE(make_client(GetParam()));
    EXPECT_EQ(g_main_context_get_thread_default(), nullptr);

    // The second attempt runs under a pushed context: a creation that failed after pushing a
    // context of its own would leave that one as the default instead of own.
    Handle<GMainContext> own(g_main_context_new());
    g_main_context_push_thread_default(own.get());
    EXPECT_FALSE(make_client(GetParam()));
    EXPECT_EQ(g_main_context_get_thread_default(), own.get());
    g_main_context_pop_thread_default(own.get());
}

INSTANTIATE_TEST_SUITE_P(BothModes, NoSystemBusTest,
                         ::testing::Values(ClientMode::private_context, ClientMode::synchronous), mode_name);

} // namespace
} // namespace lc::test
