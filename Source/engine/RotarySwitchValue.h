#pragma once

// What the rotary speed switch's 0..1 value plays, in the one place the
// engine, the processor's brake coupling, the host's text and the editor take
// it from. Plain functions; any thread.

enum class RotarySwitchSpeed
{
    stop,
    slow,
    fast
};

// The switch's three positions.
constexpr float rotarySwitchSlow = 0.0f;
constexpr float rotarySwitchStop = 0.5f;
constexpr float rotarySwitchFast = 1.0f;

// A value between the positions plays slow below 0.25, fast above 0.75 and
// stop from 0.25 to 0.75, both included. Not a number is the lowest value,
// as for every row (slow).
constexpr RotarySwitchSpeed rotarySwitchSpeed (float normalised)
{
    constexpr float slowBelow = 0.25f;
    constexpr float fastAbove = 0.75f;

    if (! (normalised >= slowBelow))
        return RotarySwitchSpeed::slow;

    return normalised > fastAbove ? RotarySwitchSpeed::fast : RotarySwitchSpeed::stop;
}

// The position that plays the speed.
constexpr float rotarySwitchPosition (RotarySwitchSpeed speed)
{
    switch (speed)
    {
        case RotarySwitchSpeed::slow: return rotarySwitchSlow;
        case RotarySwitchSpeed::fast: return rotarySwitchFast;
        case RotarySwitchSpeed::stop: break;
    }

    return rotarySwitchStop;
}
