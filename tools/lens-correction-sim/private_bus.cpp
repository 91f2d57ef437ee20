/*
 * Starts the daemon in the object's directory and throws its error text on failure.
 */
#include "lens-correction-sim/private_bus.hpp"

#include "common/reporting.hpp"

namespace lc::sim {

PrivateBus::PrivateBus() {
    std::string error;
    daemon_ = BusDaemon::start(directory_.path(), &error);
    if (!daemon_)
        throw tools::Failure(error);
}

} // namespace lc::sim
