// A bus daemon that accepts connections and then answers nothing (stopped
// with SIGSTOP): every call of the library still returns within its bound,
// the setup or call bound for the client's handles, calls and
// registrations, the lookup bound in all for the start and the block-type
// query. The bounds are shortened to a tenth while the daemon is stopped,
// which also shows that no call waits out a fixed time of its own; they
// are asserted as upper limits with room for a loaded machine. What a call
// returns is checked too, so a call that returns early for a wrong reason
// does not pass.
#include "bus/system_bus.hpp"
#include "client/client_test_support.hpp"
#include "harness/library_fixture.hpp"
#include "harness/private_bus.hpp"
#include "harness/stalling_proxy.hpp"
#include "harness/test_timeouts.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace lc::test {
namespace {

constexpr BusBounds short_bounds{1000, 1000, 2500};
constexpr int handle_bound_ms = std::max(short_bounds.setup_ms, short_bounds.call_ms);
constexpr int lookup_bound_ms = short_bounds.lookup_ms;

// Room above a bound for scheduling on a loaded machine.
int upper_limit_ms(int bound_ms) { return bound_ms + scaled_ms(5000); }

gint64 now_ms() { return g_get_monotonic_time() / 1000; }

template <typename Call> gint64 elapsed_ms(Call &&call) {
    const gint64 start = now_ms();
    call();
    return now_ms() - start;
}

// Lets go of the library's kept connection, so that the next use connects.
void drop_kept_connection() {
    if (Handle<GDBusConnection> kept = open_system_bus()) {
        EXPECT_TRUE(close_connection(kept.get()));
    }
    EXPECT_FALSE(open_system_bus());
}

// What the header documents.
TEST(BusBounds, TheDefaultsAreInForce) {
    const BusBounds bounds = bus_bounds();
    EXPECT_EQ(bounds.setup_ms, 10000);
    EXPECT_EQ(bounds.call_ms, 10000);
    EXPECT_EQ(bounds.lookup_ms, 25000);
}

// Stops the daemon with the short bounds in force.
void hang_daemon(std::optional<BusBoundsScope> &bounds) {
    bounds.emplace(short_bounds);
    PrivateBus::instance().pause();
}

class HungDaemonTest : public ::testing::Test {
  protected:
    void TearDown() override { PrivateBus::instance().resume(); }
    std::optional<BusBoundsScope> bounds;
};

TEST_F(HungDaemonTest, HandleCreationThatMustConnectGivesUp) {
    drop_kept_connection();
    hang_daemon(bounds);
    Client client;
    const gint64 took = elapsed_ms([&] { client = make_client(ClientMode::synchronous); });
    EXPECT_FALSE(client);
    EXPECT_LT(took, upper_limit_ms(handle_bound_ms));
}

// After a restart the handle's next call must connect again; two threads
// calling at once are not queued one behind the other's connect.
TEST_F(HungDaemonTest, CallsThatMustReconnectGiveUpTogether) {
    Client client = make_client(ClientMode::synchronous);
    ASSERT_TRUE(client);
    Handle<GDBusConnection> before = connection_of(client.get());
    PrivateBus::instance().stop();
    ASSERT_TRUE(wait_until([&] { return g_dbus_connection_is_closed(before.get()); }));
    PrivateBus::instance().start();
    hang_daemon(bounds);

    gint64 took[2] = {0, 0};
    int results[2] = {0, 0};
    std::thread other(
        [&] { took[1] = elapsed_ms([&] { results[1] = lens_correction_client_set_mode(client.get(), 1); }); });
    took[0] = elapsed_ms([&] { results[0] = lens_correction_client_set_defaults(client.get()); });
    other.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i], -1);
        EXPECT_LT(took[i], upper_limit_ms(handle_bound_ms)) << "call " << i;
    }
}

TEST_F(HungDaemonTest, RegistrationGivesUpAndLeavesTheRecoveryToRetry) {
    drop_kept_connection();
    hang_daemon(bounds);
    UpdateRecorder::Journal journal;
    const gint64 took = elapsed_ms([&] { UpdateRecorder recorder(1, journal); });
    EXPECT_LT(took, upper_limit_ms(handle_bound_ms));
    EXPECT_EQ(inspect_update_subscription().callback_count, 0u);
}

class HungDaemonLookupTest : public LibraryTest {
  protected:
    ~HungDaemonLookupTest() override { PrivateBus::instance().resume(); }
    std::optional<BusBoundsScope> bounds;
};

TEST_F(HungDaemonLookupTest, StartGivesUpWithinOneBoundForAllItsLookups) {
    root.write_configuration(sample_configuration);
    // Connected already: the lookups' calls are what hangs.
    Error error;
    ASSERT_TRUE(system_bus(error.out()));
    hang_daemon(bounds);
    int result = 0;
    const gint64 took = elapsed_ms([&] { result = lens_correction_init(); });
    EXPECT_EQ(result, -1);
    EXPECT_LT(took, upper_limit_ms(lookup_bound_ms));
    EXPECT_TRUE(log.contains(LOG_ERR, "Failed to read lens correction configuration file")) << describe(log.entries());
}

TEST_F(HungDaemonLookupTest, BlockTypeQueryThatMustConnectGivesUp) {
    drop_kept_connection();
    hang_daemon(bounds);
    char *type = nullptr;
    const gint64 took = elapsed_ms([&] { type = lens_correction_client_get_type(); });
    EXPECT_EQ(type, nullptr);
    g_free(type);
    EXPECT_LT(took, upper_limit_ms(lookup_bound_ms));
}

// A bus that lets the library's first connection through and stalls the
// next (GLib's shared one): the handle is made, and the start ends, within
// their bounds all the same. A held connection is let go well after the
// limits, so that a wait without a bound of its own shows as one.
class StalledSecondConnectionTest : public LibraryTest {
  protected:
    StalledSecondConnectionTest() {
        drop_kept_connection();
        // The closed shared connection is let go by GLib once its "closed"
        // has been emitted; then the next one is a new connection.
        dispatch_pending(nullptr);
        g_setenv("DBUS_SYSTEM_BUS_ADDRESS", proxy.address().c_str(), TRUE);
        bounds.emplace(short_bounds);
    }
    ~StalledSecondConnectionTest() override {
        g_setenv("DBUS_SYSTEM_BUS_ADDRESS", PrivateBus::instance().address().c_str(), TRUE);
        drop_kept_connection();
    }

    // How long `call` blocked, printed for the record.
    template <typename Call> gint64 blocked_ms(const char *what, Call &&call) {
        const gint64 took = elapsed_ms(std::forward<Call>(call));
        std::printf("%s blocked for %lld ms with the second connection stalled\n", what, static_cast<long long>(took));
        return took;
    }

    StallingProxy proxy{PrivateBus::instance().address(), 1, upper_limit_ms(lookup_bound_ms) + scaled_ms(3000)};
    std::optional<BusBoundsScope> bounds;
};

TEST_F(StalledSecondConnectionTest, HandleCreationKeepsItsBound) {
    FakeLensCorrection service;
    Client client;
    const gint64 took =
        blocked_ms("lens_correction_client_set_init", [&] { client = make_client(ClientMode::synchronous); });
    EXPECT_LT(took, upper_limit_ms(handle_bound_ms));
    EXPECT_GE(proxy.held(), 1);
    // On the connection that was let through.
    ASSERT_TRUE(client);
    EXPECT_EQ(lens_correction_client_set_defaults(client.get()), 0);
}

TEST_F(StalledSecondConnectionTest, StartKeepsItsBound) {
    root.write_configuration(sample_configuration);
    const gint64 took = blocked_ms("lens_correction_init", [] { lens_correction_init(); });
    EXPECT_LT(took, upper_limit_ms(lookup_bound_ms));
    EXPECT_GE(proxy.held(), 1);
}

} // namespace
} // namespace lc::test
