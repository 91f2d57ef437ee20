// Registrations and the delivery of "LensCorrectionUpdated".
#include "client/client_test_support.hpp"
#include "harness/private_bus.hpp"

#include <atomic>
#include <set>
#include <thread>

namespace lc::test {
namespace {

// Registers update callbacks with the client, lets a fake service emit signals, and checks which
// callbacks received what. A recorder registers when it is constructed, ends its registration when
// it is destroyed, and writes its deliveries to a journal under its own number, so scopes in the
// tests decide who is listening. A test that expects an update waits until the journal counts it;
// one that expects none flushes the updates before it looks. The state of the shared subscription
// is read through inspect_update_subscription().
class UpdateListenerTest : public ListenerTest {
  protected:
    FakeLensCorrection service;
    UpdateRecorder::Journal journal;
};

TEST_F(UpdateListenerTest, EachUpdateReachesEveryCallbackNewestFirst) {
    UpdateRecorder first(1, journal), second(2, journal), third(3, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    service.emit_update(Record{5, {0.5, -1.5, 2.25}, -6, 7});
    // Waits for all three deliveries, since the comparison below needs the complete journal.
    ASSERT_TRUE(wait_until([&] { return journal.count(5) == 3; }));
    const std::vector<double> values{0.5, -1.5, 2.25};
    // The journal keeps the order of the calls: recorder 3 registered last and comes first. The
    // false says that the callback was given an array.
    EXPECT_EQ(journal.snapshot(),
              (std::vector<Delivery>{
                  {3, 5, values, false, -6, 7}, {2, 5, values, false, -6, 7}, {1, 5, values, false, -6, 7}}));
}

TEST_F(UpdateListenerTest, AnEmptyUpdateArrivesWithoutAnArray) {
    UpdateRecorder recorder(1, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    service.emit_update(Record{9, {}, 1, 2});
    ASSERT_TRUE(wait_until([&] { return journal.count(9) == 1; }));
    // The true records that no array was passed, which the empty list of values could not show by
    // itself.
    EXPECT_EQ(journal.snapshot().at(0), (Delivery{1, 9, {}, true, 1, 2}));
}

TEST_F(UpdateListenerTest, MalformedSignalsReachNoCallback) {
    UpdateRecorder recorder(1, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    // The last field overrides the announced count: three values are sent as four here and as two
    // in the next line.
    service.emit_update(Record{1, {0.1, 0.2, 0.3}, 0, 0, 4u});
    service.emit_update(Record{1, {0.1, 0.2, 0.3}, 0, 0, 2u});
    // A well-formed record, but under a signal name the library does not deliver.
    service.emit("LensCorrectionChanged", Record{1, {0.1}, 0, 0}.to_variant());
    // This body lacks the count, and the next one lacks the final integer. A null for "ad" makes
    // an empty array.
    service.emit("LensCorrectionUpdated", g_variant_new("(uadii)", 1u, nullptr, 0, 0));
    service.emit("LensCorrectionUpdated", g_variant_new("(uuadi)", 1u, 0u, nullptr, 0));
    ASSERT_TRUE(flush_updates(service, journal, 100));
    // All five signals carry 1 as their first number, so this one count covers them; the flush
    // uses 100 to stay apart.
    EXPECT_EQ(journal.count(1), 0);
}

TEST_F(UpdateListenerTest, SignalsFromAnyPeerButTheServiceOwnerReachNoCallback) {
    UpdateRecorder recorder(1, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    // Path, interface, signal name and record are all as the real service would send them; only
    // the sender differs.
    FakeService impostor("com.quib.Impostor", lens_correction_path);
    const char *listener_name = g_dbus_connection_get_unique_name(inspect_update_subscription().connection.get());
    impostor.emit_signal(lens_correction_interface, "LensCorrectionUpdated", Record{1, {0.5}, 0, 0}.to_variant());
    // Addressed to the listener's own connection, the signal is delivered by the bus without
    // regard to match rules, so the library itself has to turn it away.
    impostor.emit_signal(lens_correction_interface, "LensCorrectionUpdated", Record{1, {0.5}, 0, 0}.to_variant(),
                         listener_name);
    ASSERT_TRUE(flush_updates(service, journal, 100));
    EXPECT_EQ(journal.count(1), 0);
}

TEST_F(UpdateListenerTest, RegistrationWithoutAFunctionRegistersNothing) {
    EXPECT_EQ(lens_correction_client_register_updated_callback(nullptr, this), nullptr);
    EXPECT_EQ(inspect_update_subscription().callback_count, 0u);
    EXPECT_EQ(inspect_update_subscription().state, SubscriptionState::none);
}

TEST_F(UpdateListenerTest, EndingAnUnknownRegistrationChangesNothing) {
    UpdateRecorder recorder(1, journal);
    // Carries the same function as the live recorder but was never returned by a registration. A
    // search by function would end the recorder's registration instead, and a release without a
    // search would free stack memory.
    LensCorrectionUpdatedCallback stranger{nullptr, UpdateRecorder::record, nullptr};
    lens_correction_client_free_updated_callback(nullptr);
    lens_correction_client_free_updated_callback(&stranger);
    EXPECT_EQ(inspect_update_subscription().callback_count, 1u);
    ASSERT_TRUE(wait_for_listener_ready());
    // The recorder still has to receive updates after both calls, not merely be counted.
    ASSERT_TRUE(flush_updates(service, journal, 100));
}

TEST_F(UpdateListenerTest, SubscriptionLivesWhileRegistrationsDo) {
    Handle<GDBusConnection> listener_connection;
    {
        UpdateRecorder first(1, journal);
        EXPECT_EQ(inspect_update_subscription().state, SubscriptionState::ready) << "subscribed before it returned";
        const guint subscription = inspect_update_subscription().subscription;
        // Kept beyond the block, because the round trip below needs this connection when no
        // registration is left to name it.
        listener_connection = inspect_update_subscription().connection;
        UpdateRecorder second(2, journal);
        EXPECT_EQ(inspect_update_subscription().subscription, subscription) << "a second registration subscribes again";
    }
    const SubscriptionSnapshot after = inspect_update_subscription();
    EXPECT_EQ(after.state, SubscriptionState::none);
    EXPECT_EQ(after.subscription, 0u);

    // The bus drops the match rule and routes the update before the next
    // registration adds it again: otherwise the bus, not the library,
    // decides whether the update arrives.
    ASSERT_TRUE(listener_connection && round_trip(listener_connection.get()));
    service.emit_update(Record{1, {}, 0, 0});
    UpdateRecorder again(3, journal);
    EXPECT_EQ(inspect_update_subscription().state, SubscriptionState::ready);
    ASSERT_TRUE(flush_updates(service, journal, 100));
    EXPECT_EQ(journal.count(1), 0) << "an update sent while nobody listened arrived later";
}

// The first creation is overtaken, not cancelled: it completes too, and
// must not leave a second subscribed proxy behind.
TEST_F(UpdateListenerTest, RegisteringAgainDuringACreationLeavesOneSignalProxy) {
    auto ignore = [](void *, uint32_t, uint32_t, const double *, int32_t, int32_t) {};
    // Ends the registration at once, so that the recorder below registers again while the first
    // creation may still be under way.
    lens_correction_client_free_updated_callback(lens_correction_client_register_updated_callback(ignore, nullptr));
    UpdateRecorder recorder(1, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    ASSERT_TRUE(wait_for_listener_settled()); // the overtaken creation has completed
    service.emit_update(Record{1, {0.5}, 0, 0});
    ASSERT_TRUE(flush_updates(service, journal, 100));
    // Two subscribed proxies would each deliver the update and make this 2.
    EXPECT_EQ(journal.count(1), 1);
}

// Eight threads make and end registrations for as long as updates flow; a
// registration that lives throughout sees every update once, in order, and
// none of the short ones sees an update twice.
TEST_F(UpdateListenerTest, RegistrationsFromManyThreadsWhileUpdatesFlow) {
    UpdateRecorder steady(0, journal);
    ASSERT_TRUE(wait_for_listener_ready());

    constexpr int threads = 8;
    constexpr uint32_t updates = 60;
    // Relaxed on purpose: the flag must not order the churn against delivery.
    std::atomic<bool> stop{false};
    // One journal per thread keeps the short registrations' deliveries out of the steady one's
    // ordered list. Successive registrations of a thread share it, so a repeat shows even across
    // two of them.
    std::vector<UpdateRecorder::Journal> journals(threads);
    std::vector<std::thread> churners;
    // The number is captured by value, because the loop goes on changing its variable while the
    // thread runs.
    for (int t = 0; t < threads; ++t)
        churners.emplace_back([&, t] {
            while (!stop.load(std::memory_order_relaxed)) {
                UpdateRecorder shortlived(t + 1, journals[t]);
                std::this_thread::yield();
            }
        });
    std::thread emitter([&] {
        for (uint32_t u = 1; u <= updates; ++u)
            service.emit_update(Record{u, {double(u)}, 0, 0});
    });
    // Does not return on failure: leaving the test with threads still joinable would terminate the
    // process, so they are stopped and joined first.
    EXPECT_TRUE(wait_until([&] { return journal.count(updates) == 1; }));
    stop.store(true, std::memory_order_relaxed);
    emitter.join();
    for (auto &churner : churners)
        churner.join();

    std::vector<uint32_t> seen;
    for (const auto &delivery : journal.snapshot())
        seen.push_back(delivery.param_u);
    std::vector<uint32_t> expected;
    for (uint32_t u = 1; u <= updates; ++u)
        expected.push_back(u);
    // A lost, repeated or reordered update each makes the two lists differ.
    EXPECT_EQ(seen, expected);
    for (const auto &short_journal : journals) {
        std::multiset<uint32_t> received;
        for (const auto &delivery : short_journal.snapshot())
            received.insert(delivery.param_u);
        for (uint32_t u : received)
            EXPECT_EQ(received.count(u), 1u) << "update " << u << " reached one registration twice";
    }
}

// Registrations from many threads that keep emptying the list leave, once
// they are done, a single signal proxy for the next registration.
TEST_F(UpdateListenerTest, ChurnThroughAnEmptyListLeavesOneSignalProxy) {
    constexpr int threads = 8, rounds = 40;
    std::atomic<int> finished{0};
    std::vector<UpdateRecorder::Journal> journals(threads);
    std::vector<std::thread> churners;
    for (int t = 0; t < threads; ++t)
        churners.emplace_back([&, t] {
            // The recorder is destroyed at the end of each round, so the list becomes empty
            // whenever no other thread holds a registration.
            for (int r = 0; r < rounds; ++r)
                UpdateRecorder shortlived(t + 1, journals[t]);
            ++finished;
        });
    // This wait has a limit and the joins below have none, so a stuck thread is at least reported
    // before the test blocks on it.
    EXPECT_TRUE(wait_until([&] { return finished == threads; }));
    for (auto &churner : churners)
        churner.join();

    UpdateRecorder recorder(0, journal);
    ASSERT_TRUE(wait_for_listener_ready());
    ASSERT_TRUE(wait_for_listener_settled()); // overtaken creations have completed
    service.emit_update(Record{1, {0.5}, 0, 0});
    ASSERT_TRUE(flush_updates(service, journal, 100));
    EXPECT_EQ(journal.count(1), 1);
}

} // namespace
} // namespace lc::test

namespace lc::test {
namespace {

// An update the service sends right after a registration has returned
// reaches the callback, for every one of many fresh subscriptions.
TEST_F(UpdateListenerTest, TheFirstUpdateAfterARegistrationArrives) {
    constexpr uint32_t runs = 40;
    uint32_t delivered = 0;
    for (uint32_t run = 1; run <= runs; ++run) {
        // There is deliberately no wait for the listener here: the registration's return alone
        // must be enough. The recorder ends with each run, so the next run has to subscribe
        // afresh.
        UpdateRecorder recorder(1, journal);
        service.emit_update(Record{run, {0.5}, 0, 0});
        // A lost update is counted as missing instead of ending the test. The run's own number
        // keeps a late arrival from an earlier run from counting.
        if (wait_until([&] { return journal.count(run) == 1; }, 2000))
            ++delivered;
    }
    EXPECT_EQ(delivered, runs);
}

// A callback that ends its own registration and an older one, and
// registers a new one, on its first update.
struct Rearranging {
    UpdateRecorder::Journal &journal;
    // This pointer and the next must be set before the first update is emitted, since the callback
    // hands them straight to the library.
    LensCorrectionUpdatedCallback *own = nullptr;
    LensCorrectionUpdatedCallback *older = nullptr;
    std::unique_ptr<UpdateRecorder> added;
    int calls = 0;

    static void on_update(void *self, uint32_t, uint32_t, const double *, int32_t, int32_t) {
        auto *rearranging = static_cast<Rearranging *>(self);
        ++rearranging->calls;
        // Callbacks run newest first, so the older registration is still waiting for its turn in
        // this same update.
        lens_correction_client_free_updated_callback(rearranging->older);
        // Ends the registration whose callback is running. The object behind self belongs to the
        // test, so it can still be used afterwards.
        lens_correction_client_free_updated_callback(rearranging->own);
        rearranging->added = std::make_unique<UpdateRecorder>(3, rearranging->journal);
    }
};

TEST_F(UpdateListenerTest, ACallbackMayRegisterAndEndRegistrationsItsOwnIncluded) {
    int older_calls = 0;
    auto count_call = [](void *calls, uint32_t, uint32_t, const double *, int32_t, int32_t) {
        ++*static_cast<int *>(calls);
    };
    Rearranging rearranging{journal, nullptr, nullptr, nullptr, 0};
    // Registered first so that it comes second in delivery; in the opposite order it would have
    // been called before it could be ended.
    rearranging.older = lens_correction_client_register_updated_callback(count_call, &older_calls);
    rearranging.own = lens_correction_client_register_updated_callback(Rearranging::on_update, &rearranging);
    ASSERT_TRUE(rearranging.older && rearranging.own);
    ASSERT_TRUE(wait_for_listener_ready());

    service.emit_update(Record{1, {0.5}, 0, 0});
    ASSERT_TRUE(wait_until([&] { return rearranging.calls == 1 && rearranging.added; }));
    // The older registration ended before its turn came in that update.
    EXPECT_EQ(older_calls, 0);
    // Two registrations were ended and one was added, which leaves the new recorder alone.
    EXPECT_EQ(inspect_update_subscription().callback_count, 1u);

    // Only the added recorder still writes to the journal, so this also shows that a registration
    // made inside a callback works.
    ASSERT_TRUE(flush_updates(service, journal, 100));
    EXPECT_EQ(rearranging.calls, 1);
    EXPECT_EQ(older_calls, 0);
    EXPECT_EQ(journal.count(1), 0) << "a registration made during an update received that update";
    rearranging.added.reset();
}

} // namespace
} // namespace lc::test
