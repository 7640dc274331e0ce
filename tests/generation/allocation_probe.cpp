// Replaces the process's malloc family (forwarding to glibc's own) and the global operator new/delete of a
// test binary, to watch request sizes while a probe is armed. Left out under AddressSanitizer, which must
// keep its own allocator.
#include "tests/generation/allocation_probe.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The __has_feature test sits in its own nested #if because a compiler without that macro could
// not parse the call in a combined condition.
#define ORVANDEL_PROBE_OFF 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVANDEL_PROBE_OFF 1
#endif

namespace {
// These have constant initialisers, so the allocation functions can read them even before other
// static objects are constructed.
std::atomic<bool> probe_armed{false};
std::atomic<std::size_t> probe_large{AllocationProbe::default_large_bytes};
std::atomic<std::size_t> probe_largest{0};
std::atomic<std::size_t> probe_large_requests{0};
std::atomic<std::size_t> probe_large_frees{0};

[[maybe_unused]] void note_request(std::size_t size) {
    if (!probe_armed.load(std::memory_order_relaxed)) return;
    std::size_t seen = probe_largest;
    // A failed exchange reloads seen, so the loop ends once another thread has stored something at
    // least as big: with size 300 and seen 100, a rival's 500 stops it and 500 stays.
    while (size > seen && !probe_largest.compare_exchange_weak(seen, size)) {
    }
    if (size >= probe_large) ++probe_large_requests;
}
}  // namespace

// The counters are shared by the whole process, so use one probe at a time: a second clears the
// first's counts, and the end of either disarms both. Arming comes last so that counting starts
// from zero.
AllocationProbe::AllocationProbe(std::size_t large_bytes) {
    probe_large = large_bytes;
    probe_largest = 0;
    probe_large_requests = 0;
    probe_large_frees = 0;
    probe_armed = true;
}
AllocationProbe::~AllocationProbe() { probe_armed = false; }
std::size_t AllocationProbe::largest_bytes() const { return probe_largest; }
std::size_t AllocationProbe::large_requests() const { return probe_large_requests; }
std::size_t AllocationProbe::large_frees() const { return probe_large_frees; }

#ifdef ORVANDEL_PROBE_OFF

bool AllocationProbe::available() { return false; }

#else

bool AllocationProbe::available() { return true; }

extern "C" {
// glibc's own entry points; forwarding to std::malloc instead would call the replacement below
// again without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) noexcept {
    note_request(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    note_request(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
    // Counts the full new size, not the growth: 4096 bytes grown to 8192 is noted as 8192.
    note_request(size);
    return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    note_request(size);
    return __libc_memalign(alignment, size);
}
// Goes through memalign above, which notes the request once.
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    void* block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}
void free(void* block) noexcept {
    // The size must be read before the block is released. It is the usable size, which may be
    // somewhat more than was requested.
    if (block != nullptr && probe_armed.load(std::memory_order_relaxed) &&
        malloc_usable_size(block) >= probe_large)
        ++probe_large_frees;
    __libc_free(block);
}
}  // extern "C"

void* operator new(std::size_t size) {
    // A zero-size new must still return a non-null pointer, while malloc(0) may return null and
    // would look like a failure here.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

#endif
