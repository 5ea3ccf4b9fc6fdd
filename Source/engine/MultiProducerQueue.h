#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

// A bounded queue of plain records that any number of threads push to at once
// (the audio thread among them) and one thread drains.
//
// Neither side allocates, locks or waits: a push claims a slot with one
// compare-and-swap on the claim counter and publishes it with a release store
// of the slot's sequence number; a pop takes the oldest published record. A
// full queue refuses the record instead of waiting. Records of one thread come
// out in the order that thread pushed them.
//
// A producer preempted between claiming and publishing holds back the records
// behind its slot until it finishes; the consumer then simply finds the queue
// empty for that turn and picks everything up on the next one.
template <typename Record, std::size_t capacity>
class MultiProducerQueue
{
public:
    static_assert (std::is_trivially_copyable_v<Record>, "records are copied by the audio thread");
    static_assert (capacity > 0 && (capacity & (capacity - 1)) == 0, "the ring index is a mask");
    static_assert (std::atomic<std::size_t>::is_always_lock_free);

    MultiProducerQueue()
        : slots (new Slot[capacity])
    {
        for (std::size_t i = 0; i < capacity; ++i)
            slots[i].sequence.store (i, std::memory_order_relaxed);
    }

    MultiProducerQueue (const MultiProducerQueue&) = delete;
    MultiProducerQueue& operator= (const MultiProducerQueue&) = delete;

    // Any thread. False when `capacity` records are already waiting.
    bool push (const Record& record) noexcept
    {
        auto position = enqueuePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            Slot& slot = slots[position & (capacity - 1)];
            const auto sequence = slot.sequence.load (std::memory_order_acquire);
            const auto lag = static_cast<std::ptrdiff_t> (sequence - position);

            if (lag == 0)
            {
                // Free for this position: claim it (a failed exchange reloads
                // position and tries again).
                if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    slot.record = record;
                    slot.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lag < 0)
            {
                return false; // the consumer has not freed this slot yet: full
            }
            else
            {
                position = enqueuePosition.load (std::memory_order_relaxed); // another producer took it
            }
        }
    }

    // The consumer thread only. False when nothing is ready.
    bool pop (Record& record) noexcept
    {
        Slot& slot = slots[dequeuePosition & (capacity - 1)];

        if (slot.sequence.load (std::memory_order_acquire) != dequeuePosition + 1)
            return false; // empty, or its producer is still writing

        record = slot.record;
        slot.sequence.store (dequeuePosition + capacity, std::memory_order_release);
        ++dequeuePosition;
        return true;
    }

    // Any thread: how many pushes have claimed a slot so far (a running count
    // that only grows; a change tells the consumer that something arrived).
    std::size_t claimedCount() const noexcept { return enqueuePosition.load (std::memory_order_relaxed); }

    // The consumer thread only: how many records it has popped so far.
    std::size_t poppedCount() const noexcept { return dequeuePosition; }

private:
    struct Slot
    {
        // pos: free for the producer claiming position pos;
        // pos + 1: holds the record pushed at pos, ready for the consumer.
        std::atomic<std::size_t> sequence { 0 };
        Record record {};
    };

    // Shared by the producers.
    alignas (64) std::atomic<std::size_t> enqueuePosition { 0 };

    // The consumer's own.
    alignas (64) std::size_t dequeuePosition = 0;

    std::unique_ptr<Slot[]> slots;
};
