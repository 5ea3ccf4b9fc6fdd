#pragma once

#include <cstdint>

// Counts the global operator new calls made by the calling thread while an
// instance lives, so a test can show that a real-time path allocates nothing.
// Other threads allocate freely and are not counted.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

    std::int64_t allocations() const;
};
