#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A call made once on the message thread after a delay, owned by whoever
// asked for it: destroying it (or asking again) cancels the call still
// waiting. The framework's own Timer::callAfterDelay allocates a timer that
// only frees itself when it fires, so one still waiting when a plug-in is
// unloaded is never freed.
class OwnedDelayedCall : private juce::Timer
{
public:
    OwnedDelayedCall() = default;
    ~OwnedDelayedCall() override { stopTimer(); }

    void callAfter (int milliseconds, std::function<void()> action)
    {
        pending = std::move (action);
        startTimer (juce::jmax (1, milliseconds));
    }

    void cancel()
    {
        stopTimer();
        pending = nullptr;
    }

    bool isWaiting() const { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        stopTimer();

        // Taken out first: the action may ask again.
        auto action = std::move (pending);
        pending = nullptr;

        if (action != nullptr)
            action();
    }

    std::function<void()> pending;

    JUCE_DECLARE_NON_COPYABLE (OwnedDelayedCall)
};
