#pragma once

#include "engine/dsp/TailWatch.h"

// The master section: three bands added to the signal (bass from the
// low-pass, middle from the band-pass and treble from the high-pass output of
// a state-variable filter with damping 1), each -12..+12 dB, then the master
// volume, which glides to its target.
class MasterEq
{
public:
    explicit MasterEq (float sampleRate);

    void processSample (float& left, float& right)
    {
        resting = false; // the block renderer watches the tail afresh
        bassBand.filter (left, right);
        left += bassBand.bandGain * bassBand.left.low;
        right += bassBand.bandGain * bassBand.right.low;

        midBand.filter (left, right);
        left += midBand.bandGain * midBand.left.band;
        right += midBand.bandGain * midBand.right.band;

        trebleBand.filter (left, right);
        left += trebleBand.bandGain * trebleBand.left.high;
        right += trebleBand.bandGain * trebleBand.right.high;

        volume = (volume + volumeGuard) * volumeKeep + volumeTarget * volumeTake;
        left *= volume;
        right *= volume;
    }

    // The same as `count` calls of processSample. Once its input has gone
    // silent and its filters have settled (TailWatch), the section rests:
    // silent output, only the volume glides on, until input returns.
    void processBlock (float* left, float* right, int count);
    bool isResting() const { return resting; }

    // Parameter thread. Each takes the normalised parameter value.
    void setVolume (float x);        // sin(x pi/2)^2
    void setBass (float x);          // the band's gain 10^((24 x - 12) / 20) - 1
    void setMid (float x);
    void setTreble (float x);
    void setMidFrequency (float x);  // 400 + 7600 x^3 Hz

    struct FilterState
    {
        float low = 0.0f;
        float band = 0.0f;
        float high = 0.0f;
    };

    struct Band
    {
        Band (float sampleRate, float frequency);

        void filter (float inLeft, float inRight)
        {
            step (left, inLeft);
            step (right, inRight);
        }

        void step (FilterState& s, float in) const
        {
            s.low = s.low + coefficient * s.band;
            s.high = in - s.low - s.band;
            s.band = s.band + coefficient * s.high;
        }

        float k;            // 4 / sample rate
        float maxFrequency; // a quarter of the sample rate
        float coefficient;
        float bandGain = 0.0f;
        FilterState left;
        FilterState right;
    };

    float volumeTarget = 0.5f;
    float midFrequency = 1350.0f;
    Band bassBand;
    Band midBand;
    Band trebleBand;
    float volume = 0.0f;

private:
    void renderStereo (float* left, float* right, int count);

    TailWatch tail;
    bool resting = false;

    static constexpr float volumeKeep = 0.99f;
    static constexpr float volumeTake = 0.01f;
    static constexpr float volumeGuard = 0.000001f;
};
