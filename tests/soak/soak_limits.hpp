// The growth the soaks allow: the fitted slope of the heap, in bytes per
// cycle, chosen from clean runs on a loaded machine.
#pragma once

namespace lc::test {

// Parameter changes, reloads, tables, starts and handles, no bus connection
// lost: clean runs stay within a few hundredths of a byte.
inline constexpr double allowed_bytes_per_cycle = 0.1;

// Updates with the connection lost every 250 of them: 1 byte per update is
// 250 bytes per loss. On a loaded machine clean runs reach about half of it,
// as GLib keeps a little of some of the connections it sets up; a leak per
// loss of the size of a connection's handlers or records exceeds it.
inline constexpr double allowed_bytes_per_update = 1.0;

} // namespace lc::test
