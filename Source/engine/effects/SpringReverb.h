#pragma once

#include "engine/dsp/TailWatch.h"

#include "engine/dsp/CombFilter.h"
#include "engine/dsp/TwoPoleFilter.h"

#include <array>

// The spring tank: sixteen damped feedback combs in four groups of four, each
// group's output modulating the amplitude of the next group's input, with a
// final limit that keeps the added signal within +-2. Takes the mono sum of
// the pair and adds the same reverb to both channels.
//
// Threads: the engine calls the setters and the rendering on its own thread
// (the audio thread while blocks run).
class SpringReverb
{
public:
    static constexpr int lineCount = 16;
    static constexpr int linesPerGroup = 4;

    explicit SpringReverb (float sampleRate);

    // Adds the reverb of left + right to both channels.
    void processSample (float& left, float& right);

    // The same as `count` calls of processSample. Once nothing comes in (the
    // level at 0, or silence) and the tank has died away (TailWatch), it
    // rests: no work at all until input returns.
    void processBlock (float* left, float* right, int count);
    bool isResting() const { return resting; }

    // Zeroes the sixteen buffers, the combs' damping states and the states of
    // the four filters; positions stay (the offline render starts with it).
    void clear();

    // Normalised 0..1.
    void setLevel (float x);
    void setTimbre (float x);
    void setDecay (float x);
    void setDamp (float x);

    // Inspection.
    const CombFilter& getLine (int index) const { return lines[static_cast<std::size_t> (index)]; }

private:
    // Steps the group's four lines, highest index first, all with input x.
    std::array<float, linesPerGroup> stepGroup (int group, float x)
    {
        std::array<float, linesPerGroup> out {};
        for (int i = linesPerGroup - 1; i >= 0; --i)
            out[static_cast<std::size_t> (i)] = lines[static_cast<std::size_t> (group * linesPerGroup + i)].process (x);
        return out;
    }

    std::array<CombFilter, lineCount> lines;
    TwoPoleFilter inputFilter;
    TwoPoleFilter outputFilter;
    TwoPoleFilter toneFilterB;
    TwoPoleFilter toneFilterC;
    float level = 0.00625f;
    float cross = 1.0f;

    // Block rendering (audio thread).
    float memoryPeak() const;
    TailWatch tail;
    bool resting = false;
};
