/*
 * Counts global allocations made by one thread while a ScopedAllocationCount lives: the
 * constructor zeroes that thread's count and turns counting on, every operator from the included
 * header allocates through countedAllocation, and the destructor turns counting off.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    // Constant-initialised, so reading them inside operator new allocates nothing.
    thread_local bool countingOnThisThread = false;
    thread_local std::int64_t allocationsOnThisThread = 0;

    void* countedAllocation (std::size_t size)
    {
        if (countingOnThisThread)
            ++allocationsOnThisThread;

        // A zero-byte request still asks malloc for one byte, so a successful call never returns
        // null.
        if (void* memory = std::malloc (size == 0 ? 1 : size))
            return memory;

        throw std::bad_alloc();
    }
}

ScopedAllocationCount::ScopedAllocationCount()
{
    allocationsOnThisThread = 0;
    countingOnThisThread = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    countingOnThisThread = false;
}

std::int64_t ScopedAllocationCount::allocations() const
{
    return allocationsOnThisThread;
}

// Every allocation operator, counting through countedAllocation above.
#include "support/AllocationOperators.h"
