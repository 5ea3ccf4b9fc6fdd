#pragma once

#include "engine/MultiProducerQueue.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Parameter values on their way from the threads that change them (host
// automation, the editor, programs, MIDI) to the engine's own thread, which
// alone touches the units.
//
// Any thread posts (row, value): the value goes into the row's slot and the
// row, unless it is already waiting, into a lock-free queue of rows. The
// engine's thread takes the waiting rows in the order they were first posted
// since it last took them, each with the latest value posted for it. Nothing
// can be lost: a row waits at most once, so the queue never fills, even when
// a program posts every row at once or nothing takes them for a long time; a
// row posted several times before it is taken is applied once, with its last
// value. Neither side allocates, locks or waits.
template <std::size_t rowCount>
class ParameterInbox
{
public:
    ParameterInbox() = default;

    ParameterInbox (const ParameterInbox&) = delete;
    ParameterInbox& operator= (const ParameterInbox&) = delete;

    // Any thread. Rows outside 0..rowCount-1 are ignored.
    void post (int row, float value) noexcept
    {
        if (row < 0 || static_cast<std::size_t> (row) >= rowCount)
            return;

        const auto r = static_cast<std::size_t> (row);
        latest[r].store (value, std::memory_order_relaxed);

        // The release half publishes the value to the taker that clears the mark.
        if (! waiting[r].exchange (true, std::memory_order_acq_rel))
            rows.push (static_cast<std::uint16_t> (row));
    }

    // The engine's thread: apply (row, value) for every waiting row.
    template <typename Apply>
    void take (Apply&& apply)
    {
        std::uint16_t row = 0;

        while (rows.pop (row))
        {
            // Clearing the mark first lets a post made from here on queue the
            // row again; the acquire half sees every value posted before it.
            waiting[row].exchange (false, std::memory_order_acq_rel);
            apply (static_cast<int> (row), latest[row].load (std::memory_order_relaxed));
        }
    }

private:
    static constexpr std::size_t queueCapacity = 256;
    static_assert (rowCount <= queueCapacity, "a row waits at most once, so the queue must hold every row");

    std::array<std::atomic<float>, rowCount> latest {};
    std::array<std::atomic<bool>, rowCount> waiting {};
    MultiProducerQueue<std::uint16_t, queueCapacity> rows;
};
