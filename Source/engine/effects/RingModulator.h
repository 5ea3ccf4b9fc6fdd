#pragma once

#include "engine/dsp/LfoPhase.h"

#include <cmath>

// Multiplies both channels by 1 - depth x a 0..1 triangle carrier: tremolo-like
// amplitude modulation at low depth, ring modulation (the gain swinging
// between +1 and -1) at the full depth of 2.
class RingModulator
{
public:
    explicit RingModulator (float sampleRate);

    void process (float& left, float& right)
    {
        if (rate <= minRate)
            return;

        lfo.phase += lfo.increment;
        if (lfo.phase > 1.0f)
            lfo.phase -= 1.0f;

        level = std::fabs (2.0f * lfo.phase - 1.0f);
        const float gain = 1.0f - level * depth;
        left *= gain;
        right *= gain;
    }

    // Parameter thread. rate r gives a carrier of r x 800 Hz (the engine
    // passes 0.1..4: 80..3200 Hz).
    void setRate (float r);

    // 0..2 (the engine passes twice its parameter).
    void setDepth (float d) { depth = d; }

    static constexpr float carrierHzPerRate = 800.0f;

    float sampleRate;
    float depth = 0.5f;
    float rate = 5.0f;
    float level = 0.0f; // the last carrier value, 0..1
    LfoPhase lfo;

private:
    static constexpr float minRate = 0.001f; // below this the unit passes the signal unchanged
};
