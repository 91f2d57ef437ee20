/*
 * Runs a message bus for the test process and points the system bus address at it. The directory
 * and address outlive stop(), so a later start() brings a new daemon up where clients already
 * look. Only the destructor removes the directory, once the daemon is stopped.
 */
#include "harness/private_bus.hpp"

#include "base/handle.hpp"
#include "bus/system_bus.hpp"
#include "harness/test_timeouts.hpp"
#include "simulation/file_tree.hpp"

#include <signal.h>

#include <stdexcept>

namespace lc::test {

PrivateBus &PrivateBus::instance() {
    static PrivateBus bus;
    return bus;
}

void PrivateBus::start() {
    if (running())
        return;
    if (directory_.empty()) {
        String dir(g_dir_make_tmp("lens-correction-bus-XXXXXX", nullptr));
        if (!dir)
            throw std::runtime_error("cannot create the bus directory");
        directory_ = dir.get();
        // Without the daemon's guid, so that it stays valid across restarts.
        address_ = BusDaemon::address_in(directory_);
        // Overwrites an inherited value; set once, since a restart keeps the address.
        g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), TRUE);
    }
    std::string error;
    daemon_ = BusDaemon::start(directory_, &error);
    if (!daemon_)
        throw std::runtime_error(error);
}

void PrivateBus::stop() { daemon_.reset(); }

void PrivateBus::pause() {
    if (daemon_)
        kill(daemon_->pid(), SIGSTOP);
}

void PrivateBus::resume() {
    if (daemon_)
        kill(daemon_->pid(), SIGCONT);
}

PrivateBus::~PrivateBus() {
    stop();
    if (!directory_.empty())
        remove_tree(directory_);
}

bool round_trip(GDBusConnection *connection) {
    // The id itself is dropped: a null reply, from an error or after 5000 ms times the multiplier,
    // is what makes the result false.
    Handle<GVariant> reply(g_dbus_connection_call_sync(connection, message_bus_name, message_bus_path, message_bus_name,
                                                       "GetId", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                       scaled_ms(5000), nullptr, nullptr));
    return static_cast<bool>(reply);
}

} // namespace lc::test
