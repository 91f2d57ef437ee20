// Registrations and updates by the ten thousand, with the process's bus
// connection lost every 250: each update reaches each registration
// exactly once and the heap's trend stays flat.
#include "client/client_test_support.hpp"
#include "soak/heap_trend.hpp"
#include "soak/soak_limits.hpp"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

namespace lc::test {
namespace {

constexpr uint32_t updates = 10000;
constexpr uint32_t loss_every = 250;
// The first sample ends the warm-up.
constexpr uint32_t sample_every = 500;

// count[param_u]: how often that update reached a registration. The last
// one, param_u == updates, is a marker sent after all others.
struct Deliveries {
    std::unique_ptr<std::atomic<int>[]> count = std::make_unique<std::atomic<int>[]>(updates + 1);
    static void record(void *self, uint32_t param_u, uint32_t, const double *, int32_t, int32_t) {
        auto *deliveries = static_cast<Deliveries *>(self);
        if (param_u <= updates)
            ++deliveries->count[param_u];
    }
};

class UpdateSoak : public ListenerTest {
  protected:
    // Closes the listener's connection and waits for it to stand on another.
    // The lost connection is told by its unique name, so that the test holds
    // no reference that would keep it alive.
    bool lose_connection() {
        std::string lost_name;
        {
            Handle<GDBusConnection> lost = std::move(inspect_update_subscription().connection);
            lost_name = g_dbus_connection_get_unique_name(lost.get());
            g_dbus_connection_close_sync(lost.get(), nullptr, nullptr);
        }
        const bool recovered = wait_until([&] {
            SubscriptionSnapshot now = inspect_update_subscription();
            return now.state == SubscriptionState::ready && !g_dbus_connection_is_closed(now.connection.get()) &&
                   lost_name != g_dbus_connection_get_unique_name(now.connection.get());
        });
        // What the loss left queued is released before the next sample,
        // and the log, which would grow by the loss's messages, is emptied.
        wait_for_listener_settled();
        dispatch_pending(nullptr);
        warnings += log.count(LOG_WARNING, "lens_correction DBus connection lost");
        log.clear();
        return recovered;
    }

    int warnings = 0;

    LogCapture log;
    FakeLensCorrection service;
};

TEST_F(UpdateSoak, EveryUpdateArrivesOnceAcrossConnectionLosses) {
    Deliveries deliveries;
    // One registration stays for the whole run; one more comes and goes per update.
    LensCorrectionUpdatedCallback *steady =
        lens_correction_client_register_updated_callback(Deliveries::record, &deliveries);
    ASSERT_TRUE(wait_for_listener_ready());
    HeapTrend trend(updates / sample_every);
    int losses = 0;
    for (uint32_t i = 0; i < updates; ++i) {
        LensCorrectionUpdatedCallback *passing =
            lens_correction_client_register_updated_callback(Deliveries::record, &deliveries);
        service.emit_update(Record{i, {1.0, 0.0, 0.1, 0.0}, 960, 540});
        ASSERT_TRUE(wait_until([&] { return deliveries.count[i] >= 2; })) << "update " << i << " was lost";
        lens_correction_client_free_updated_callback(passing);
        if (i % loss_every == loss_every - 1) {
            ASSERT_TRUE(lose_connection()) << "no recovery after update " << i;
            ++losses;
        }
        if ((i + 1) % sample_every == 0)
            trend.sample(i + 1);
    }
    // Anything doubled would have arrived by the time a last marker does.
    service.emit_update(Record{updates, {}, 0, 0});
    ASSERT_TRUE(wait_until([&] { return deliveries.count[updates] >= 1; }));
    lens_correction_client_free_updated_callback(steady);

    int wrong = 0;
    for (uint32_t i = 0; i < updates; ++i)
        wrong += deliveries.count[i] != 2;
    std::printf("%u updates to two registrations each, %d connection losses: %d delivered other than exactly once; "
                "%s (limit %.2f)\n",
                updates, losses, wrong, trend.summary().c_str(), allowed_bytes_per_update);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(warnings, losses);
    EXPECT_LE(trend.bytes_per_cycle(), allowed_bytes_per_update);
}

} // namespace
} // namespace lc::test
