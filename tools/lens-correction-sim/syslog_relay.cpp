/*
 * Receives syslog datagrams on a Unix socket and prints them as log lines. The constructor binds
 * the socket and hooks it into the GLib main loop, whose callback drains it; a caller may also
 * drain directly to print what is still queued. Datagrams that fail to parse are dropped without a
 * message.
 */
#include "lens-correction-sim/syslog_relay.hpp"

#include "common/reporting.hpp"

#include <glib-unix.h>
#include <glib.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lc::sim {
namespace {

// "Mmm dd hh:mm:ss ", as syslog(3) stamps its messages.
bool starts_with_timestamp(std::string_view text) {
    return text.size() >= 16 && text[3] == ' ' && text[6] == ' ' && text[9] == ':' && text[12] == ':' &&
           text[15] == ' ';
}

gboolean relay_ready(int, GIOCondition, gpointer relay) {
    static_cast<SyslogRelay *>(relay)->drain();
    return G_SOURCE_CONTINUE;
}

} // namespace

std::optional<SyslogMessage> parse_syslog_datagram(std::string_view datagram) {
    if (datagram.empty() || datagram.front() != '<')
        return std::nullopt;
    const std::size_t close = datagram.find('>');
    // "<>" puts the bracket at 1 and "<191>" at 4, so one to three digits pass.
    if (close == std::string_view::npos || close == 1 || close > 4)
        return std::nullopt;
    int code = 0;
    for (const char c : datagram.substr(1, close - 1)) {
        if (!g_ascii_isdigit(c))
            return std::nullopt;
        code = code * 10 + (c - '0');
    }
    std::string_view rest = datagram.substr(close + 1);
    if (starts_with_timestamp(rest))
        rest.remove_prefix(16);
    SyslogMessage message;
    // Keeps the severity and drops the facility: 14 gives 6, LOG_INFO.
    message.priority = LOG_PRI(code);
    const std::size_t tag_end = rest.find(": ");
    // A tag holds no space: "app[42]: ready" yields the origin "app[42]", while "disk is full:
    // /tmp" stays text as a whole.
    if (tag_end != std::string_view::npos && rest.substr(0, tag_end).find(' ') == std::string_view::npos) {
        message.origin = rest.substr(0, tag_end);
        rest.remove_prefix(tag_end + 2);
    }
    message.text = rest;
    return message;
}

SyslogRelay::SyslogRelay(std::string socket_path) : path_(std::move(socket_path)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path)
        throw tools::Failure("the log socket path " + path_ + " is too long");
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    fd_.reset(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd_ || bind(fd_.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        throw tools::Failure("cannot listen on " + path_ + ": " + g_strerror(error));
    }
    // The source keeps a bare pointer to this object, so the destructor must remove it.
    source_ = g_unix_fd_add(fd_.get(), G_IO_IN, relay_ready, this);
}

SyslogRelay::~SyslogRelay() {
    g_source_remove(source_);
    unlink(path_.c_str());
}

// Each recv() takes one datagram. The socket does not block, so an empty queue ends the loop as an
// error does.
void SyslogRelay::drain() {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t length = recv(fd_.get(), buffer.data(), buffer.size(), 0);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            return;
        if (const auto message = parse_syslog_datagram(std::string_view(buffer.data(), length)))
            tools::print_log_message(message->origin.empty() ? "syslog" : message->origin.c_str(), message->priority,
                                     message->text.c_str());
    }
}

} // namespace lc::sim
