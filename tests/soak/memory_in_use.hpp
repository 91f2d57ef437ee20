// Heap bytes in use, counted exactly: the soak binaries route malloc and its
// relatives through a counter (memory_in_use.cpp). mallinfo() is no measure
// here, since it counts chunks parked in malloc's caches as in use.
#pragma once

#include <cstddef>

namespace lc::test {

std::size_t heap_in_use();

} // namespace lc::test
