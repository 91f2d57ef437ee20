// How long the library waits on the system bus and on the service, so that
// a bus daemon or a service that has stopped answering cannot hold a
// caller for longer.
#pragma once

namespace lc {

struct BusBounds {
    int setup_ms;  // connecting, and what a handle or a registration asks before it returns
    int call_ms;   // one call of the service, connecting again included
    int lookup_ms; // all the lookups of a start, or a block-type query
};

inline constexpr BusBounds default_bus_bounds{10000, 10000, 25000};

// The bounds in force: default_bus_bounds unless changed. Safe from any
// thread.
BusBounds bus_bounds();

// Puts other bounds in force, e.g. shorter ones for a test that runs into
// them; a call already waiting keeps its own.
void set_bus_bounds(const BusBounds &bounds);

} // namespace lc
