/*
 * Runs a fake D-Bus service on its own connection, using a message filter in place of exported
 * objects. The filter picks out method calls to the fake's object path; handle_call records each
 * one, looks up its responder and sends the answer from GDBus's worker thread. Tests script and
 * inspect the fake from their own thread, so lock_ guards the responders, the recorded calls and
 * the unanswered messages. Construction connects, installs the filter and then claims the name,
 * and throws if the connection or the name cannot be had.
 */
#include "harness/fake_service.hpp"

#include "harness/private_bus.hpp"

#include <stdexcept>

namespace lc::test {
namespace {

// D-Bus method names contain no dots, so the last dot always separates the two parts and different
// pairs cannot share a key.
std::string key_of(const std::string &interface, const std::string &method) { return interface + "." + method; }

} // namespace

std::string ReceivedCall::text() const {
    String printed(g_variant_print(arguments.get(), TRUE));
    return printed.get();
}

Response Response::reply(GVariant *body) {
    Response r;
    // A null body leaves the handle empty, and the answer is then sent without a body.
    r.body_ = body ? take_variant(body) : Handle<GVariant>();
    return r;
}

Response Response::empty_reply() { return reply(g_variant_new("()")); }

Response Response::error(std::string name, std::string message) {
    Response r;
    r.kind_ = Kind::Error;
    r.error_name_ = std::move(name);
    r.error_message_ = std::move(message);
    return r;
}

Response Response::no_reply() {
    Response r;
    r.kind_ = Kind::NoReply;
    return r;
}

FakeService::FakeService(std::string bus_name, std::string object_path)
    : bus_name_(std::move(bus_name)), object_path_(std::move(object_path)) {
    Error error;
    // What the connection emits (its "closed" signal above all) goes to a
    // context of the fake's own, so nothing of the fake waits on the test's.
    g_main_context_push_thread_default(context_.get());
    connection_.reset(g_dbus_connection_new_for_address_sync(
        PrivateBus::instance().address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    // Popped before the check below, so that the exception does not leave the fake's context as
    // the thread's default.
    g_main_context_pop_thread_default(context_.get());
    if (!connection_)
        throw std::runtime_error("fake service cannot connect: " + std::string(error->message));
    // Installed before the name is requested, because calls can arrive as soon as the bus grants
    // it.
    filter_id_ = g_dbus_connection_add_filter(connection_.get(), filter, this, nullptr);
    Handle<GVariant> reply(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bus_name_.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, error.out()));
    guint32 result = 0;
    if (reply)
        g_variant_get(reply.get(), "(u)", &result);
    // 1 means that this connection is now the owner. A name held by someone else gives another
    // code, and a failed call leaves the 0; both end here.
    if (result != 1)
        throw std::runtime_error("fake service cannot own " + bus_name_);
}

FakeService::~FakeService() {
    // Releasing the name with a synchronous call means the bus has given it up before the
    // destructor goes on, so the next fake can claim it. A connection that is already closed
    // cannot make the call.
    if (!g_dbus_connection_is_closed(connection_.get())) {
        Handle<GVariant> reply(g_dbus_connection_call_sync(
            connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    }
    g_dbus_connection_remove_filter(connection_.get(), filter_id_);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    std::lock_guard guard(lock_);
    unanswered_.clear();
}

void FakeService::on(const std::string &interface, const std::string &method, Responder responder) {
    std::lock_guard guard(lock_);
    responders_[key_of(interface, method)] = std::move(responder);
}

void FakeService::on(const std::string &interface, const std::string &method, Response response) {
    // The fixed response is captured by value and returned for every call.
    on(interface, method, [response](const ReceivedCall &) { return response; });
}

void FakeService::emit_signal(const std::string &interface, const std::string &name, GVariant *body,
                              const char *destination) {
    g_dbus_connection_emit_signal(connection_.get(), destination, object_path_.c_str(), interface.c_str(), name.c_str(),
                                  body, nullptr);
    // Emitting only queues the signal; the round trip on the same connection follows it and makes
    // this method wait for the bus.
    round_trip(connection_.get());
}

std::vector<ReceivedCall> FakeService::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<ReceivedCall> FakeService::calls(const std::string &method) const {
    std::vector<ReceivedCall> selected;
    // calls() takes lock_ and returns a copy, so this method must not hold the lock itself:
    // std::mutex is not recursive. Only the method name is compared, so equal names on different
    // interfaces are all selected.
    for (auto &call : calls())
        if (call.method == method)
            selected.push_back(call);
    return selected;
}

void FakeService::clear_calls() {
    std::lock_guard guard(lock_);
    calls_.clear();
}

// GDBus passes ownership of the message to the filter. Returning it lets normal handling go on,
// which the replies to the fake's own calls need; for a call to the fake, the handle takes the
// message and null tells GDBus that it is consumed.
GDBusMessage *FakeService::filter(GDBusConnection *, GDBusMessage *message, gboolean incoming, gpointer self) {
    auto *service = static_cast<FakeService *>(self);
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        g_strcmp0(g_dbus_message_get_path(message), service->object_path_.c_str()) != 0)
        return message;
    service->handle_call(Handle<GDBusMessage>(message));
    return nullptr;
}

void FakeService::handle_call(Handle<GDBusMessage> message) {
    ReceivedCall call;
    // The interface is optional in a D-Bus call. Without one the key starts with a dot, such as
    // ".Get", and normally finds no responder.
    call.interface = g_dbus_message_get_interface(message.get()) ? g_dbus_message_get_interface(message.get()) : "";
    call.method = g_dbus_message_get_member(message.get());
    call.sender = g_dbus_message_get_sender(message.get()) ? g_dbus_message_get_sender(message.get()) : "";
    GVariant *body = g_dbus_message_get_body(message.get());
    call.arguments = take_variant(body ? body : g_variant_new("()"));
    Responder responder;
    {
        // The call is recorded before it is answered, so a test that has its reply also finds the
        // call in calls(). The responder is copied out and run without the lock, so it may use
        // on() or calls() of the same fake without a deadlock.
        std::lock_guard guard(lock_);
        calls_.push_back(call);
        auto found = responders_.find(key_of(call.interface, call.method));
        if (found != responders_.end())
            responder = found->second;
    }
    const Response response =
        responder ? responder(call)
                  : Response::error("org.freedesktop.DBus.Error.UnknownMethod", "no such method in the fake");
    Handle<GDBusMessage> answer;
    switch (response.kind_) {
    case Response::Kind::NoReply: {
        std::lock_guard guard(lock_);
        // Nothing is sent; the message is kept until the fake is destroyed.
        unanswered_.push_back(std::move(message));
        return;
    }
    case Response::Kind::Error:
        // The literal variant takes the text as it is, so a percent sign in a scripted message is
        // not read as a format.
        answer.reset(g_dbus_message_new_method_error_literal(message.get(), response.error_name_.c_str(),
                                                             response.error_message_.c_str()));
        break;
    case Response::Kind::Reply:
        answer.reset(g_dbus_message_new_method_reply(message.get()));
        g_dbus_message_set_body(answer.get(), response.body_.get());
        break;
    }
    // Sending only queues the answer. This matters on the worker thread, which also reads incoming
    // messages and would block itself by waiting for a reply here.
    g_dbus_connection_send_message(connection_.get(), answer.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
}

} // namespace lc::test
