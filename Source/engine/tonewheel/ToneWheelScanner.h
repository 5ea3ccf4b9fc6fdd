#pragma once

#include "engine/dsp/DelayLine.h"
#include "engine/dsp/LfoPhase.h"
#include "engine/dsp/TwoPoleFilter.h"

#include <array>
#include <cmath>
#include <cstddef>

// The vibrato/chorus scanner of the tonewheel organ: an eight-tap delay line
// swept back and forth at 6.87 Hz. Vibrato modes play the swept tap alone;
// chorus modes mix it with the longest tap, which stands for the dry organ.
class ToneWheelScanner
{
public:
    static constexpr int lineCount = 8;
    static constexpr int modeCount = 6; // vibrato 1, chorus 1, vibrato 2, chorus 2, vibrato 3, chorus 3

    explicit ToneWheelScanner (float sampleRate);

    // Mode 0..5 sets the line lengths for the depth and restarts the lines;
    // other values are ignored.
    void setVibratoChorus (int mode);

    // depth = x + 0.5, then the current mode is applied again.
    void setVibratoDepth (float x);

    // chorus mix = (x + 0.5) * 0.65
    void setVibratoMix (float x);

    float process (float x)
    {
        float taps[lineCount + 2];
        taps[0] = x;
        for (int k = 0; k < lineCount; ++k)
            taps[k + 1] = lines[static_cast<std::size_t> (k)].process (x);
        taps[lineCount + 1] = x;

        lfo.phase += lfo.increment;
        if (lfo.phase > 1.0f)
            lfo.phase -= 1.0f;

        // Sweeps 8 -> 0 -> 8 once per LFO cycle.
        const float position = std::abs (2.0f * lfo.phase - 1.0f) * static_cast<float> (lineCount);
        const int tap = static_cast<int> (position);
        const float swept = (taps[tap] + (taps[tap + 1] - taps[tap]) * (position - static_cast<float> (tap)))
                            * (1.0f - sweepLoss * position);

        if (isChorus)
            return scannerLowpass.lowpassWithoutGuard (swept) * chorusMix + chorusLowpass.lowpassWithoutGuard (taps[lineCount]);
        return scannerLowpass.lowpassWithoutGuard (swept);
    }

    // The same as `count` calls of process, in place: each delay line runs
    // over the whole block first (DelayLine::processBlock), then the sweep
    // picks its taps sample by sample.
    void processBlock (float* x, int count);

    int getMode() const { return mode; }
    float getDepth() const { return depth; }
    float getChorusMix() const { return chorusMix; }
    int getLineLength (int line) const { return lines[static_cast<std::size_t> (line)].length; }

private:
    static constexpr float scanHz = 6.87f;
    static constexpr float sweepLoss = 0.06f; // level lost per tap of sweep
    static constexpr float capacitySeconds = 0.003f;
    static constexpr int maxChunkLength = 256;

    float sampleRate;
    int mode = 0;
    bool isChorus = false;
    float depth = 1.0f;
    float chorusMix = 0.65f;

    std::array<DelayLine, lineCount> lines;
    LfoPhase lfo;
    TwoPoleFilter scannerLowpass;
    TwoPoleFilter chorusLowpass;
};
