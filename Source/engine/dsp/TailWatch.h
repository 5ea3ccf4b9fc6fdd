#pragma once

#include <algorithm>
#include <cmath>

// When may a unit rest? Once its input has gone quiet, the unit plays out its
// tail; once nothing it adds has reached above the output floor for a whole
// window (longer than its longest delay), and its memory holds nothing above
// the memory floor either, it clears its memory and skips its work until
// input returns. What it leaves out then lies below -120 dBFS, so a unit
// woken later (or with its level raised) sounds as if it had run all along.
// Audio thread only.
class TailWatch
{
public:
    // The floors sit above what the units' denormal guards (tiny constants
    // added to filter and delay inputs) leave behind in silence: a reverb at
    // full level settles at about 1.3e-7.
    static constexpr float inputFloor = 1.0e-9f;   // input this small counts as none
    static constexpr float outputFloor = 3.0e-7f;  // -130 dBFS
    static constexpr float memoryFloor = 1.0e-6f;  // -120 dBFS

    explicit TailWatch (int windowSamples) : window (std::max (1, windowSamples)) {}

    // After each block the unit ran: true once input and output have stayed
    // quiet for a whole window. The unit then checks its memory; a failed
    // check waits another window (so that check runs rarely).
    bool quietLongEnough (bool inputQuiet, float outputPeak, int samples)
    {
        if (! inputQuiet || ! (outputPeak <= outputFloor))
        {
            quietSamples = 0;
            return false;
        }

        quietSamples += samples;
        if (quietSamples < window)
            return false;

        quietSamples = 0;
        return true;
    }

    void restart() { quietSamples = 0; }

    static float peakOf (const float* x, int count)
    {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
            peak = std::max (peak, std::fabs (x[i]));
        return peak;
    }

    static float peakOfSum (const float* left, const float* right, int count)
    {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
            peak = std::max (peak, std::fabs (left[i] + right[i]));
        return peak;
    }

    static bool isQuiet (float inputPeak) { return inputPeak <= inputFloor; }

private:
    int window;
    int quietSamples = 0;
};
