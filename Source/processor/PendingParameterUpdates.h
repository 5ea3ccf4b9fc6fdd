#pragma once

#include "parameters/ParameterTable.h"
#include "engine/MultiProducerQueue.h"

#include <array>
#include <atomic>

// Parameters the message thread must see to, collected where no message may
// be posted (off the message thread: the audio thread's MIDI handling, host
// automation threads; and inside the processor's parameter listener on any
// thread, under the framework's lock the audio thread takes too) and handed
// to the message thread: the controls the editor must refresh, for which it
// sends "UpdateParameter=", and the switches and choices whose values the
// host must hear again.
//
// Any thread marks an index without locking, waiting or allocating; the
// message thread takes the marked indices in the order in which each was
// first marked since it was last taken. A parameter changed many times
// between two takes is reported once: the editor reads its current value.
class PendingParameterUpdates
{
public:
    PendingParameterUpdates() = default;

    PendingParameterUpdates (const PendingParameterUpdates&) = delete;
    PendingParameterUpdates& operator= (const PendingParameterUpdates&) = delete;

    // Any thread. False when the index was already waiting (or lies outside
    // the table).
    bool mark (int parameterIndex) noexcept;

    // The message thread: the next marked index, or -1 when none waits.
    int takeNext() noexcept;

private:
    // An index is in `order` exactly while its flag is set (or while takeNext
    // is between taking it and clearing the flag), so `order` never holds
    // more than numParameters entries and can never refuse one.
    std::array<std::atomic<bool>, numParameters> marked {};
    MultiProducerQueue<int, 256> order;

    static_assert (numParameters <= 256);
};
