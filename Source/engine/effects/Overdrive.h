#pragma once

#include "engine/dsp/TailWatch.h"

#include "engine/dsp/EnvelopeFollower.h"
#include "engine/dsp/TwoPoleFilter.h"

#include <algorithm>
#include <cmath>

// Tube-style overdrive on the mono signal: quiet passages are boosted more
// than loud ones (an envelope follower lowers the boost), the result is
// clipped by a soft curve and smoothed by a resonant low-pass that darkens as
// the drive rises. A drive of 0 switches it out.
class Overdrive
{
public:
    explicit Overdrive (float sampleRate);

    float process (float x)
    {
        if (! enabled)
            return x;
        resting = false; // the block renderer watches the tail afresh
        return step<true> (x);
    }

    // The same as `count` calls of process, in place. Once its input has
    // gone silent and its follower and smoother have settled (TailWatch), the
    // unit rests: silent output until input returns.
    void processBlock (float* x, int count);
    bool isResting() const { return resting; }

    // Parameter thread. d 0..1; 0 disables the unit and clears its memory.
    void setDrive (float d);

    // The engine passes the rotary tube-feedback parameter.
    void setFeedback (float f) { feedback = 0.5f * f; }

    // The transfer curve: the peak of (1.97 - |e|) e is not reached inside
    // -1..1, so it ends in a small step to full scale.
    static float clip (float e)
    {
        const double v = e;
        if (v > 1.0)
            return 1.0f;
        if (v <= -1.0)
            return -1.0f;
        return static_cast<float> ((clipKnee - std::fabs (v)) * v);
    }


    float rateFactor;
    bool enabled = false;
    float preGain = 0.0f;
    float level = 0.0f;
    float maxBoost = 0.0f;
    float envelopeGain = 0.0f;
    float lastOutput = 0.0f;
    float feedback = 0.0f;
    EnvelopeFollower follower;
    TwoPoleFilter smoother;

private:
    static constexpr double clipKnee = 1.97;

    // One sample. Without tube feedback the sample does not wait for the
    // last one's output, so a block's samples can overlap in the processor;
    // with it, x + 0 x lastOutput would be x as well.
    template <bool withFeedback>
    float step (float x)
    {
        float e = x;
        if constexpr (withFeedback)
            e = x + feedback * lastOutput;
        const float envelope = follower.process (e * envelopeGain);
        e *= std::max (1.0f, maxBoost - envelope);
        e *= preGain;

        // The level enters twice, before and after the smoother.
        const float out = smoother.lowpass (clip (e) * level) * level;
        lastOutput = out;
        return out;
    }

    TailWatch tail;
    bool resting = false;
};
