// Watches the heap while a probe is alive: the largest single request, and how many blocks of at least a
// given size were asked for or given back. Every malloc-family call of the process counts, from any thread
// and any library (the GL driver's too), and C++ new goes through malloc. Unavailable under
// AddressSanitizer, which owns the allocator there.
#pragma once

#include <cstddef>

class AllocationProbe {
public:
    explicit AllocationProbe(std::size_t large_bytes = default_large_bytes);
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    std::size_t largest_bytes() const;
    std::size_t large_requests() const;  // blocks of at least large_bytes asked for (realloc included)
    std::size_t large_frees() const;     // blocks of at least large_bytes given back
    static bool available();

    static constexpr std::size_t default_large_bytes = 4096;
};
