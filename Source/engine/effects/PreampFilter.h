#pragma once

#include "engine/dsp/TailWatch.h"

#include "engine/dsp/TwoPoleFilter.h"

// Tone stage of the tone-wheel organ's preamp: the treble control adds the
// signal above a high split, the bass control adds the output of a much lower
// low-pass, and the volume tab scales the whole. The three gains glide so that
// no control change clicks; the stage fades in from silence when built.
class PreampFilter
{
public:
    explicit PreampFilter (float sampleRate);

    float process (float x)
    {
        resting = false; // the block renderer watches the tail afresh
        const float aboveTrebleSplit = x - trebleSplit.lowpass (x);
        const float belowBassSplit = bassSplit.lowpass (x);

        bass = smooth (bass, bassTarget);
        treble = smooth (treble, trebleTarget);
        volume = smooth (volume, volumeTarget);

        return (aboveTrebleSplit * treble + bass * belowBassSplit + x) * volume;
    }

    // The same as `count` calls of process, in place. Once its input has
    // gone silent and its filters have settled (TailWatch), the stage rests:
    // silent output, only the gains glide on, until input returns.
    void processBlock (float* x, int count);
    bool isResting() const { return resting; }

    // Parameter thread: single float stores picked up by the next sample.
    void setTreble (float t) { trebleTarget = t; }
    void setBass (float b) { bassTarget = b; }
    void setVolume (float v) { volumeTarget = v; }

    // Smoothed gains, 0 at construction.
    float volume = 0.0f;
    float treble = 0.0f;
    float bass = 0.0f;

    TwoPoleFilter trebleSplit;
    TwoPoleFilter bassSplit;

    float trebleTarget = 0.5f;
    float bassTarget = 0.5f;
    float volumeTarget = 0.5f;

private:
    TailWatch tail;
    bool resting = false;

    static constexpr float glideKeep = 0.99f;
    static constexpr float glideTake = 0.01f;
    static constexpr float glideGuard = 0.000001f; // keeps the glide clear of denormals

    static float smooth (float current, float target)
    {
        return (current + glideGuard) * glideKeep + target * glideTake;
    }
};
