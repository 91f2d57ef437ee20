// Losing the system-bus connection under registered callbacks, in both
// forms: the process's connection closed, and the bus daemon restarted.
//
// The tests run in this order on purpose: the first makes the process's
// first system-bus connection inside a private-context handle's creation.
#include "bus/system_bus.hpp"
#include "client/client_handle.hpp"
#include "client/client_test_support.hpp"
#include "harness/private_bus.hpp"
#include "harness/test_timeouts.hpp"

#include <algorithm>
#include <cstdio>
#include <future>
#include <ostream>

namespace lc::test {
namespace {

constexpr const char *connection_lost = "lens_correction DBus connection lost";

class ConnectionRecoveryTest : public ListenerTest {
  protected:
    // Waits for the listener to stand on an open connection other than `lost`.
    bool wait_for_recovery(GDBusConnection *lost) {
        return wait_until([&] {
            SubscriptionSnapshot now = inspect_update_subscription();
            return now.state == SubscriptionState::ready && now.connection.get() != lost &&
                   !g_dbus_connection_is_closed(now.connection.get());
        });
    }

    LogCapture log;
    std::unique_ptr<FakeLensCorrection> service = std::make_unique<FakeLensCorrection>();
    UpdateRecorder::Journal journal;
};

TEST_F(ConnectionRecoveryTest, ConnectionMadeByAPrivateContextHandleIsWatchedForLoss) {
    Client client = make_client(ClientMode::private_context);
    ASSERT_TRUE(client);
    UpdateRecorder recorder(1, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    Handle<GDBusConnection> lost = std::move(inspect_update_subscription().connection);
    ASSERT_EQ(lost.get(), connection_of(client.get()).get());

    g_dbus_connection_close_sync(lost.get(), nullptr, nullptr);
    ASSERT_TRUE(wait_for_recovery(lost.get()));
    EXPECT_EQ(log.count(LOG_WARNING, connection_lost), 1);
    EXPECT_EQ(inspect_update_subscription().callback_count, 1u);

    service->emit_update(Record{1, {0.5}, 0, 0});
    ASSERT_TRUE(flush_updates(*service, journal, 100));
    EXPECT_EQ(journal.count(1), 1);
    // The handle's next call goes out on the new connection.
    EXPECT_EQ(lens_correction_client_set_defaults(client.get()), 0);
    EXPECT_EQ(connection_of(client.get()).get(), inspect_update_subscription().connection.get());
}

TEST_F(ConnectionRecoveryTest, ClosedSharedConnectionIsReplacedWhileAHandleStillHoldsIt) {
    Client client = make_client(ClientMode::synchronous);
    ASSERT_TRUE(client);
    UpdateRecorder first(1, journal), second(2, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    Handle<GDBusConnection> lost = std::move(inspect_update_subscription().connection);

    g_dbus_connection_close_sync(lost.get(), nullptr, nullptr);
    ASSERT_TRUE(wait_for_recovery(lost.get()));
    EXPECT_EQ(log.count(LOG_WARNING, connection_lost), 1);
    EXPECT_EQ(first.registration()->func, UpdateRecorder::record);
    EXPECT_EQ(inspect_update_subscription().callback_count, 2u);

    service->emit_update(Record{1, {0.5}, 0, 0});
    ASSERT_TRUE(flush_updates(*service, journal, 100));
    EXPECT_EQ(journal.count(1), 2);

    // A handle made now gets a working connection too.
    Client later = make_client(ClientMode::synchronous);
    ASSERT_TRUE(later);
    EXPECT_EQ(lens_correction_client_set_defaults(later.get()), 0);
}

// The recovery finds the library's connection open again, made by a
// handle or a lookup before the recovery ran, and subscribes on it.
TEST_F(ConnectionRecoveryTest, RecoverySubscribesOnAConnectionMadeMeanwhile) {
    UpdateRecorder recorder(1, journal);
    ASSERT_EQ(inspect_update_subscription().state, SubscriptionState::ready);
    Handle<GDBusConnection> lost = std::move(inspect_update_subscription().connection);

    ASSERT_TRUE(close_connection(lost.get()));
    Error error;
    Handle<GDBusConnection> current = system_bus(error.out());
    ASSERT_TRUE(current) << error->message;
    ASSERT_TRUE(wait_for_recovery(lost.get()));
    EXPECT_EQ(inspect_update_subscription().connection.get(), current.get());
    service->emit_update(Record{1, {0.5}, 0, 0});
    ASSERT_TRUE(flush_updates(*service, journal, 100));
    EXPECT_EQ(journal.count(1), 1);
}

TEST_F(ConnectionRecoveryTest, BusRestartIsRecoveredOnceAndAgainOnTheNextLoss) {
    Client client = make_client(ClientMode::synchronous);
    ASSERT_TRUE(client);
    UpdateRecorder first(1, journal), second(2, journal);
    ASSERT_TRUE(wait_for_listener_ready());

    for (uint32_t loss = 1; loss <= 2; ++loss) {
        SCOPED_TRACE(loss);
        Handle<GDBusConnection> lost = std::move(inspect_update_subscription().connection);
        service.reset();
        PrivateBus::instance().stop();
        PrivateBus::instance().start();
        service = std::make_unique<FakeLensCorrection>();

        ASSERT_TRUE(wait_for_recovery(lost.get()));
        EXPECT_EQ(log.count(LOG_WARNING, connection_lost), static_cast<int>(loss));
        service->emit_update(Record{loss, {0.5}, 0, 0});
        ASSERT_TRUE(flush_updates(*service, journal, 100 + loss));
        EXPECT_EQ(journal.count(loss), 2);
    }
}

// A creation overtaken by a newer one must leave no "closed" handler of its
// own: one loss, one warning, one recovery.
TEST_F(ConnectionRecoveryTest, OvertakenCreationAddsNoSecondRecovery) {
    auto ignore = [](void *, uint32_t, uint32_t, const double *, int32_t, int32_t) {};
    lens_correction_client_free_updated_callback(lens_correction_client_register_updated_callback(ignore, nullptr));
    UpdateRecorder recorder(1, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    ASSERT_TRUE(wait_for_listener_settled()); // the overtaken creation has completed
    Handle<GDBusConnection> lost = std::move(inspect_update_subscription().connection);

    g_dbus_connection_close_sync(lost.get(), nullptr, nullptr);
    ASSERT_TRUE(wait_for_recovery(lost.get()));
    // Every handler of the loss ran in the one emission before the recovery;
    // whatever recovery they asked for has finished too.
    ASSERT_TRUE(wait_for_listener_settled());
    EXPECT_EQ(log.count(LOG_WARNING, connection_lost), 1);
    service->emit_update(Record{1, {0.5}, 0, 0});
    ASSERT_TRUE(flush_updates(*service, journal, 100));
    EXPECT_EQ(journal.count(1), 1);
}

// Runs the global default main context, as an application's main loop
// would, for `ms` of wall time; returns how often it woke up.
int run_default_context_for(int ms) {
    bool over = false;
    g_timeout_add(
        ms, [](gpointer flag) { return *static_cast<bool *>(flag) = true, G_SOURCE_REMOVE; }, &over);
    int wake_ups = 0;
    for (; !over; ++wake_ups)
        g_main_context_iteration(nullptr, TRUE);
    return wake_ups;
}

int deliveries(const UpdateRecorder::Journal &journal, int recorder, uint32_t param_u) {
    int count = 0;
    for (const auto &delivery : journal.snapshot())
        count += delivery.recorder == recorder && delivery.param_u == param_u;
    return count;
}

int messages_starting(const LogCapture &log, int priority, const std::string &start) {
    int count = 0;
    for (const auto &entry : log.entries())
        count += entry.priority == priority && entry.text.rfind(start, 0) == 0;
    return count;
}

// How long the bus stays down, and what the listener may do meanwhile:
// retries back off, so their number grows with the logarithm of the outage
// and then by one every few seconds; wake-ups are the retries' timers and
// completions, and the test's own.
struct Outage {
    int ms;
    uint64_t most_retries;
    int most_wake_ups;
};

void PrintTo(const Outage &outage, std::ostream *out) { *out << outage.ms << " ms"; }

std::string outage_name(const ::testing::TestParamInfo<Outage> &info) { return std::to_string(info.param.ms) + "ms"; }

class BusOutageTest : public ConnectionRecoveryTest, public ::testing::WithParamInterface<Outage> {};

TEST_P(BusOutageTest, UpdatesResumeOnceTheBusIsBack) {
    const Outage outage = GetParam();
    UpdateRecorder steady(1, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    Handle<GDBusConnection> lost = std::move(inspect_update_subscription().connection);
    const uint64_t retries_before = inspect_update_subscription().retries;

    service.reset();
    PrivateBus::instance().stop();
    int wake_ups = run_default_context_for(outage.ms / 2);
    // Made while the listener waits, it takes part once the bus is back.
    UpdateRecorder joined(2, journal);
    wake_ups += run_default_context_for(outage.ms - outage.ms / 2);
    const uint64_t retries = inspect_update_subscription().retries - retries_before;
    PrivateBus::instance().start();
    service = std::make_unique<FakeLensCorrection>();

    ASSERT_TRUE(wait_for_recovery(lost.get()));
    for (uint32_t u = 1; u <= 3; ++u)
        service->emit_update(Record{u, {0.5}, 0, 0});
    ASSERT_TRUE(flush_updates(*service, journal, 100));
    for (uint32_t u = 1; u <= 3; ++u) {
        EXPECT_EQ(deliveries(journal, 1, u), 1) << "update " << u;
        EXPECT_EQ(deliveries(journal, 2, u), 1) << "update " << u;
    }
    std::printf("bus down for %d ms: %llu retries, %d wake-ups of the default context\n", outage.ms,
                static_cast<unsigned long long>(retries), wake_ups);
    EXPECT_LE(retries, outage.most_retries);
    EXPECT_LE(wake_ups, outage.most_wake_ups);
    EXPECT_EQ(log.count(LOG_WARNING, connection_lost), 1);
    // A short outage may be over before the first retry, on a slow machine.
    const int failures_logged = messages_starting(log, LOG_WARNING, "lens_correction DBus connection not available");
    EXPECT_EQ(failures_logged, outage.ms >= 1500 ? 1 : std::min(failures_logged, 1)) << describe(log.entries());
    EXPECT_EQ(log.count(LOG_INFO, "lens_correction DBus connection recovered"), 1);
}

INSTANTIATE_TEST_SUITE_P(Outages, BusOutageTest,
                         ::testing::Values(Outage{200, 3, 20}, Outage{1500, 6, 30}, Outage{10000, 12, 60}),
                         outage_name);

class PendingCallTest : public ConnectionRecoveryTest, public ::testing::WithParamInterface<ClientMode> {};

// A call waiting for its reply ends as soon as the connection closes, long
// before its timeout would.
TEST_P(PendingCallTest, EndsWhenTheConnectionCloses) {
    service->never_answer("GetAlignment");
    UpdateRecorder recorder(1, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    Client client = make_client(GetParam());
    ASSERT_TRUE(client);
    Handle<GDBusConnection> held = connection_of(client.get());
    GDBusConnection *connection = held.get();

    auto result = std::async(std::launch::async, [&] {
        double alignment;
        return lens_correction_client_get_alignment(client.get(), &alignment);
    });
    ASSERT_TRUE(wait_until([&] { return !service->calls("GetAlignment").empty(); }));
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(scaled_ms(5000))), std::future_status::ready);
    EXPECT_EQ(result.get(), -1);
    EXPECT_TRUE(wait_for_recovery(connection));
}

INSTANTIATE_TEST_SUITE_P(BothModes, PendingCallTest,
                         ::testing::Values(ClientMode::private_context, ClientMode::synchronous), mode_name);

class HandleOverRestartTest : public ConnectionRecoveryTest, public ::testing::WithParamInterface<ClientMode> {};

// No registration keeps the listener busy: the handle is on its own.
TEST_P(HandleOverRestartTest, CallsFailAtOnceWhileTheBusIsDownAndWorkWhenItIsBack) {
    service->never_answer("GetAlignment");
    Client client = make_client(GetParam());
    ASSERT_TRUE(client);
    ASSERT_EQ(lens_correction_client_set_defaults(client.get()), 0);

    // A call under way when the bus goes ends with it, not with its timeout.
    auto pending = std::async(std::launch::async, [&] {
        double alignment;
        return lens_correction_client_get_alignment(client.get(), &alignment);
    });
    ASSERT_TRUE(wait_until([&] { return !service->calls("GetAlignment").empty(); }));
    service.reset();
    PrivateBus::instance().stop();
    ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(scaled_ms(5000))), std::future_status::ready);
    EXPECT_EQ(pending.get(), -1);
    ASSERT_TRUE(wait_until([&] { return g_dbus_connection_is_closed(connection_of(client.get()).get()); }));

    auto while_down = std::async(std::launch::async, [&] { return lens_correction_client_set_defaults(client.get()); });
    ASSERT_EQ(while_down.wait_for(std::chrono::milliseconds(scaled_ms(5000))), std::future_status::ready);
    EXPECT_EQ(while_down.get(), -1);

    PrivateBus::instance().start();
    service = std::make_unique<FakeLensCorrection>();
    EXPECT_EQ(lens_correction_client_set_defaults(client.get()), 0);
    EXPECT_EQ(service->calls("ResetToDefaults").size(), 1u);
    EXPECT_FALSE(g_dbus_connection_is_closed(connection_of(client.get()).get()));
}

INSTANTIATE_TEST_SUITE_P(BothModes, HandleOverRestartTest,
                         ::testing::Values(ClientMode::private_context, ClientMode::synchronous), mode_name);

} // namespace
} // namespace lc::test
