// The update subscription: the registrations of update callbacks, the
// delivery of "LensCorrectionUpdated", subscribing, and the recovery, around
// one state that nothing outside this file reaches.
//
// Subscribing happens in two ways. At a registration, at once
// (subscribe_now): the library's system-bus connection, the match rules, and
// then a query of the service's owner sent after them on the same
// connection, whose reply shows that the bus has the rules in place: an
// update the service sends after the registration has returned reaches the
// callbacks.
//
// In the recovery, asynchronously (subscribe), as a small state machine that
// blocks nobody's main context:
//
//   obtain_bus ──kept connection open──────────► subscribe ──► owner reply
//       │                                            ▲
//       ├──shared connection open────────────────────┤
//       └──shared connection closed─► open_own_connection
//
// Both subscribe in the main context that is thread-default where they
// start, so the updates are dispatched there. Each step first checks that
// its subscription is still the current one: an overtaken one stops and
// installs nothing, which keeps a single subscription however registrations
// come and go. A failed step of the current one hands over to the recovery.
//
// The recovery: after the connection is lost, or a subscription fails, a
// timer on the global default main context subscribes anew. Failures in a
// row wait longer and longer, up to a few seconds, so a bus that stays down
// costs a handful of wake-ups, and the retries go on for as long as
// registrations remain.
#include "client/update_subscription.hpp"

#include "boundary/argument_check.hpp"
#include "bus/bus_bounds.hpp"
#include "bus/system_bus.hpp"
#include "bus/thread_default_scope.hpp"
#include "client/parameter_record.hpp"
#include "client/service_address.hpp"
#include "client/service_contract.hpp"
#include "lens_correction.h"
#include "platform/log.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace lc {
namespace {

// A registration: the record the caller holds, and what lets a delivery
// run its callback after the lock is released. Guarded by callbacks_lock.
struct Registration {
    LensCorrectionUpdatedCallback record; // first, so that the caller's pointer is the registration's
    unsigned int holders = 1;             // the list while registered, and each delivery that took it
    bool registered = true;
    unsigned int running = 0; // calls of `func` under way, on any thread
};

Registration *registration_of(LensCorrectionUpdatedCallback *record) {
    return reinterpret_cast<Registration *>(record);
}

// The calls of callbacks under way on this thread, innermost first, so that
// ending a registration from its own callback does not wait for itself.
struct RunningCall {
    const Registration *registration;
    const RunningCall *outer;
};
GPrivate running_calls;

unsigned int calls_on_this_thread(const Registration *registration) {
    unsigned int calls = 0;
    for (auto *call = static_cast<const RunningCall *>(g_private_get(&running_calls)); call; call = call->outer)
        if (call->registration == registration)
            ++calls;
    return calls;
}

// Called with callbacks_lock held; true when the last holder let go.
bool let_go(Registration *registration) { return --registration->holders == 0; }

constexpr guint first_retry_delay_ms = 100;
constexpr guint longest_retry_delay_ms = 3200;

guint retry_delay_ms(unsigned int failed_attempts) {
    guint delay = first_retry_delay_ms;
    for (unsigned int i = 1; i < failed_attempts && delay < longest_retry_delay_ms; ++i)
        delay *= 2;
    return std::min(delay, longest_retry_delay_ms);
}

// The query of the service's owner, sent after the match rules.
constexpr const char *owner_query = "GetNameOwner";

GVariant *owner_query_arguments() { return g_variant_new("(s)", service_name); }

enum class CreationStep { obtain_bus, open_own_connection, subscribe };

class UpdateSubscription {
  public:
    // The one subscription of the process; never destroyed, so that nothing
    // of it is torn down under a callback running while the process exits.
    static UpdateSubscription &instance() {
        static UpdateSubscription *const subscription = new UpdateSubscription();
        return *subscription;
    }

    void add(Registration *registration);
    void remove(LensCorrectionUpdatedCallback *callback);
    SubscriptionSnapshot snapshot();

  private:
    struct SubscriptionUnderWay {
        SubscriptionUnderWay() { ++instance().creations_in_flight_; }
        ~SubscriptionUnderWay() { --instance().creations_in_flight_; }
        SubscriptionUnderWay(const SubscriptionUnderWay &) = delete;
        SubscriptionUnderWay &operator=(const SubscriptionUnderWay &) = delete;

        uint64_t generation = 0;
        CreationStep step = CreationStep::obtain_bus;
        Handle<GMainContext> context;
        Handle<GDBusConnection> connection;
    };
    using CreationPtr = std::unique_ptr<SubscriptionUnderWay>;

    static CreationPtr take_creation(gpointer data) { return CreationPtr(static_cast<SubscriptionUnderWay *>(data)); }

    // Registrations and delivery.
    bool is_current_subscription(GDBusConnection *connection, const char *sender) const;
    void call_registration(Registration *registration, const ParameterRecord &record, const double *values);
    void deliver(GDBusConnection *connection, const char *sender, const ParameterRecord &record);
    bool unlink_callback(const LensCorrectionUpdatedCallback *callback);
    static void signal_received(GDBusConnection *connection, const char *sender_name, const char *, const char *,
                                const char *signal_name, GVariant *parameters, gpointer);
    static void owner_changed(GDBusConnection *connection, const char *, const char *, const char *, const char *,
                              GVariant *parameters, gpointer);

    // Subscribing. subscribe_now is called with no lock held, subscribe
    // with callbacks_lock held, the rest with subscription_lock held unless
    // they say otherwise.
    void subscribe_now();
    void subscribe();
    bool is_current(uint64_t generation) const;
    bool still_current(const SubscriptionUnderWay &creation); // takes subscription_lock
    void abandon(uint64_t generation, const GError *error);   // takes subscription_lock
    bool start_step(CreationPtr creation, GError **error);    // takes subscription_lock
    void continue_with(CreationPtr creation, CreationStep next);
    void subscribe_on(CreationPtr creation, Handle<GDBusConnection> connection, const GError *error);
    static void on_bus_obtained(GObject *, GAsyncResult *result, gpointer data);
    static void on_own_connection_opened(GObject *, GAsyncResult *result, gpointer data);
    static void on_owner_reply(GObject *source, GAsyncResult *result, gpointer data);
    // In the main context the updates are to be dispatched in: subscribes on
    // `connection` and watches it for loss. The state stays creating until
    // take_service_owner, whose reply (or error) completes the subscription.
    void install_subscription(Handle<GDBusConnection> connection);
    void take_service_owner(GVariant *reply, const GError *error);
    // Drops the subscription and its handlers; the state becomes none and
    // any subscription under way is overtaken.
    void unsubscribe();

    // Recovery. The current subscription failed: release and retry later.
    // The subscription is complete: the recovery, if one was under way, is
    // over. It was installed on a connection that had closed already: retry
    // later, as after a failure. The last registration has ended: nothing is
    // recovered.
    void creation_failed(const GError *error);
    void creation_succeeded();
    void installed_on_closed_connection();
    void recovery_end();
    void schedule_retry(guint delay_ms);
    static gboolean reconnect(gpointer);
    static void connection_closed(GDBusConnection *connection, gboolean, GError *, gpointer);

    // Guarded by subscription_lock_.
    SubscriptionState state_ = SubscriptionState::none;
    Handle<GDBusConnection> connection_; // the subscribed one
    gulong closed_handler_id_ = 0;       // "closed" on `connection_`
    guint signal_subscription_id_ = 0;   // "LensCorrectionUpdated"
    guint owner_subscription_id_ = 0;    // "NameOwnerChanged" of the service's name
    String service_owner_;               // its unique name; empty while it has none
    // Identifies the creation under way; a creation that finishes with
    // another number has been overtaken (it was unsubscribed, or a newer
    // creation started) and installs nothing.
    uint64_t creation_generation_ = 0;
    // Recovery: the retry timer on the global default main context (0 for
    // none), the failed attempts in a row that set its delay, whether a loss
    // or failure is still to be reported as recovered, and the retries the
    // timer has started so far.
    guint retry_source_id_ = 0;
    unsigned int failed_attempts_ = 0;
    bool recovering_ = false;
    uint64_t retries_ = 0;

    // Creations whose steps have not all completed, overtaken ones included.
    std::atomic<int> creations_in_flight_{0};

    // Guarded by callbacks_lock_. The records are the public parts of
    // Registration.
    LensCorrectionUpdatedCallback *callbacks_ = nullptr; // newest first
    unsigned int callback_count_ = 0;
    std::condition_variable callback_returned_;

    std::mutex subscription_lock_;
    std::mutex callbacks_lock_;
};

// --- Registrations and delivery ---

void UpdateSubscription::add(Registration *registration) {
    {
        std::lock_guard callbacks_guard(callbacks_lock_);
        ++callback_count_;
        registration->record.next = callbacks_;
        callbacks_ = &registration->record;
    }
    subscribe_now();
}

void UpdateSubscription::remove(LensCorrectionUpdatedCallback *callback) {
    std::unique_lock callbacks_guard(callbacks_lock_);
    if (!unlink_callback(callback))
        return;
    Registration *registration = registration_of(callback);
    registration->registered = false;
    if (callback_count_ == 0) {
        std::lock_guard subscription_guard(subscription_lock_);
        unsubscribe();
        recovery_end();
    }
    // A call under way on another thread is waited for; one on this thread
    // (the callback ending a registration) goes on to its end.
    callback_returned_.wait(callbacks_guard,
                            [&] { return registration->running <= calls_on_this_thread(registration); });
    if (let_go(registration)) {
        callbacks_guard.unlock();
        delete registration;
    }
}

SubscriptionSnapshot UpdateSubscription::snapshot() {
    std::lock_guard callbacks_guard(callbacks_lock_);
    std::lock_guard subscription_guard(subscription_lock_);
    SubscriptionSnapshot snapshot;
    snapshot.state = state_;
    snapshot.callback_count = callback_count_;
    snapshot.subscription = signal_subscription_id_;
    if (connection_)
        snapshot.connection = ref_object(connection_.get());
    snapshot.retry_pending = retry_source_id_ != 0;
    snapshot.retries = retries_;
    snapshot.creations_in_flight = creations_in_flight_.load();
    return snapshot;
}

// Called with subscription_lock held.
bool UpdateSubscription::is_current_subscription(GDBusConnection *connection, const char *sender) const {
    return state_ == SubscriptionState::ready && connection_.get() == connection && service_owner_ &&
           g_strcmp0(service_owner_.get(), sender) == 0;
}

void UpdateSubscription::call_registration(Registration *registration, const ParameterRecord &record,
                                           const double *values) {
    {
        std::lock_guard callbacks_guard(callbacks_lock_);
        if (!registration->registered)
            return;
        ++registration->running;
    }
    const RunningCall call{registration, static_cast<const RunningCall *>(g_private_get(&running_calls))};
    g_private_set(&running_calls, const_cast<RunningCall *>(&call));
    registration->record.func(registration->record.user_data, record.param_u, record.count, values, record.param_i1,
                              record.param_i2);
    g_private_set(&running_calls, const_cast<RunningCall *>(call.outer));
    std::lock_guard callbacks_guard(callbacks_lock_);
    --registration->running;
    callback_returned_.notify_all();
}

void UpdateSubscription::deliver(GDBusConnection *connection, const char *sender, const ParameterRecord &record) {
    Handle<double> values = record.copy_values();
    std::vector<Registration *> registrations;
    {
        std::lock_guard callbacks_guard(callbacks_lock_);
        {
            // Only the service's owner speaks for it, and a signal already
            // on its way on a connection since left must not reach the
            // callbacks a second time.
            std::lock_guard subscription_guard(subscription_lock_);
            if (!is_current_subscription(connection, sender))
                return;
        }
        try {
            registrations.reserve(callback_count_);
        } catch (const std::bad_alloc &) {
            return;
        }
        for (auto *callback = callbacks_; callback; callback = callback->next) {
            Registration *registration = registration_of(callback);
            ++registration->holders;
            registrations.push_back(registration);
        }
    }
    for (Registration *registration : registrations)
        call_registration(registration, record, values.get());
    std::lock_guard callbacks_guard(callbacks_lock_);
    for (Registration *registration : registrations)
        if (let_go(registration))
            delete registration;
}

// Unlinks `callback` from the list; false when it is not in it. Called with
// callbacks_lock held.
bool UpdateSubscription::unlink_callback(const LensCorrectionUpdatedCallback *callback) {
    for (auto **link = &callbacks_; *link; link = &(*link)->next) {
        if (*link == callback) {
            *link = callback->next;
            --callback_count_;
            return true;
        }
    }
    return false;
}

void UpdateSubscription::signal_received(GDBusConnection *connection, const char *sender_name, const char *,
                                         const char *, const char *signal_name, GVariant *parameters, gpointer) {
    if (g_strcmp0(signal_name, updated_signal) != 0)
        return;
    std::optional<ParameterRecord> record = unpack_parameter_record(parameters);
    if (!record || !record->count_matches_values())
        return;
    instance().deliver(connection, sender_name, *record);
}

void UpdateSubscription::owner_changed(GDBusConnection *connection, const char *, const char *, const char *,
                                       const char *, GVariant *parameters, gpointer) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)")))
        return;
    const char *name = nullptr, *new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, nullptr, &new_owner);
    UpdateSubscription &self = instance();
    std::lock_guard subscription_guard(self.subscription_lock_);
    if (self.connection_.get() != connection || g_strcmp0(name, service_name) != 0)
        return;
    self.service_owner_.reset(*new_owner ? g_strdup(new_owner) : nullptr);
}

// --- Subscribing ---

bool UpdateSubscription::is_current(uint64_t generation) const {
    return state_ == SubscriptionState::creating && creation_generation_ == generation;
}

bool UpdateSubscription::still_current(const SubscriptionUnderWay &creation) {
    std::lock_guard subscription_guard(subscription_lock_);
    return is_current(creation.generation);
}

void UpdateSubscription::abandon(uint64_t generation, const GError *error) {
    std::lock_guard subscription_guard(subscription_lock_);
    if (is_current(generation))
        creation_failed(error);
}

// Starts the creation's current step; false with `error` set when it cannot
// be started.
bool UpdateSubscription::start_step(CreationPtr creation, GError **error) {
    if (creation->step == CreationStep::obtain_bus) {
        creation->connection = open_system_bus();
        if (!creation->connection) {
            g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, on_bus_obtained, creation.release());
            return true;
        }
        creation->step = CreationStep::subscribe;
    }
    if (creation->step == CreationStep::open_own_connection) {
        String address = system_bus_address(error);
        if (!address)
            return false;
        g_dbus_connection_new_for_address(address.get(), own_bus_connection_flags, nullptr, nullptr,
                                          on_own_connection_opened, creation.release());
        return true;
    }
    {
        std::lock_guard subscription_guard(subscription_lock_);
        if (!is_current(creation->generation))
            return true;
        install_subscription(ref_object(creation->connection.get()));
    }
    GDBusConnection *connection = creation->connection.get();
    g_dbus_connection_call(connection, message_bus_name, message_bus_path, message_bus_name, owner_query,
                           owner_query_arguments(), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                           bus_bounds().setup_ms, nullptr, on_owner_reply, creation.release());
    return true;
}

// Runs the next step from a completion, which is dispatched in the
// creation's context: that context is pushed again so that the step's own
// completion comes back to it. Called with no lock held.
void UpdateSubscription::continue_with(CreationPtr creation, CreationStep next) {
    creation->step = next;
    const uint64_t generation = creation->generation;
    Handle<GMainContext> context(g_main_context_ref(creation->context.get()));
    ThreadDefaultScope scope(context.get());
    Error error;
    if (!start_step(std::move(creation), error.out()))
        abandon(generation, error.get());
}

// The completions below touch their creation only after still_current has
// taken subscription_lock: the creation was filled in under that lock,
// perhaps on another thread, and GLib's own hand-over is invisible to race
// detectors.

// The rest of a completion that was to give a connection: the creation is
// abandoned without one, else subscribes on the kept connection. Called
// with no lock held.
void UpdateSubscription::subscribe_on(CreationPtr creation, Handle<GDBusConnection> connection, const GError *error) {
    if (!connection) {
        abandon(creation->generation, error);
        return;
    }
    creation->connection = keep_system_bus(std::move(connection));
    continue_with(std::move(creation), CreationStep::subscribe);
}

void UpdateSubscription::on_bus_obtained(GObject *, GAsyncResult *result, gpointer data) {
    CreationPtr creation = take_creation(data);
    Error error;
    Handle<GDBusConnection> shared(g_bus_get_finish(result, error.out()));
    if (shared)
        keep_process_on_close(shared.get());
    UpdateSubscription &self = instance();
    if (!self.still_current(*creation))
        return;
    if (shared && g_dbus_connection_is_closed(shared.get())) {
        self.continue_with(std::move(creation), CreationStep::open_own_connection);
        return;
    }
    self.subscribe_on(std::move(creation), std::move(shared), error.get());
}

void UpdateSubscription::on_own_connection_opened(GObject *, GAsyncResult *result, gpointer data) {
    CreationPtr creation = take_creation(data);
    Error error;
    Handle<GDBusConnection> own(g_dbus_connection_new_for_address_finish(result, error.out()));
    if (own)
        keep_process_on_close(own.get());
    UpdateSubscription &self = instance();
    if (!self.still_current(*creation))
        return;
    self.subscribe_on(std::move(creation), std::move(own), error.get());
}

void UpdateSubscription::on_owner_reply(GObject *source, GAsyncResult *result, gpointer data) {
    CreationPtr creation = take_creation(data);
    Error error;
    Handle<GVariant> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    UpdateSubscription &self = instance();
    std::lock_guard subscription_guard(self.subscription_lock_);
    if (self.is_current(creation->generation))
        self.take_service_owner(reply.get(), error.get());
}

void UpdateSubscription::subscribe() {
    CreationPtr creation;
    {
        std::lock_guard subscription_guard(subscription_lock_);
        if (state_ != SubscriptionState::none)
            return;
        creation.reset(new (std::nothrow) SubscriptionUnderWay());
        if (!creation)
            return;
        creation->generation = ++creation_generation_;
        creation->context.reset(g_main_context_ref_thread_default());
        state_ = SubscriptionState::creating;
    }
    // Started without subscription_lock, which the subscribing step takes;
    // the creation's context is this thread's thread-default already.
    // Should the subscription be overtaken meanwhile, its steps see it.
    const uint64_t generation = creation->generation;
    Error error;
    if (!start_step(std::move(creation), error.out()))
        abandon(generation, error.get());
}

// Subscribes at once, unless a subscription exists or is being made: on the
// calling thread, blocking until the match rules are in place at the bus
// and the service's owner is known, or a failure (for at most the setup
// bound, connecting included), which hands over to the recovery.
void UpdateSubscription::subscribe_now() {
    SubscriptionUnderWay creation;
    {
        std::lock_guard subscription_guard(subscription_lock_);
        if (state_ != SubscriptionState::none)
            return;
        creation.generation = ++creation_generation_;
        state_ = SubscriptionState::creating;
    }
    const gint64 start = g_get_monotonic_time();
    const int bound_ms = bus_bounds().setup_ms;
    Error error;
    Handle<GDBusConnection> connection = system_bus(error.out(), bound_ms);
    if (connection) {
        std::lock_guard subscription_guard(subscription_lock_);
        if (!is_current(creation.generation))
            return;
        install_subscription(ref_object(connection.get()));
    } else {
        abandon(creation.generation, error.get());
        return;
    }
    const gint64 spent_ms = (g_get_monotonic_time() - start) / 1000;
    Handle<GVariant> reply(
        g_dbus_connection_call_sync(connection.get(), message_bus_name, message_bus_path, message_bus_name, owner_query,
                                    owner_query_arguments(), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                    static_cast<int>(MAX(bound_ms - spent_ms, 1)), nullptr, error.out()));
    std::lock_guard subscription_guard(subscription_lock_);
    if (is_current(creation.generation))
        take_service_owner(reply.get(), error.get());
}

void UpdateSubscription::install_subscription(Handle<GDBusConnection> connection) {
    GDBusConnection *bus = connection.get();
    connection_ = std::move(connection);
    keep_process_on_close(bus);
    closed_handler_id_ = g_signal_connect(bus, "closed", G_CALLBACK(connection_closed), nullptr);
    owner_subscription_id_ = g_dbus_connection_signal_subscribe(
        bus, message_bus_name, message_bus_name, "NameOwnerChanged", message_bus_path, service_name,
        G_DBUS_SIGNAL_FLAGS_NONE, owner_changed, nullptr, nullptr);
    // Any sender: the owner check is the subscription's own.
    signal_subscription_id_ =
        g_dbus_connection_signal_subscribe(bus, nullptr, service_interface, updated_signal, service_path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, signal_received, nullptr, nullptr);
}

void UpdateSubscription::take_service_owner(GVariant *reply, const GError *error) {
    const bool no_owner =
        error && g_dbus_error_is_remote_error(error) &&
        g_strcmp0(String(g_dbus_error_get_remote_error(error)).get(), "org.freedesktop.DBus.Error.NameHasNoOwner") == 0;
    if (!reply && !no_owner) {
        creation_failed(error);
        return;
    }
    const char *owner = nullptr;
    if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)")))
        g_variant_get(reply, "(&s)", &owner);
    service_owner_.reset(owner && *owner ? g_strdup(owner) : nullptr);
    state_ = SubscriptionState::ready;
    // Closed before the handler was connected, "closed" may have been
    // emitted already: the recovery cannot count on it.
    if (g_dbus_connection_is_closed(connection_.get()))
        installed_on_closed_connection();
    else
        creation_succeeded();
}

void UpdateSubscription::unsubscribe() {
    if (GDBusConnection *connection = connection_.get()) {
        if (closed_handler_id_ != 0)
            g_signal_handler_disconnect(connection, closed_handler_id_);
        if (signal_subscription_id_ != 0)
            g_dbus_connection_signal_unsubscribe(connection, signal_subscription_id_);
        if (owner_subscription_id_ != 0)
            g_dbus_connection_signal_unsubscribe(connection, owner_subscription_id_);
        connection_.reset();
    }
    closed_handler_id_ = 0;
    signal_subscription_id_ = 0;
    owner_subscription_id_ = 0;
    service_owner_.reset();
    state_ = SubscriptionState::none;
    // Whatever subscription is under way is overtaken.
    ++creation_generation_;
}

// --- Recovery ---

gboolean UpdateSubscription::reconnect(gpointer) {
    UpdateSubscription &self = instance();
    std::lock_guard callbacks_guard(self.callbacks_lock_);
    bool create = false;
    {
        std::lock_guard subscription_guard(self.subscription_lock_);
        self.retry_source_id_ = 0;
        if (self.connection_ && g_dbus_connection_is_closed(self.connection_.get())) {
            // The closed connection emits nothing more; its handler is left alone.
            self.closed_handler_id_ = 0;
            self.unsubscribe();
        }
        // A subscription under way, or one on an open connection, is left to itself.
        create = self.callback_count_ > 0 && self.state_ == SubscriptionState::none;
        if (create)
            ++self.retries_;
    }
    if (create)
        self.subscribe();
    return G_SOURCE_REMOVE;
}

// Recovery runs later, on the global default context, never inside the
// emission or completion that asks for it. One timer at a time.
void UpdateSubscription::schedule_retry(guint delay_ms) {
    if (retry_source_id_ != 0)
        return;
    retry_source_id_ = g_timeout_add(delay_ms, reconnect, nullptr);
    if (retry_source_id_ == 0)
        log_message(LOG_ERR, "DBus connection was not recovered");
}

void UpdateSubscription::connection_closed(GDBusConnection *connection, gboolean, GError *, gpointer) {
    UpdateSubscription &self = instance();
    std::lock_guard subscription_guard(self.subscription_lock_);
    // A connection the subscription has already left behind.
    if (self.connection_.get() != connection)
        return;
    log_message(LOG_WARNING, "lens_correction DBus connection lost");
    self.recovering_ = true;
    self.schedule_retry(0);
}

void UpdateSubscription::creation_failed(const GError *error) {
    unsubscribe();
    ++failed_attempts_;
    if (failed_attempts_ == 1)
        log_message(LOG_WARNING, "lens_correction DBus connection not available (%s), retrying",
                    error ? error->message : "unknown error");
    recovering_ = true;
    schedule_retry(retry_delay_ms(failed_attempts_));
}

void UpdateSubscription::creation_succeeded() {
    if (recovering_)
        log_message(LOG_INFO, "lens_correction DBus connection recovered");
    recovering_ = false;
    failed_attempts_ = 0;
}

void UpdateSubscription::installed_on_closed_connection() {
    // Counted as a failed attempt, so that a bus that drops every
    // connection at once is retried no faster than one that refuses them.
    ++failed_attempts_;
    recovering_ = true;
    schedule_retry(retry_delay_ms(failed_attempts_));
}

void UpdateSubscription::recovery_end() {
    // A retry still pending finds no registration and does nothing.
    recovering_ = false;
    failed_attempts_ = 0;
}

} // namespace

SubscriptionSnapshot inspect_update_subscription() { return UpdateSubscription::instance().snapshot(); }

} // namespace lc

extern "C" LensCorrectionUpdatedCallback *
lens_correction_client_register_updated_callback(LensCorrectionUpdatedFunc func, void *user_data) {
    using namespace lc;
    LC_RETURN_IF_NULL(func, nullptr);
    auto *registration = new (std::nothrow) Registration{};
    if (!registration)
        return nullptr;
    registration->record.func = func;
    registration->record.user_data = user_data;
    UpdateSubscription::instance().add(registration);
    return &registration->record;
}

extern "C" void lens_correction_client_free_updated_callback(LensCorrectionUpdatedCallback *callback) {
    lc::UpdateSubscription::instance().remove(callback);
}
