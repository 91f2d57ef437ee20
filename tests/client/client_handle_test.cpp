// The handle's two modes and the blocking call beneath every method.
#include "client/client_handle.hpp"
#include "client/client_test_support.hpp"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace lc::test {
namespace {

class ClientModeTest : public ::testing::TestWithParam<ClientMode> {
  protected:
    // Held by pointer so that a test can end the service, or put a new one in its place, while a
    // handle lives on.
    std::unique_ptr<FakeLensCorrection> service = std::make_unique<FakeLensCorrection>();
};

TEST_P(ClientModeTest, HandleCarriesALoopAndContextOnlyInPrivateContextMode) {
    Client client = make_client(GetParam());
    ASSERT_TRUE(client);
    EXPECT_NE(connection_of(client.get()).get(), nullptr);
    EXPECT_EQ(client->loop.get() != nullptr, GetParam() == ClientMode::private_context);
    EXPECT_EQ(client->context.get() != nullptr, GetParam() == ClientMode::private_context);
    EXPECT_EQ(lens_correction_client_set_defaults(client.get()), 0);
    EXPECT_EQ(service->calls("ResetToDefaults").size(), 1u);
}

TEST_P(ClientModeTest, CreationLeavesTheCallersThreadDefaultContextAsItWas) {
    Handle<GMainContext> own(g_main_context_new());
    g_main_context_push_thread_default(own.get());
    Client client = make_client(GetParam());
    EXPECT_EQ(g_main_context_get_thread_default(), own.get());
    // Popped before `client` is asserted: a failing ASSERT_TRUE returns from the test and would
    // leave `own` as this thread's default for the tests after it.
    g_main_context_pop_thread_default(own.get());
    ASSERT_TRUE(client);
    EXPECT_EQ(g_main_context_get_thread_default(), nullptr);
    // A call pushes and pops the private context around its own wait.
    EXPECT_EQ(lens_correction_client_set_defaults(client.get()), 0);
    EXPECT_EQ(g_main_context_get_thread_default(), nullptr);
    // Nothing of the handle waits on the context it was made in.
    client.reset();
    EXPECT_FALSE(g_main_context_pending(own.get()));
}

TEST_P(ClientModeTest, HandleIsMadeWithoutAServiceOwner) {
    // The fake goes before the handle is made, so creation has only the bus to rely on; the
    // missing service shows in the call, as -1.
    service.reset();
    Client client = make_client(GetParam());
    ASSERT_TRUE(client);
    EXPECT_EQ(lens_correction_client_set_defaults(client.get()), -1);
}

// The next call on an existing handle goes to the service's new owner,
// although no main context has run since the restart.
TEST_P(ClientModeTest, CallAfterAServiceRestartReachesTheNewOwner) {
    Client client = make_client(GetParam());
    ASSERT_TRUE(client);
    ASSERT_EQ(lens_correction_client_set_mode(client.get(), 1), 0);

    // Reset first: the assignment alone would build the new fake before destroying the old one,
    // and two would exist at once.
    service.reset();
    service = std::make_unique<FakeLensCorrection>();

    EXPECT_EQ(lens_correction_client_set_mode(client.get(), 2), 0);
    // The new fake has recorded only the second call, as the first went to the old one. Asserting
    // the size guards the index below.
    ASSERT_EQ(service->calls("SetMode").size(), 1u);
    EXPECT_EQ(service->calls("SetMode")[0].text(), "(2,)");
}

INSTANTIATE_TEST_SUITE_P(BothModes, ClientModeTest,
                         ::testing::Values(ClientMode::private_context, ClientMode::synchronous), mode_name);

TEST(PrivateContextCall, DispatchesNothingButItsOwnContextWhileItWaits) {
    FakeLensCorrection service;
    service.service().on(lens_correction_interface, "ResetToDefaults", [](const ReceivedCall &) {
        g_usleep(100 * 1000); // keeps the caller waiting a while
        return Response::empty_reply();
    });
    Client client = make_client(ClientMode::private_context);
    ASSERT_TRUE(client);

    bool timer_ran = false;
    // Due at once, but attached to the global default context, so it runs only if something
    // iterates that context during the call's 100 ms wait.
    g_timeout_add(
        0, [](gpointer ran) { return *static_cast<bool *>(ran) = true, G_SOURCE_REMOVE; }, &timer_ran);
    EXPECT_EQ(lens_correction_client_set_defaults(client.get()), 0);
    EXPECT_FALSE(timer_ran);
    // Shows that the timer could have run: the flag stayed false because nothing had iterated its
    // context.
    EXPECT_TRUE(wait_until([&] { return timer_ran; }));
}

TEST(SynchronousCall, OneHandleServesOverlappingCallsFromManyThreads) {
    FakeLensCorrection service;
    Client client = make_client(ClientMode::synchronous);
    ASSERT_TRUE(client);
    // Constants, because `size_t{threads * calls_each}` (8 * 20 = 160) would otherwise be a
    // narrowing conversion, which braces refuse.
    constexpr int threads = 8, calls_each = 20;
    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < calls_each; ++i)
                if (lens_correction_client_set_mode(client.get(), t) != 0)
                    ++failures;
        });
    // Joined before the totals are read, so that no call is still adding to them, and before the
    // handle the threads use is released.
    for (auto &caller : callers)
        caller.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(service.calls("SetMode").size(), size_t{threads * calls_each});
}

TEST(HandleRelease, IgnoresNull) { lens_correction_client_set_free(nullptr); }

} // namespace
} // namespace lc::test
