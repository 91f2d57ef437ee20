/*
 * Replaces the process's allocation functions with ones that pass each request on to glibc and
 * keep a running total of usable bytes. Blocks handed out are added by counted(), blocks given
 * back are subtracted by uncount(), and heap_in_use() reads the total.
 */
#include "soak/memory_in_use.hpp"

#include <malloc.h>

#include <atomic>
#include <cerrno>

// glibc's own entry points, under the names it exports for interposers.
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);
}

namespace {

std::atomic<long long> bytes_in_use{0};

// Adds what malloc_usable_size() reports, not the size asked for, because free() is given no size
// and must subtract the same figure.
void *counted(void *block) {
    if (block)
        bytes_in_use += static_cast<long long>(malloc_usable_size(block));
    return block;
}

void uncount(void *block) {
    if (block)
        bytes_in_use -= static_cast<long long>(malloc_usable_size(block));
}

} // namespace

extern "C" {

void *malloc(std::size_t size) { return counted(__libc_malloc(size)); }

void *calloc(std::size_t count, std::size_t size) { return counted(__libc_calloc(count, size)); }

void *realloc(void *block, std::size_t size) {
    // The old size must be read before the call, which may free the block: growing from 24 to 40
    // usable bytes takes 24 off, then adds 40.
    uncount(block);
    void *moved = __libc_realloc(block, size);
    if (!moved && size != 0 && block) {
        counted(block); // the old block stays
        return nullptr;
    }
    return counted(moved);
}

void free(void *block) {
    uncount(block);
    __libc_free(block);
}

void *memalign(std::size_t alignment, std::size_t size) { return counted(__libc_memalign(alignment, size)); }

// memalign() already counts the block; counting here as well would double it.
void *aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void **result, std::size_t alignment, std::size_t size) {
    void *block = memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *result = block;
    return 0;
}

} // extern "C"

namespace lc::test {

std::size_t heap_in_use() {
    const long long bytes = bytes_in_use.load();
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

} // namespace lc::test
