// Records the largest single heap request made while a probe is alive, so tests can show that a refused
// run never asked for a big block. Unavailable under AddressSanitizer, which owns operator new there.
#pragma once

#include <cstddef>

class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    std::size_t largest_bytes() const;
    static bool available();
};
