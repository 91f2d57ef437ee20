/*
 * Lets client tests drive the library's asynchronous work from the test thread and see what came
 * of it. The waits poll a condition while iterating the global default main context, and the
 * listener waits build on them by taking fresh snapshots of the subscription. A recorder's static
 * callback appends to a journal under the journal's lock, so a test can poll the counts while
 * updates arrive. The fixture ties these together: it checks for leftover registrations at both
 * ends and uses a marker update to tell when earlier ones are in.
 */
#include "client/client_test_support.hpp"

#include "client/client_handle.hpp"
#include "harness/private_bus.hpp"
#include "harness/test_timeouts.hpp"

#include <algorithm>
#include <cstring>

namespace lc::test {

Client make_client(ClientMode mode) { return Client(lens_correction_client_set_init(static_cast<int>(mode))); }

std::string mode_name(const ::testing::TestParamInfo<ClientMode> &info) {
    return info.param == ClientMode::synchronous ? "synchronous" : "private_context";
}

void dispatch_pending(GMainContext *context) {
    // Never blocks, but a source that stays ready would keep this loop going for ever.
    while (g_main_context_iteration(context, FALSE)) {
    }
}

bool wait_until(const std::function<bool()> &done, int deadline_ms) {
    // Monotonic time is in microseconds: 10000 ms at a scale of 1 gives 10,000,000. Widening to
    // gint64 first keeps the product from overflowing an int.
    const gint64 deadline = g_get_monotonic_time() + gint64{scaled_ms(deadline_ms)} * 1000;
    while (!done()) {
        if (g_get_monotonic_time() > deadline)
            return false;
        // Sleeps rather than blocks in the context, since `done` may turn true through another
        // thread that wakes nothing here.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
    return true;
}

bool wait_for_listener_ready() {
    return wait_until([] { return inspect_update_subscription().state == SubscriptionState::ready; });
}

bool wait_for_listener_settled() {
    return wait_until([] {
        // One snapshot serves both tests, so that they speak of the same moment.
        const SubscriptionSnapshot now = inspect_update_subscription();
        return now.creations_in_flight == 0 && !now.retry_pending;
    });
}

bool close_connection(GDBusConnection *connection) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    const gint64 deadline = g_get_monotonic_time() + gint64{scaled_ms(10000)} * 1000;
    while (!g_dbus_connection_is_closed(connection)) {
        if (g_get_monotonic_time() > deadline)
            return false;
        g_usleep(1000);
    }
    return true;
}

Handle<GDBusConnection> connection_of(LensCorrectionClient *client) {
    // The reference is taken under the lock, as a call on another thread may replace the
    // connection.
    std::lock_guard guard(client->connection_lock);
    return ref_object(client->connection.get());
}

unsigned int connections_accepted() {
    Handle<GDBusConnection> probe(g_dbus_connection_new_for_address_sync(
        PrivateBus::instance().address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    if (!probe)
        return 0;
    const char *name = g_dbus_connection_get_unique_name(probe.get());
    // For ":1.42" this points at ".42", so the result is 42. The text belongs to the probe, which
    // must outlive the parsing below.
    const char *serial = name ? std::strrchr(name, '.') : nullptr;
    g_dbus_connection_close_sync(probe.get(), nullptr, nullptr);
    return serial ? static_cast<unsigned int>(g_ascii_strtoull(serial + 1, nullptr, 10)) : 0;
}

std::vector<Delivery> UpdateRecorder::Journal::snapshot() const {
    std::lock_guard guard(lock);
    return deliveries;
}

int UpdateRecorder::Journal::count(uint32_t param_u) const {
    std::lock_guard guard(lock);
    return static_cast<int>(
        std::count_if(deliveries.begin(), deliveries.end(), [&](const Delivery &d) { return d.param_u == param_u; }));
}

// Registering comes last, so that `record` finds the id and journal already set.
UpdateRecorder::UpdateRecorder(int id, Journal &journal)
    : id_(id), journal_(journal), registration_(lens_correction_client_register_updated_callback(record, this)) {}

UpdateRecorder::~UpdateRecorder() { lens_correction_client_free_updated_callback(registration_); }

void UpdateRecorder::record(void *self, uint32_t param_u, uint32_t count, const double *values, int32_t param_i1,
                            int32_t param_i2) {
    auto *recorder = static_cast<UpdateRecorder *>(self);
    // Keeps a null array distinct from an empty one; both leave `values` empty.
    Delivery delivery{recorder->id_, param_u, {}, values == nullptr, param_i1, param_i2};
    if (values)
        delivery.values.assign(values, values + count);
    std::lock_guard guard(recorder->journal_.lock);
    recorder->journal_.deliveries.push_back(delivery);
}

void ListenerTest::SetUp() { ASSERT_EQ(inspect_update_subscription().callback_count, 0u); }

void ListenerTest::TearDown() {
    EXPECT_EQ(inspect_update_subscription().callback_count, 0u) << "a test left a registration behind";
    // Overtaken creations and retries finish on this context, then what
    // their clean-up queued there.
    EXPECT_TRUE(wait_for_listener_settled());
    dispatch_pending(nullptr);
}

::testing::AssertionResult ListenerTest::flush_updates(FakeLensCorrection &service, UpdateRecorder::Journal &journal,
                                                       uint32_t marker) {
    // The marker must be new to this journal: an earlier delivery with the same number would end
    // the wait at once.
    service.emit_update(Record{marker, {}, 0, 0});
    if (wait_until([&] { return journal.count(marker) > 0; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "marker update " << marker << " never arrived";
}

} // namespace lc::test
