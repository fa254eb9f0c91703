// Counting malloc family and global operator new/delete; see alloc_shim.h.
#include "alloc_shim.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <execinfo.h>
#include <unistd.h>

extern "C" {
// These are glibc's own entry points under their internal names. Calling them reaches the real
// allocator without coming back into the malloc family defined below.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {

// Both start from constants, so an allocation made before this file's dynamic initialisers have
// run already finds counting off.
std::atomic<bool> counting{false};
std::atomic<long> count{0};
// Backtraces go to standard error as it was at start-up, so that a test that
// captures standard error does not capture them
const bool tracing = std::getenv("LUAHOST_ALLOC_TRACE") != nullptr;
const int trace_fd = tracing ? dup(2) : -1;
bool primed = false;
// Set while a backtrace is written: what that allocates is not counted
thread_local bool in_trace = false;

// Called before the allocation is tried, so a request that then fails is counted as well.
void note() {
    if (!counting.load(std::memory_order_relaxed) || in_trace)
        return;
    count.fetch_add(1, std::memory_order_relaxed);
    if (!tracing)
        return;
    // Must be set before backtrace(): an allocation made in there comes back through malloc to
    // this function and would otherwise start another trace. Being per thread, it leaves other
    // threads' allocations counted.
    in_trace = true;
    void* frames[48];
    const int n = backtrace(frames, 48);
    static const char rule[] = "--- counted allocation ---\n";
    // Written straight to the descriptor, without stdio and its buffers; the - 1 leaves out the
    // string's closing zero.
    [[maybe_unused]] ssize_t w = write(trace_fd, rule, sizeof rule - 1);
    backtrace_symbols_fd(frames, n, trace_fd);
    in_trace = false;
}

// Counts for itself, since __libc_memalign does not pass through the malloc below.
void* aligned(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

// For the throwing forms of operator new, which may not return null.
void* checked(void* p) {
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

} // namespace

namespace alloc_shim {

void start() {
    if (tracing && !primed) {
        // backtrace() loads its unwinder on first use, which allocates
        void* frame[1];
        backtrace(frame, 1);
        primed = true;
    }
    // Zeroed before counting goes on: the other way round, an allocation by another thread between
    // the two stores would be lost.
    count.store(0);
    counting.store(true);
}

long stop() {
    counting.store(false);
    return count.load();
}

} // namespace alloc_shim

extern "C" {

void* malloc(std::size_t size) noexcept {
    note();
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) noexcept {
    note();
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size) noexcept {
    // With size 0 glibc frees a block it is given, and frees are not counted. Any other size
    // counts once, even if the block shrinks or grows in place.
    if (size != 0)
        note();
    return __libc_realloc(p, size);
}

void free(void* p) noexcept {
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return aligned(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return aligned(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    void* p = aligned(alignment, size);
    // The error is the return value, and the caller's pointer is left as it was.
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"

void* operator new(std::size_t size) {
    // Not counted here, because std::malloc is the counting malloc above: new int[4] asks it for
    // 16 bytes and adds 1, not 2.
    return checked(std::malloc(size));
}
void* operator new[](std::size_t size) {
    return checked(std::malloc(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return checked(aligned(static_cast<std::size_t>(a), size));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return checked(aligned(static_cast<std::size_t>(a), size));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return aligned(static_cast<std::size_t>(a), size);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return aligned(static_cast<std::size_t>(a), size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
// glibc releases memalign blocks with plain free, so the aligned forms need neither the alignment
// nor the size.
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
