/*
 * Keeps up to four messages between the receiver and audio threads in slots addressed by two
 * positions that only grow. push and pop swap a slot and move the positions under the spin lock;
 * isEmpty and getNumWaiting only read the positions.
 */
#include "processor/remote/RemoteMessageRing.h"

bool RemoteMessageRing::push (RemoteMessage& message)
{
    const juce::SpinLock::ScopedLockType hold (lock);

    const auto write = writePosition.load (std::memory_order_relaxed);
    auto read = readPosition.load (std::memory_order_relaxed);
    bool dropped = false;

    // Full when write is numSlots ahead of read; e.g. write 7, read 3: message 7 goes to slot 3,
    // which holds message 3, so read moves to 4 and message 3 is lost.
    if (write - read >= (std::uint64_t) numSlots)
    {
        // The oldest message's slot is the one about to be written.
        readPosition.store (++read, std::memory_order_relaxed);
        numDropped.fetch_add (1, std::memory_order_relaxed);
        dropped = true;
    }

    // The caller gets back the storage that was in the slot, either a dropped message or one
    // already popped.
    slots[slotOf (write)].swapWith (message);
    writePosition.store (write + 1, std::memory_order_release);
    return dropped;
}

bool RemoteMessageRing::pop (RemoteMessage& message) noexcept
{
    // A try-lock, so the audio thread never waits on the receiver.
    const juce::SpinLock::ScopedTryLockType hold (lock);

    if (! hold.isLocked())
        return false;

    const auto read = readPosition.load (std::memory_order_relaxed);

    if (read == writePosition.load (std::memory_order_relaxed))
        return false;

    slots[slotOf (read)].swapWith (message);
    readPosition.store (read + 1, std::memory_order_release);
    return true;
}

bool RemoteMessageRing::isEmpty() const noexcept
{
    return readPosition.load (std::memory_order_acquire) == writePosition.load (std::memory_order_acquire);
}

int RemoteMessageRing::getNumWaiting() const noexcept
{
    // Read position first: it never overtakes the write position, so the
    // difference cannot underflow.
    const auto read = readPosition.load (std::memory_order_acquire);
    const auto write = writePosition.load (std::memory_order_acquire);
    // The two loads are not one snapshot: write may move on between them, so the difference is
    // clamped to numSlots.
    return (int) juce::jmin<std::uint64_t> (write - read, (std::uint64_t) numSlots);
}
