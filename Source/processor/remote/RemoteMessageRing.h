#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// One remote-input message: the payload of one frame of the connection. The
// storage is reused: `bytes` may be larger than the message, `size` counts
// the bytes that belong to it.
struct RemoteMessage
{
    juce::MemoryBlock bytes;
    std::size_t size = 0;
    std::uint32_t connection = 0; // which connection of the receiver it came over (1, 2, ...)

    const std::uint8_t* data() const { return static_cast<const std::uint8_t*> (bytes.getData()); }

    void swapWith (RemoteMessage& other) noexcept
    {
        bytes.swapWith (other.bytes);
        std::swap (size, other.size);
        std::swap (connection, other.connection);
    }
};

// The four-slot queue between the receiver thread (producer) and the audio
// thread (consumer).
//
// Thread hand-over: push() runs on the receiver thread only, pop() on the
// audio thread only. Messages move by swapping their storage with a slot, so
// neither side copies a message or allocates while holding the lock, and the
// audio thread never frees memory. The slots and both positions are guarded by
// a spin lock that either side holds only for a swap and two counter updates;
// the audio thread only ever try-locks it, and a failed try reads as "no
// message yet" (the message is then taken in the next block). Nobody waits on
// a condition: the producer never waits for room, the consumer never waits
// for a message.
//
// A full ring drops its oldest message to make room, so a burst of messages
// loses as little as possible (never a whole burst, which could carry the
// note-offs of notes still sounding).
class RemoteMessageRing
{
public:
    static constexpr int numSlots = 4;

    RemoteMessageRing() = default;
    RemoteMessageRing (const RemoteMessageRing&) = delete;
    RemoteMessageRing& operator= (const RemoteMessageRing&) = delete;

    // Receiver thread. Moves `message` into the ring; `message` gets back the
    // storage of the slot it took (to be reused for the next frame). Returns
    // true when the oldest waiting message had to be dropped.
    bool push (RemoteMessage& message);

    // Audio thread. When a message waits and the lock is free at once, swaps
    // the oldest message into `message` (which hands its storage to the ring)
    // and returns true; otherwise returns false without waiting.
    bool pop (RemoteMessage& message) noexcept;

    // Any thread, without the lock: a cheap test before pop().
    bool isEmpty() const noexcept;
    int getNumWaiting() const noexcept;

    // Messages dropped because the ring was full, since construction.
    std::uint64_t getNumDropped() const noexcept { return numDropped.load (std::memory_order_relaxed); }

private:
    static_assert ((numSlots & (numSlots - 1)) == 0, "the slot index is a mask");

    static std::size_t slotOf (std::uint64_t position) noexcept { return (std::size_t) (position & (numSlots - 1)); }

    juce::SpinLock lock;
    std::array<RemoteMessage, numSlots> slots;

    // Positions count every message ever written or read; they are changed
    // under the lock and read without it only by isEmpty and getNumWaiting.
    std::atomic<std::uint64_t> writePosition { 0 };
    std::atomic<std::uint64_t> readPosition { 0 };
    std::atomic<std::uint64_t> numDropped { 0 };
};
