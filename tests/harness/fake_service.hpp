// A scriptable D-Bus service on the private bus: owns a well-known name on a
// connection of its own and answers method calls to one object path from
// per-method responders. Calls are answered on GDBus's worker thread, so a
// fake needs no main loop; every call received is recorded.
#pragma once

#include "base/handle.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lc::test {

struct ReceivedCall {
    std::string interface;
    std::string method;
    std::string sender;
    Handle<GVariant> arguments; // the call's body; "()" when empty
    // The arguments in GVariant text form, with types, e.g. "(['ProdNbr'],)".
    std::string text() const;
};

// What the fake does with one call.
class Response {
  public:
    // Replies with `body` (a tuple; floating references are sunk). The body
    // is sent as it is, whatever the signature the caller expects.
    static Response reply(GVariant *body);
    static Response empty_reply();
    static Response error(std::string name, std::string message = "scripted error");
    // Keeps the call unanswered: the caller runs into its timeout.
    static Response no_reply();

  private:
    friend class FakeService;
    enum class Kind { Reply, Error, NoReply } kind_ = Kind::Reply;
    Handle<GVariant> body_;
    std::string error_name_;
    std::string error_message_;
};

using Responder = std::function<Response(const ReceivedCall &)>;

class FakeService {
  public:
    FakeService(std::string bus_name, std::string object_path);
    ~FakeService();
    FakeService(const FakeService &) = delete;
    FakeService &operator=(const FakeService &) = delete;

    // Answers interface.method with `responder`; replaces an earlier one.
    // Unscripted methods get "org.freedesktop.DBus.Error.UnknownMethod".
    void on(const std::string &interface, const std::string &method, Responder responder);
    void on(const std::string &interface, const std::string &method, Response response);

    // Broadcasts the signal from object_path(), or sends it to `destination`
    // alone when that is given (a unique name). Returns once the bus has
    // routed it.
    void emit_signal(const std::string &interface, const std::string &name, GVariant *body,
                     const char *destination = nullptr);

    std::vector<ReceivedCall> calls() const;
    std::vector<ReceivedCall> calls(const std::string &method) const;
    void clear_calls();

    const std::string &bus_name() const { return bus_name_; }
    const std::string &object_path() const { return object_path_; }
    // This service's connection: its unique name is the owner of bus_name.
    GDBusConnection *connection() const { return connection_.get(); }

  private:
    static GDBusMessage *filter(GDBusConnection *connection, GDBusMessage *message, gboolean incoming, gpointer self);
    void handle_call(Handle<GDBusMessage> message);

    std::string bus_name_;
    std::string object_path_;
    Handle<GMainContext> context_{g_main_context_new()};
    Handle<GDBusConnection> connection_;
    guint filter_id_ = 0;
    mutable std::mutex lock_;
    std::map<std::string, Responder> responders_;
    std::vector<ReceivedCall> calls_;
    std::vector<Handle<GDBusMessage>> unanswered_;
};

} // namespace lc::test
