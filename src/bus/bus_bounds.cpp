#include "bus/bus_bounds.hpp"

#include <atomic>

namespace lc {
namespace {

// Each bound is read and written on its own: a reader racing a change may
// see some bounds old and some new, which only the test making the change
// could notice, and it makes none while a call is under way.
std::atomic<int> setup_ms{default_bus_bounds.setup_ms};
std::atomic<int> call_ms{default_bus_bounds.call_ms};
std::atomic<int> lookup_ms{default_bus_bounds.lookup_ms};

} // namespace

BusBounds bus_bounds() {
    return {setup_ms.load(std::memory_order_relaxed), call_ms.load(std::memory_order_relaxed),
            lookup_ms.load(std::memory_order_relaxed)};
}

void set_bus_bounds(const BusBounds &bounds) {
    setup_ms.store(bounds.setup_ms, std::memory_order_relaxed);
    call_ms.store(bounds.call_ms, std::memory_order_relaxed);
    lookup_ms.store(bounds.lookup_ms, std::memory_order_relaxed);
}

} // namespace lc
