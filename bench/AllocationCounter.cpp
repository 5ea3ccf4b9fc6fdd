#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    std::atomic<std::int64_t> allocations { 0 };

    void* countedAllocation (std::size_t size)
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        if (void* memory = std::malloc (size == 0 ? 1 : size))
            return memory;
        throw std::bad_alloc();
    }
}

std::int64_t allocationCount()
{
    return allocations.load (std::memory_order_relaxed);
}

// Every allocation operator, counting through countedAllocation above.
#include "support/AllocationOperators.h"
