// Global allocation functions that fail on request: with a countdown armed,
// the allocation it reaches throws std::bad_alloc. Only allocations on the
// thread that armed it count (the fake services answer from threads of
// their own). Linked into one test binary only.
#pragma once

namespace lc::test {

// The next `allocations` allocations succeed, the one after fails; -1 disarms.
void fail_allocation_after(long allocations);
// Whether the armed countdown made an allocation fail.
bool allocation_failed();

// While alive, this thread's allocations neither count nor fail: those of
// the test's own machinery (its log capture) are not the library's.
class UncountedAllocations {
  public:
    UncountedAllocations() noexcept;
    ~UncountedAllocations();
    UncountedAllocations(const UncountedAllocations &) = delete;
    UncountedAllocations &operator=(const UncountedAllocations &) = delete;

  private:
    long saved_;
};
// Whether these allocation functions are the ones in use (a memory checker
// may put its own in their place).
bool failing_allocator_in_use();

} // namespace lc::test
