/*
 * Relays connections between a unix socket of its own and the real bus from one background thread.
 * The constructor opens the listener and a wake pipe before it starts that thread, which then
 * alone accepts, copies bytes and drops connections. The first connections are paired with one to
 * the daemon; later ones are kept unread until their time is up. Apart from the atomic held_
 * count, the thread shares no changing state with callers.
 */
#include "harness/stalling_proxy.hpp"

#include "simulation/file_tree.hpp"

#include <glib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace lc::test {
namespace {

constexpr const char *unix_path_prefix = "unix:path=";

sockaddr_un socket_address(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too: where sun_path has 108 bytes, the longest path is 107.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

FileDescriptor unix_socket() { return FileDescriptor(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

bool write_all(int fd, const char *data, ssize_t size) {
    while (size > 0) {
        // A write may take only part of the data, so the loop moves on by what was written until
        // nothing is left.
        const ssize_t written = write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Passes what is readable on `from` to `to`; false at the end or on an error.
bool pass_on(int from, int to) {
    char buffer[65536];
    const ssize_t got = read(from, buffer, sizeof buffer);
    return got > 0 && write_all(to, buffer, got);
}

struct Passed {
    FileDescriptor client;
    FileDescriptor daemon;
};

struct Held {
    FileDescriptor client;
    gint64 release_us;
};

} // namespace

StallingProxy::StallingProxy(const std::string &bus_address, int passed_connections, int hold_ms)
    : passed_left_(passed_connections), hold_ms_(hold_ms) {
    if (bus_address.rfind(unix_path_prefix, 0) != 0)
        throw std::runtime_error("not a unix socket address: " + bus_address);
    bus_path_ = bus_address.substr(std::strlen(unix_path_prefix));
    String dir(g_dir_make_tmp("lens-correction-proxy-XXXXXX", nullptr));
    if (!dir)
        throw std::runtime_error("cannot create the proxy's directory");
    directory_ = dir.get();
    const std::string path = directory_ + "/bus";
    address_ = unix_path_prefix + path;
    listener_ = unix_socket();
    const sockaddr_un address = socket_address(path);
    if (!listener_ || bind(listener_.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener_.get(), 16) != 0)
        throw std::runtime_error("cannot listen on " + path);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    wake_read_.reset(wake[0]);
    wake_write_.reset(wake[1]);
    thread_ = std::thread([this] { forward(); });
}

// The byte in the pipe ends the thread's poll, however long its timeout. The join has to come
// before the members are destroyed, because the thread uses their descriptors to the end.
StallingProxy::~StallingProxy() {
    const char stop = 0;
    write_all(wake_write_.get(), &stop, 1);
    thread_.join();
    remove_tree(directory_);
}

void StallingProxy::forward() {
    std::vector<Passed> passed;
    std::vector<Held> held;
    for (;;) {
        // Rebuilt each round: entry 0 is the pipe, 1 the listener, and pair i sits at 2 + 2i and 3
        // + 2i, so pair 1 is at 4 and 5.
        std::vector<pollfd> watched{{wake_read_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
        for (const Passed &pair : passed) {
            watched.push_back({pair.client.get(), POLLIN, 0});
            watched.push_back({pair.daemon.get(), POLLIN, 0});
        }
        int timeout_ms = -1; // until the next held connection is let go
        const gint64 now_us = g_get_monotonic_time();
        for (const Held &connection : held) {
            // Rounded up, so that 1500 us left waits 2 ms; rounding down would make poll return
            // early and spin through the last fraction.
            const int left_ms = static_cast<int>(std::max<gint64>(0, (connection.release_us - now_us + 999) / 1000));
            if (timeout_ms < 0 || left_ms < timeout_ms)
                timeout_ms = left_ms;
        }
        if (poll(watched.data(), watched.size(), timeout_ms) < 0 && errno != EINTR)
            return;
        if (watched[0].revents)
            return;
        std::erase_if(held, [](const Held &connection) { return connection.release_us <= g_get_monotonic_time(); });
        // Goes backwards because erasing pair i shifts only the pairs after it, which are already
        // done; the lower ones still match their entries in watched. New connections are accepted
        // after this loop, as they have no entries yet.
        for (size_t i = passed.size(); i-- > 0;) {
            const pollfd &client = watched[2 + 2 * i];
            const pollfd &daemon = watched[3 + 2 * i];
            const bool open = (!client.revents || pass_on(passed[i].client.get(), passed[i].daemon.get())) &&
                              (!daemon.revents || pass_on(passed[i].daemon.get(), passed[i].client.get()));
            if (!open)
                passed.erase(passed.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (!watched[1].revents)
            continue;
        FileDescriptor client(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client)
            continue;
        // With passed_left_ at 1, the first client is relayed and the second held. The count drops
        // before connecting, so a failed connect uses up a place as well.
        if (passed_left_ > 0) {
            --passed_left_;
            FileDescriptor daemon = unix_socket();
            const sockaddr_un address = socket_address(bus_path_);
            if (daemon && connect(daemon.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
                passed.push_back({std::move(client), std::move(daemon)});
        } else {
            // Widened before multiplying, as an int would overflow above 2147483 ms.
            held.push_back({std::move(client), g_get_monotonic_time() + gint64{hold_ms_} * 1000});
            ++held_;
        }
    }
}

} // namespace lc::test
