#include "client/bus_bounds.hpp"

#include <atomic>

namespace lc {
namespace {

// Each bound on its own: a reader may see a change of another half done,
// which only matters to the test that makes it, between its calls.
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
