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

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

// The nothrow forms too (std::stable_sort's buffer takes them): under
// AddressSanitizer, its own would allocate them and report the free above as
// a mismatched delete.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocation (size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }
