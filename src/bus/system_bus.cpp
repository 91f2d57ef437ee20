#include "bus/system_bus.hpp"

#include "bus/thread_default_scope.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

namespace lc {
namespace {

struct KeptConnection {
    std::mutex lock;
    Handle<GDBusConnection> connection; // guarded by lock
};

// Never destroyed: a thread still using the bus while the process exits
// must not find it torn down.
KeptConnection &kept() {
    static KeptConnection *const connection = new KeptConnection();
    return *connection;
}

bool is_open(GDBusConnection *connection) { return connection && !g_dbus_connection_is_closed(connection); }

// Waits for an asynchronous connect on a private main context, so that
// nothing else of the caller's runs meanwhile, for at most `timeout_ms`;
// then cancels it, which ends even a connect stuck in the authentication
// with a daemon that does not answer, and waits for its completion.
class BoundedConnect {
  public:
    explicit BoundedConnect(int timeout_ms)
        : context_(g_main_context_new()), scope_(context_.get()), cancellable_(g_cancellable_new()),
          timer_(g_timeout_source_new(static_cast<guint>(std::max(timeout_ms, 1)))) {
        g_source_set_callback(timer_.get(), on_deadline, this, nullptr);
        g_source_attach(timer_.get(), context_.get());
    }
    ~BoundedConnect() { g_source_destroy(timer_.get()); }
    BoundedConnect(const BoundedConnect &) = delete;
    BoundedConnect &operator=(const BoundedConnect &) = delete;

    GCancellable *cancellable() const { return cancellable_.get(); }
    static void on_done(GObject *, GAsyncResult *result, gpointer self) {
        static_cast<BoundedConnect *>(self)->result_ = ref_object(result);
    }

    // The completed operation's result; `error` says so when the deadline
    // cut it short.
    GAsyncResult *wait() {
        while (!result_)
            g_main_context_iteration(context_.get(), TRUE);
        return result_.get();
    }
    void explain(GError **error) const {
        if (timed_out_ && error && *error && g_error_matches(*error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_clear_error(error);
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Timed out connecting to the system bus");
        }
    }

  private:
    static gboolean on_deadline(gpointer self) {
        auto *connect = static_cast<BoundedConnect *>(self);
        connect->timed_out_ = true;
        g_cancellable_cancel(connect->cancellable_.get());
        return G_SOURCE_REMOVE;
    }

    Handle<GMainContext> context_;
    ThreadDefaultScope scope_;
    Handle<GCancellable> cancellable_;
    Handle<GSource> timer_;
    Handle<GAsyncResult> result_;
    bool timed_out_ = false;
};

// A connection of the library's own to the system bus. It is made outside
// the private context of the wait, so that it emits "closed" where a
// connection made by a blocking connect would: in the caller's
// thread-default main context, not in one that nobody runs once the connect
// is over.
Handle<GDBusConnection> own_system_bus(int timeout_ms, GError **error) {
    String address = system_bus_address(error);
    if (!address)
        return {};
    Handle<GDBusConnection> own(G_DBUS_CONNECTION(
        g_object_new(G_TYPE_DBUS_CONNECTION, "address", address.get(), "flags", own_bus_connection_flags, nullptr)));
    keep_process_on_close(own.get());
    BoundedConnect connect(timeout_ms);
    g_async_initable_init_async(G_ASYNC_INITABLE(own.get()), G_PRIORITY_DEFAULT, connect.cancellable(),
                                BoundedConnect::on_done, &connect);
    const bool connected = g_async_initable_init_finish(G_ASYNC_INITABLE(own.get()), connect.wait(), error);
    connect.explain(error);
    if (!connected)
        return {};
    return own;
}

// GLib's shared connection, or empty when it cannot be had within
// `timeout_ms`. GLib makes it only in a blocking connect or in an
// asynchronous one whose completion comes to the thread-default main
// context, which would have to be the wait's private one and would then
// also be where the connection emits "closed". So the blocking connect runs
// on a thread of its own, which is let go at the deadline: cancelled, it
// ends by itself and lets go of what it got. The connection emits "closed"
// in the global default main context, where the recovery runs too.
struct SharedConnect {
    std::mutex lock;
    std::condition_variable done_signal;
    bool done = false;                  // guarded by lock
    Handle<GDBusConnection> connection; // guarded by lock
    Handle<GCancellable> cancellable{g_cancellable_new()};
};

gpointer connect_shared(gpointer data) {
    std::shared_ptr<SharedConnect> attempt(std::move(*static_cast<std::shared_ptr<SharedConnect> *>(data)));
    delete static_cast<std::shared_ptr<SharedConnect> *>(data);
    Handle<GDBusConnection> shared(g_bus_get_sync(G_BUS_TYPE_SYSTEM, attempt->cancellable.get(), nullptr));
    if (shared)
        keep_process_on_close(shared.get());
    std::lock_guard guard(attempt->lock);
    attempt->connection = std::move(shared);
    attempt->done = true;
    attempt->done_signal.notify_all();
    return nullptr;
}

Handle<GDBusConnection> shared_system_bus(int timeout_ms) {
    std::shared_ptr<SharedConnect> attempt;
    std::shared_ptr<SharedConnect> *handed_over = nullptr;
    try {
        attempt = std::make_shared<SharedConnect>();
        handed_over = new std::shared_ptr<SharedConnect>(attempt);
    } catch (const std::bad_alloc &) {
        return {};
    }
    Error error;
    GThread *thread = g_thread_try_new("lc-system-bus", connect_shared, handed_over, error.out());
    if (!thread) {
        delete handed_over;
        return {};
    }
    g_thread_unref(thread);
    std::unique_lock guard(attempt->lock);
    if (!attempt->done_signal.wait_for(guard, std::chrono::milliseconds(std::max(timeout_ms, 1)),
                                       [&] { return attempt->done; })) {
        g_cancellable_cancel(attempt->cancellable.get());
        return {};
    }
    return std::move(attempt->connection);
}

// The shared connection if it is open, else the library's own; not kept
// yet. Both are had within one bound. The bus is first reached by a
// connection of our own, so that only a daemon that has answered it is
// asked for the shared one, which then mostly answers at once (or GLib has
// it already); should that stall all the same, our own is used.
Handle<GDBusConnection> connect_system_bus(int timeout_ms, GError **error) {
    const gint64 deadline_us = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
    Handle<GDBusConnection> own = own_system_bus(timeout_ms, error);
    if (!own)
        return {};
    const gint64 left_ms = (deadline_us - g_get_monotonic_time()) / 1000;
    Handle<GDBusConnection> shared = shared_system_bus(static_cast<int>(std::max<gint64>(left_ms, 1)));
    if (!is_open(shared.get()))
        return own;
    // Our own connection is let go, not closed: closing it would emit
    // "closed" from an idle in the caller's thread-default main context,
    // which a program without a main loop never runs. Its last reference
    // ends it without that.
    return shared;
}

// The innermost lookup deadline of each thread.
GPrivate lookup_deadline;

} // namespace

void keep_process_on_close(GDBusConnection *connection) { g_dbus_connection_set_exit_on_close(connection, FALSE); }

String system_bus_address(GError **error) {
    return String(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error));
}

Handle<GDBusConnection> open_system_bus() {
    Handle<GDBusConnection> closed;
    KeptConnection &k = kept();
    std::lock_guard guard(k.lock);
    if (is_open(k.connection.get()))
        return ref_object(k.connection.get());
    // Let go of a closed connection, so that it does not keep GLib's shared
    // connection alive past its use: once nobody holds that, g_bus_get
    // makes a new one instead of handing back the closed one.
    closed = std::move(k.connection);
    return {};
}

Handle<GDBusConnection> keep_system_bus(Handle<GDBusConnection> connection) {
    keep_process_on_close(connection.get());
    KeptConnection &k = kept();
    std::lock_guard guard(k.lock);
    if (is_open(k.connection.get()))
        return ref_object(k.connection.get());
    if (is_open(connection.get()))
        k.connection = ref_object(connection.get());
    return connection;
}

Handle<GDBusConnection> system_bus(GError **error, int timeout_ms) {
    if (Handle<GDBusConnection> open = open_system_bus())
        return open;
    // Connecting blocks; it is done outside the lock, and whichever thread
    // keeps its connection first wins.
    Handle<GDBusConnection> fresh = connect_system_bus(timeout_ms, error);
    if (!fresh)
        return {};
    return keep_system_bus(std::move(fresh));
}

LookupDeadline::LookupDeadline(int timeout_ms)
    : deadline_us_(g_get_monotonic_time() + gint64{timeout_ms} * 1000),
      outer_(static_cast<LookupDeadline *>(g_private_get(&lookup_deadline))) {
    if (outer_)
        deadline_us_ = std::min(deadline_us_, outer_->deadline_us_);
    g_private_set(&lookup_deadline, this);
}

LookupDeadline::~LookupDeadline() { g_private_set(&lookup_deadline, outer_); }

int lookup_time_left_ms() {
    const auto *deadline = static_cast<const LookupDeadline *>(g_private_get(&lookup_deadline));
    const int bound_ms = bus_bounds().lookup_ms;
    if (!deadline)
        return bound_ms;
    const gint64 left_ms = (deadline->deadline_us_ - g_get_monotonic_time()) / 1000;
    return static_cast<int>(std::clamp<gint64>(left_ms, 1, bound_ms));
}

} // namespace lc
