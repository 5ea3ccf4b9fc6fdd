#pragma once

#include "engine/SwitchValue.h"

#include <string_view>

// What a choice's value means, in the one place the engine's dispatch, the
// host's parameter, everything stored and the editor take it from, beside
// the switches' rule. Plain functions; any thread.
//
// A choice moves in whole steps of its own units (an octave, a split note, a
// generator model): a row that is no switch and whose id begins "cmb_" or
// whose range reaches past 1 (the vibrato/chorus selector, the amp choice).

struct ChoiceSteps
{
    // Steps above the lowest (max - min); 0 for a row that is no choice.
    float count = 0.0f;

    // The lowest step is "off" and any value above 0 is on, as for a switch.
    bool onAboveZero = false;

    // The highest step that plays: count, or less where the range's top is
    // no step of its own.
    int highest = 0;
};

// The limiter's ratio runs 0..4 but has four ratios (2:1 .. 12:1): its top
// value has always played the last one, so it is that ratio's step.
constexpr int limiterRatioHighestStep = 3;

constexpr ChoiceSteps choiceStepsOf (std::string_view id, float minValue, float maxValue)
{
    if (isSwitchId (id) || ! (id.substr (0, 4) == "cmb_" || maxValue > 1.0f))
        return {};

    const float count = maxValue - minValue;
    const int highest = id == "cmb_LimiterRatio" ? limiterRatioHighestStep : static_cast<int> (count);

    // The engine selects an amp for any value above 0 (the amp choice
    // replaces the rotary speaker as a switch would), so a value below the
    // first amp's step is the first amp.
    return { count, id == "sld_AmpSelection", highest };
}

// Added before a step is truncated: step k stored as k / count in float,
// times count, can land a hair below k.
constexpr float choiceStepAllowance = 1.0e-3f;

// The step (0..highest above the lowest) a 0..1 value plays: a value between
// two steps plays the lower one, and one above the highest step that step.
// Hosts draw a choice's lane as a line or send any value of it, controllers
// send any of theirs, and older sessions hold what those sent; each of them
// has always played the step below, so it also reads back and is stored as
// that step. Not a number is the lowest.
constexpr int choiceStep (float normalised, ChoiceSteps steps)
{
    const float x = normalised > 0.0f ? (normalised < 1.0f ? normalised : 1.0f) : 0.0f;
    const int top = steps.highest;
    const int step = static_cast<int> (steps.count * x + choiceStepAllowance);

    if (steps.onAboveZero && x > 0.0f && step < 1)
        return top < 1 ? top : 1;

    return step < top ? step : top;
}

// A choice's 0..1 value as it acts: the value of its step.
constexpr float choiceValue (float normalised, ChoiceSteps steps)
{
    return steps.count > 0.0f ? static_cast<float> (choiceStep (normalised, steps)) / steps.count : 0.0f;
}

// A continuous row's 0..1 value as it acts: the value itself, to the last
// bit, within 0..1. No grid: a host's automation, a VST3 host's values in
// full precision and a controller's n / 127 play, read back and are stored
// as sent, and a value stored on a grid comes back as it was stored. Not a
// number is the lowest, as for the switches and choices.
constexpr float continuousValue (float normalised)
{
    return normalised > 0.0f ? (normalised < 1.0f ? normalised : 1.0f) : 0.0f;
}

// Any row's 0..1 value as it acts, reads back and is stored: a switch's as
// switchValue has it, a choice's as choiceValue, any other's as
// continuousValue.
constexpr float steppedValue (std::string_view id, float minValue, float maxValue, float normalised)
{
    if (isSwitchId (id))
        return switchValue (normalised);

    const auto steps = choiceStepsOf (id, minValue, maxValue);
    return steps.count > 0.0f ? choiceValue (normalised, steps) : continuousValue (normalised);
}
