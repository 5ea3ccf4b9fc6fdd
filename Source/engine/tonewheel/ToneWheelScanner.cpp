/*
 * Sets up the scanner for a sample rate and runs its block path. The constructor sizes each delay
 * line and scales the lowpass cutoffs to the rate. setVibratoChorus turns the mode and depth into
 * line lengths, and setVibratoDepth re-runs it. processBlock runs the lines a chunk at a time,
 * then sweeps the taps per sample and writes the result back in place.
 */
#include "engine/tonewheel/ToneWheelScanner.h"

#include "engine/dsp/HotLoop.h"

#include <algorithm>

namespace
{
    // Tap delays in milliseconds at depth 1 for the three scanner depths.
    constexpr float tapMilliseconds[3][ToneWheelScanner::lineCount] = {
        { 0.061f, 0.122f, 0.183f, 0.244f, 0.305f, 0.366f, 0.427f, 0.488f },
        { 0.061f, 0.122f, 0.244f, 0.366f, 0.488f, 0.611f, 0.672f, 0.733f },
        { 0.061f, 0.183f, 0.366f, 0.549f, 0.733f, 0.916f, 1.038f, 1.099f },
    };

    constexpr float referenceRate = 44100.0f;

    float clampCutoff (float c) { return std::clamp (c, 0.0001f, 0.9999f); }
}

ToneWheelScanner::ToneWheelScanner (float rate)
    : sampleRate (rate), lfo (rate)
{
    for (auto& line : lines)
        line.allocate (static_cast<int> (sampleRate * capacitySeconds));

    lfo.setRate (scanHz);
    // Cutoffs are given as fractions at 44.1 kHz and rescaled, so the frequency holds: at 88.2
    // kHz, 0.48 becomes 0.24. The clamp keeps the value inside (0, 1).
    scannerLowpass.set (clampCutoff (0.48f * referenceRate / sampleRate), 0.2f);
    chorusLowpass.set (clampCutoff (0.95f * referenceRate / sampleRate), 0.6f);
}

void ToneWheelScanner::setVibratoChorus (int newMode)
{
    if (newMode < 0 || newMode >= modeCount)
        return;

    // Modes share a row in pairs: 0 and 1 use row 0, 2 and 3 row 1, 4 and 5 row 2. With depth 1 at
    // 44.1 kHz, 0.061 ms truncates to 2 samples.
    const auto& milliseconds = tapMilliseconds[newMode / 2];
    for (int k = 0; k < lineCount; ++k)
        lines[static_cast<std::size_t> (k)].setLength (static_cast<int> (depth * 0.001f * sampleRate * milliseconds[k]));

    scannerLowpass.s1 = scannerLowpass.s2 = 0.0f;
    chorusLowpass.s1 = chorusLowpass.s2 = 0.0f;
    mode = newMode;
    isChorus = (newMode % 2) == 1;
}

void ToneWheelScanner::setVibratoDepth (float x)
{
    depth = x + 0.5f;
    setVibratoChorus (mode);
}

void ToneWheelScanner::setVibratoMix (float x)
{
    chorusMix = (x + 0.5f) * 0.65f;
}

MRV_HOT_LOOP void ToneWheelScanner::processBlock (float* x, int count)
{
    for (int done = 0; done < count;)
    {
        // Chunks bound the stack buffers below to maxChunkLength samples.
        const int length = std::min (count - done, maxChunkLength);
        float* in = x + done;

        float lineOutputs[lineCount][maxChunkLength];
        for (int k = 0; k < lineCount; ++k)
            lines[static_cast<std::size_t> (k)].processBlock (in, lineOutputs[k], length);

        // Tap 0 and tap 9 are the input itself.
        const float* taps[lineCount + 2];
        taps[0] = in;
        for (int k = 0; k < lineCount; ++k)
            taps[k + 1] = lineOutputs[k];
        // At position 8, tap is 8 and taps[9] is read with weight 0, so the extra tap keeps the
        // read in range.
        taps[lineCount + 1] = in;

        const bool chorus = isChorus;
        for (int i = 0; i < length; ++i)
        {
            lfo.phase += lfo.increment;
            if (lfo.phase > 1.0f)
                lfo.phase -= 1.0f;

            // Phase 0.25 gives |0.5 - 1| * 8 = 4, the middle tap.
            const float position = std::abs (2.0f * lfo.phase - 1.0f) * static_cast<float> (lineCount);
            const int tap = static_cast<int> (position);
            const float a = taps[tap][i];
            // At position 8 the level falls to 1 - 0.06 * 8 = 0.52.
            const float swept = (a + (taps[tap + 1][i] - a) * (position - static_cast<float> (tap))) * (1.0f - sweepLoss * position);

            if (chorus)
                in[i] = scannerLowpass.lowpassWithoutGuard (swept) * chorusMix + chorusLowpass.lowpassWithoutGuard (taps[lineCount][i]);
            else
                in[i] = scannerLowpass.lowpassWithoutGuard (swept);
        }

        done += length;
    }
}
