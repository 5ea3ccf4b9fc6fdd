#include "engine/DeferredChangeQueue.h"

#include <cstddef>

namespace
{
    constexpr float fadeSeconds = 0.05f; // the wait and each fade
}

DeferredChangeQueue::DeferredChangeQueue (float sampleRate)
    : step (1.0f / (fadeSeconds * sampleRate)),
      waitLength (static_cast<int> (fadeSeconds * sampleRate))
{
    for (std::size_t i = 0; i < capacity; ++i)
        slots[i].sequence.store (i, std::memory_order_relaxed);
}

bool DeferredChangeQueue::push (const DeferredChange& change)
{
    auto position = enqueuePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        Slot& slot = slots[position & (capacity - 1)];
        const auto sequence = slot.sequence.load (std::memory_order_acquire);
        const auto lag = static_cast<std::ptrdiff_t> (sequence - position);

        if (lag == 0)
        {
            // The slot is free for this position: claim it (a failed exchange
            // reloads position and tries again).
            if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                slot.change = change;
                slot.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (lag < 0)
        {
            return false; // the consumer has not yet freed this slot: the ring is full
        }
        else
        {
            position = enqueuePosition.load (std::memory_order_relaxed); // another producer took it
        }
    }
}

bool DeferredChangeQueue::pop (DeferredChange& change)
{
    Slot& slot = slots[dequeuePosition & (capacity - 1)];
    if (slot.sequence.load (std::memory_order_acquire) != dequeuePosition + 1)
        return false; // empty, or its producer is still writing

    change = slot.change;
    slot.sequence.store (dequeuePosition + capacity, std::memory_order_release);
    ++dequeuePosition;
    return true;
}
