#pragma once

#include "engine/dsp/EnvelopeFollower.h"
#include "engine/dsp/FixedDelay.h"
#include "engine/dsp/ModulatedDelayLine.h"
#include "engine/dsp/OnePoleFilter.h"
#include "engine/dsp/TriangleLfo.h"
#include "engine/dsp/TwoPoleFilter.h"

#include <array>

// The version-1 organ's second rotating-speaker model (its output mode 7): a
// levelled input, a horn with three Doppler paths and a cabinet echo, and a
// bass rotor, each spun up and down by its own speed ramp.
class V1RotaryCabinet
{
public:
    enum SpeedState
    {
        stop = 0,
        slow = 1,
        fast = 2
    };

    // Speed ramp of one rotor, in Hz.
    struct SpeedRamp
    {
        float speed = 0.0f;
        float upStep = 0.0f;
        float downStep = 0.0f;

        // One step towards the target; rotors hunt within a step of it.
        void advance (float target)
        {
            if (speed < target)
                speed += upStep;
            else
                speed -= downStep;
        }
    };

    explicit V1RotaryCabinet (float sampleRate);

    // The rotary speed control 0..1: low third slow, middle stop, top fast.
    void setSpeedControl (float x);

    // Mic distance 0..1: farther mics hear less direct leak and echo and a
    // sharper rotation.
    void setMicDistance (float distance);

    // Horn and bass balance 0..1 (1 is full level).
    void setBalance (float hornBalance, float bassBalance);

    void process (float x, float& left, float& right);

    float sampleRate;
    float rateScale; // 44100 / sampleRate
    int speedState = slow;

    SpeedRamp hornRamp;
    SpeedRamp bassRamp;

    float hornGain = 1.1f;
    float bassGain = 0.7f;
    float leak = 0.6f;
    float echoLevel = 0.3f;
    int exponent = 1;

    TriangleLfo hornLfoA;
    TriangleLfo hornLfoB;
    TriangleLfo bassLfo;
    ModulatedDelayLine bassDoppler;
    std::array<ModulatedDelayLine, 3> hornDoppler;
    FixedDelay bassDelay;
    FixedDelay echo;
    OnePoleFilter crossover;
    EnvelopeFollower levelFollower;
    TwoPoleFilter hornBandFilter;   // (E 0.315, 0.2)
    TwoPoleFilter hornLowFilter;    // (E 0.185, 0.1)
    std::array<TwoPoleFilter, 3> bodyFilters; // (E 0.042, 0.95), (E 0.39, 0.85), (E 0.52, 0.55)
    TwoPoleFilter bassFilter;
};
