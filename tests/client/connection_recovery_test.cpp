// Losing the system-bus connection under registered callbacks, in both
// forms: the process's connection closed, and the bus daemon restarted.
//
// The tests run in this order on purpose: the first makes the process's
// first system-bus connection inside a private-context handle's creation.
#include "client/client_handle.hpp"
#include "client/client_test_support.hpp"
#include "harness/private_bus.hpp"
#include "harness/test_timeouts.hpp"

#include <future>

namespace lc::test {
namespace {

constexpr const char *connection_lost = "lens_correction DBus connection lost";

class ConnectionRecoveryTest : public ListenerTest {
  protected:
    // Waits for the listener to stand on an open connection other than `lost`.
    bool wait_for_recovery(GDBusConnection *lost) {
        return wait_until([&] {
            ListenerSnapshot now = inspect_update_listener();
            return now.proxy_state == ProxyState::ready && now.connection.get() != lost &&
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
    Handle<GDBusConnection> lost = std::move(inspect_update_listener().connection);
    ASSERT_EQ(lost.get(), connection_of(client.get()).get());

    g_dbus_connection_close_sync(lost.get(), nullptr, nullptr);
    ASSERT_TRUE(wait_for_recovery(lost.get()));
    EXPECT_EQ(log.count(LOG_WARNING, connection_lost), 1);
    EXPECT_EQ(inspect_update_listener().callback_count, 1u);

    service->emit_update(Record{1, {0.5}, 0, 0});
    ASSERT_TRUE(flush_updates(*service, journal, 100));
    EXPECT_EQ(journal.count(1), 1);
    // The handle's next call goes out on the new connection.
    EXPECT_EQ(lens_correction_client_set_defaults(client.get()), 0);
    EXPECT_EQ(connection_of(client.get()).get(), inspect_update_listener().connection.get());
}

TEST_F(ConnectionRecoveryTest, ClosedSharedConnectionIsReplacedWhileAHandleStillHoldsIt) {
    Client client = make_client(ClientMode::synchronous);
    ASSERT_TRUE(client);
    UpdateRecorder first(1, journal), second(2, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    Handle<GDBusConnection> lost = std::move(inspect_update_listener().connection);

    g_dbus_connection_close_sync(lost.get(), nullptr, nullptr);
    ASSERT_TRUE(wait_for_recovery(lost.get()));
    EXPECT_EQ(log.count(LOG_WARNING, connection_lost), 1);
    EXPECT_EQ(first.registration()->func, UpdateRecorder::record);
    EXPECT_EQ(inspect_update_listener().callback_count, 2u);

    service->emit_update(Record{1, {0.5}, 0, 0});
    ASSERT_TRUE(flush_updates(*service, journal, 100));
    EXPECT_EQ(journal.count(1), 2);

    // A handle made now gets a working connection too.
    Client later = make_client(ClientMode::synchronous);
    ASSERT_TRUE(later);
    EXPECT_EQ(lens_correction_client_set_defaults(later.get()), 0);
}

TEST_F(ConnectionRecoveryTest, BusRestartIsRecoveredOnceAndAgainOnTheNextLoss) {
    Client client = make_client(ClientMode::synchronous);
    ASSERT_TRUE(client);
    UpdateRecorder first(1, journal), second(2, journal);
    ASSERT_TRUE(wait_for_listener_ready());

    for (uint32_t loss = 1; loss <= 2; ++loss) {
        SCOPED_TRACE(loss);
        Handle<GDBusConnection> lost = std::move(inspect_update_listener().connection);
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
    Handle<GDBusConnection> lost = std::move(inspect_update_listener().connection);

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

} // namespace
} // namespace lc::test
