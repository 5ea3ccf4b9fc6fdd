#pragma once

#include "engine/MultiProducerQueue.h"

#include <cstddef>
#include <cstdint>

// The five switches that change the signal path at once and would click if
// flipped in the middle of a sound.
enum class DeferredSwitch : std::uint8_t
{
    organVersion1,
    ampSelection,
    ringModOnOff,
    rotaryOnOff,
    limiterOnOff
};

constexpr std::size_t deferredSwitchCount = 5;

// One waiting switch change, captured with its value when it was pushed.
struct DeferredChange
{
    DeferredSwitch target = DeferredSwitch::organVersion1;
    float value = 0.0f; // the normalised parameter value
    int index = 0;      // the parameter's whole value (the amp model choice for ampSelection), else 0
};

// Applies click-prone switch changes on the audio thread at a moment when the
// output is silent: a change waits 50 ms for further changes, the output fades
// out over 50 ms, every waiting change runs in the silent sample (in arrival
// order, each once), and the output fades in again over 50 ms.
//
// Per engine sample the audio thread calls process (applyChange), multiplies
// both channels by getGain(), then calls advanceCountdown().
//
// Thread hand-over: the engine pushes from its own thread, where its
// parameters arrive; push() is safe from any number of threads at once all
// the same. Only the audio thread calls process() and advanceCountdown().
// The waiting changes live in a preallocated MultiProducerQueue of plain
// records, so neither side allocates, locks or waits. The fade state (gain,
// countdown, fading) belongs to the audio thread alone: it learns of a push
// by seeing the queue's claim count move.
class DeferredChangeQueue
{
public:
    static constexpr std::size_t capacity = 256;

    // A backlog this long starts the fade at once instead of waiting for a
    // 50 ms pause in the pushes, so that a dense automation stream of switch
    // values can never fill the ring and lose a change.
    static constexpr std::size_t forcedFadeBacklog = capacity / 2;

    explicit DeferredChangeQueue (float sampleRate);

    DeferredChangeQueue (const DeferredChangeQueue&) = delete;
    DeferredChangeQueue& operator= (const DeferredChangeQueue&) = delete;

    // Any thread. Appends the change and restarts the 50 ms wait. Returns
    // false only when `capacity` changes are already waiting (then this one
    // is not queued).
    bool push (const DeferredChange& change);

    // Audio thread, once per sample, before the output is multiplied by
    // getGain(). At the silent point it calls applyChange (const
    // DeferredChange&) for every waiting change, oldest first, and returns
    // true (false on every other sample).
    template <typename ApplyChange>
    bool process (ApplyChange&& applyChange)
    {
        if (fading == idle)
        {
            // No upper clamp: the last step may leave the gain up to one step above 1.
            if (gain < 1.0f)
                gain += step;
            return false;
        }

        if (gain > 0.0f)
        {
            gain -= step; // may end one step below 0 for one sample
            return false;
        }

        gain = 0.0f;
        applyWaiting (applyChange);
        fading = idle;

        // A producer that claimed a slot but has not finished writing it
        // gets a fade of its own.
        if (hasWaitingChanges())
            countdown = waitLength;

        return true;
    }

    // While nothing renders (the owner's prepare, with processing stopped):
    // every waiting change runs now, without a fade, and the queue is idle at
    // full gain. The thread that calls it stands in for the audio thread,
    // which must not run meanwhile.
    template <typename ApplyChange>
    void applyAllNow (ApplyChange&& applyChange)
    {
        applyWaiting (applyChange);
        lastSeenClaims = waiting.poppedCount(); // a push still being written fades as usual
        fading = idle;
        countdown = 0;
        gain = 1.0f;
    }

    // Audio thread, once per sample, after the output was multiplied.
    void advanceCountdown()
    {
        const auto claimed = waiting.claimedCount();
        if (claimed != lastSeenClaims)
        {
            lastSeenClaims = claimed;
            countdown = waitLength;
            if (claimed - waiting.poppedCount() >= forcedFadeBacklog)
                fading = fadingOut;
        }

        if (countdown > 0)
        {
            --countdown;
            if (countdown == 1 && claimed != waiting.poppedCount())
                fading = fadingOut;
        }
    }

    float getGain() const { return gain; }
    bool isFadingOut() const { return fading == fadingOut; }
    int getCountdown() const { return countdown; }
    int getWaitLength() const { return waitLength; }
    float getStep() const { return step; }

private:
    static constexpr int idle = 0;      // gain rising towards 1 or resting there
    static constexpr int fadingOut = 1;

    bool hasWaitingChanges() const { return waiting.claimedCount() != waiting.poppedCount(); }

    template <typename ApplyChange>
    void applyWaiting (ApplyChange& applyChange)
    {
        DeferredChange change;
        while (waiting.pop (change))
            applyChange (change);
    }

    // Audio thread state.
    float gain = 1.0f;
    float step;
    int fading = idle;
    int countdown = 0;
    int waitLength;
    std::size_t lastSeenClaims = 0;

    // Shared with the producers.
    MultiProducerQueue<DeferredChange, capacity> waiting;
};
