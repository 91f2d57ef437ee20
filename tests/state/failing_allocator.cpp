#include "state/failing_allocator.hpp"

#include <cstdlib>
#include <new>

// The replacements below pair operator new with malloc and operator delete
// with free; seen inlined, GCC takes that for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

thread_local long allocations_before_failure = -1;
thread_local bool failed = false;
thread_local long counted = 0;

} // namespace

// Not inlined: a memory checker that replaces them must see every call.
[[gnu::noinline]] void *operator new(std::size_t size) {
    if (allocations_before_failure >= 0) {
        ++counted;
        if (allocations_before_failure-- == 0) {
            failed = true;
            throw std::bad_alloc();
        }
    }
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void *memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }

namespace lc::test {

void fail_allocation_after(long allocations) {
    allocations_before_failure = allocations;
    failed = false;
}

bool allocation_failed() { return failed; }

UncountedAllocations::UncountedAllocations() noexcept : saved_(allocations_before_failure) {
    allocations_before_failure = -1;
}

UncountedAllocations::~UncountedAllocations() { allocations_before_failure = saved_; }

bool failing_allocator_in_use() {
    const long before = counted;
    fail_allocation_after(1000);
    delete new int(0);
    fail_allocation_after(-1);
    return counted != before;
}

} // namespace lc::test
