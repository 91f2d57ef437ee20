// Registrations and updates by the ten thousand, with the process's bus
// connection lost every thousand: each update reaches each registration
// exactly once and the heap stays flat.
#include "client/client_test_support.hpp"
#include "soak/memory_in_use.hpp"

#include <atomic>
#include <cstdio>
#include <memory>

namespace lc::test {
namespace {

constexpr uint32_t updates = 10000;
constexpr uint32_t loss_every = 1000;
constexpr std::size_t allowed_growth = 16 * 1024;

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
    bool lose_connection() {
        Handle<GDBusConnection> lost = std::move(inspect_update_listener().connection);
        g_dbus_connection_close_sync(lost.get(), nullptr, nullptr);
        return wait_until([&] {
            ListenerSnapshot now = inspect_update_listener();
            return now.proxy_state == ProxyState::ready && now.connection.get() != lost.get() &&
                   !g_dbus_connection_is_closed(now.connection.get());
        });
    }

    LogCapture log;
    FakeLensCorrection service;
};

TEST_F(UpdateSoak, EveryUpdateArrivesOnceAcrossConnectionLosses) {
    Deliveries deliveries;
    // One registration stays for the whole run; one more comes and goes per update.
    LensCorrectionUpdatedCallback *steady = lens_correction_client_register_updated_callback(Deliveries::record,
                                                                                             &deliveries);
    ASSERT_TRUE(wait_for_listener_ready());
    std::size_t after_warm_up = 0;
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
        if (i == loss_every)
            after_warm_up = heap_in_use();
    }
    // Anything doubled would have arrived by the time a last marker does.
    service.emit_update(Record{updates, {}, 0, 0});
    ASSERT_TRUE(wait_until([&] { return deliveries.count[updates] >= 1; }));
    const std::size_t at_end = heap_in_use();
    lens_correction_client_free_updated_callback(steady);

    int wrong = 0;
    for (uint32_t i = 0; i < updates; ++i)
        wrong += deliveries.count[i] != 2;
    const long long growth = static_cast<long long>(at_end) - static_cast<long long>(after_warm_up);
    std::printf("%u updates to two registrations each, %d connection losses: %d delivered other than exactly once; "
                "heap %zu bytes after %u updates, %zu at the end (%+lld)\n",
                updates, losses, wrong, after_warm_up, loss_every, at_end, growth);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(log.count(LOG_WARNING, "lens_correction DBus connection lost"), losses);
    EXPECT_LE(growth, static_cast<long long>(allowed_growth));
}

} // namespace
} // namespace lc::test
