// Replaces the global operator new/delete of the generation test binary to watch request sizes.
// Left out under AddressSanitizer, which must keep its own allocator.
#include "tests/generation/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANDEL_PROBE_OFF 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVANDEL_PROBE_OFF 1
#endif

namespace {
std::atomic<bool> probe_armed{false};
std::atomic<std::size_t> probe_largest{0};
}  // namespace

AllocationProbe::AllocationProbe() {
    probe_largest = 0;
    probe_armed = true;
}
AllocationProbe::~AllocationProbe() { probe_armed = false; }
std::size_t AllocationProbe::largest_bytes() const { return probe_largest; }

#ifdef ORVANDEL_PROBE_OFF

bool AllocationProbe::available() { return false; }

#else

bool AllocationProbe::available() { return true; }

void* operator new(std::size_t size) {
    if (probe_armed) {
        std::size_t seen = probe_largest;
        while (size > seen && !probe_largest.compare_exchange_weak(seen, size)) {
        }
    }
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
