#pragma once

#include "engine/dsp/TailWatch.h"

#include <array>
#include <atomic>
#include <vector>

// The room reverb near the end of the chain: the sum of both channels runs
// through two state-variable shelves, a pre-delay, four input all-passes and a
// closed ring of four modulated branches; two taps of the ring are added to
// the left and right samples in place.
//
// Threads: the engine calls the setters and the rendering on its own thread
// (the audio thread while blocks run). Room size and pre-delay change line
// lengths, which the rendering applies itself (see `reconfiguring`), so they
// stay whole even when set from another thread; every line is allocated at
// its full capacity at construction, so no length ever needs memory.
class DigitalReverb
{
public:
    static constexpr int lineCount = 17;
    static constexpr int preDelayLine = 0;
    static constexpr int firstInputAllpass = 1;  // lines 1..4
    static constexpr int firstRingAllpass = 5;   // lines 5..12, two per branch
    static constexpr int firstRingDelay = 13;    // lines 13..16, one per branch
    static constexpr int branchCount = 4;

    explicit DigitalReverb (float sampleRate);

    DigitalReverb (const DigitalReverb&) = delete;
    DigitalReverb& operator= (const DigitalReverb&) = delete;

    // Adds the reverb of left + right to both channels.
    void processSample (float& left, float& right);

    // The same as `count` calls of processSample, sample for sample, worked a
    // chunk at a time: each all-pass over a whole chunk (a chunk is shorter
    // than any all-pass, so each slot is read and then written once), the
    // four ring branches one after another (each reads its neighbour's delay
    // far behind anything a chunk writes). Once its input has gone silent and
    // its tail has died away (TailWatch), the reverb rests: it only keeps its
    // sweep turning until input returns.
    void processBlock (float* left, float* right, int count);
    bool isResting() const { return resting; }

    // Zeroes all lines, the shelves' states and the damping states, so the
    // next sample starts from silence. For the offline render, while no audio
    // thread runs the unit.
    void clear();

    // Normalised 0..1.
    void setRoomSize (float x);
    void setPreDelay (float x);
    void setDiffusion (float x);
    void setDamp (float x);
    void setDecay (float x);
    void setLevel (float x);
    void setHighShelf (float x);
    void setLowShelf (float x);

    // Inspection.
    int getLineLength (int line) const { return lines[static_cast<std::size_t> (line)].length; }
    int getLineCapacity (int line) const { return lines[static_cast<std::size_t> (line)].capacity; }

private:
    struct ReverbLine
    {
        void allocate (int newCapacity);
        void setLengthAndClear (int newLength);

        float allpass (float x)
        {
            const float v = buffer[pos] - coefficient * x;
            buffer[pos] = coefficient * v + x;
            if (++pos >= length)
                pos = 0;
            return v;
        }

        void write (float x)
        {
            buffer[pos] = x;
            if (++pos >= length)
                pos = 0;
        }

        // The sample written about length * m samples ago (m near 0.5).
        float ringRead (float m) const
        {
            const float lineLength = static_cast<float> (length);
            const float offset = lineLength - lineLength * m;
            const int whole = static_cast<int> (offset);
            int i = pos + whole;
            if (i >= length)
                i -= length;
            int i2 = i + 1;
            if (i2 >= length)
                i2 -= length;
            return buffer[i] + (buffer[i2] - buffer[i]) * (offset - static_cast<float> (whole));
        }

        std::vector<float> buffer; // capacity + 1 entries
        int capacity = 0;
        int length = 0;            // 1..capacity
        int pos = 0;               // 0..length - 1
        float coefficient = 0.5f;  // all-pass gain
    };

    // State-variable filter with damping 1: the high shelf uses `high`, the
    // low shelf `low`.
    struct ReverbShelf
    {
        void process (float x)
        {
            low = coefficient * band + low;
            high = x - low - band;
            band = coefficient * high + band;
        }

        float invSampleRate = 0.0f;
        float coefficient = 0.0f;
        float low = 0.0f;
        float band = 0.0f;
        float high = 0.0f;
    };

    // A half-sine table swept over 0..pi: offset + depth * sin.
    struct ReverbLfo
    {
        static constexpr int tableSize = 512;

        void build (float sampleRate, float offset, float depth, float radiansPerSecond);

        float process()
        {
            phase += increment;
            if (phase > pi)
                phase -= pi;
            return read (phase);
        }

        float read (float atPhase) const
        {
            const float p = atPhase * scale;
            const int i = static_cast<int> (p);
            return table[static_cast<std::size_t> (i)]
                   + (table[static_cast<std::size_t> (i) + 1] - table[static_cast<std::size_t> (i)]) * (p - static_cast<float> (i));
        }

        static constexpr float pi = 3.14159265358979f;

        float invSampleRate = 0.0f;
        float scale = static_cast<float> (tableSize) / pi;
        float step = pi / static_cast<float> (tableSize);
        float phase = 0.0f; // 0..pi
        float increment = 0.0f;
        std::array<float, tableSize + 2> table {};
    };

    float runBranch (int branch, int readLine, float u, float m);
    void processChunk (float* left, float* right, int count);
    static void allpassChunk (ReverbLine& line, float* x, int count);
    int safeChunkLength() const;
    float memoryPeak() const;
    void silenceRings();
    bool restThrough (float*& left, float*& right, int& count);
    void applyRoomSize (float factor);
    void applyPreDelayLength (int length);
    void applyPendingReconfiguration();

    // Line reconfiguration hand-over. setRoomSize and setPreDelay (parameter
    // thread) store the wanted value, then set `reconfiguring`; processSample
    // (audio thread) finds the flag at the start of a sample, clears it, takes
    // the values, resizes the lines itself and outputs that sample silent.
    std::atomic<bool> reconfiguring { false };
    std::atomic<float> pendingRoomSizeFactor { -1.0f }; // < 0: nothing waiting
    std::atomic<int> pendingPreDelayLength { -1 };      // < 0: nothing waiting

    float maxPreDelay;
    float wet = 0.0625f;
    float decay = 0.734f;
    ReverbLfo lfo1;
    ReverbLfo lfo2;
    std::array<ReverbLine, lineCount> lines;
    std::array<float, branchCount> damp {};
    std::array<float, branchCount> undamp {};
    std::array<float, branchCount> dampState {};
    ReverbShelf highShelf;
    ReverbShelf lowShelf;

    // Block rendering (audio thread).
    static constexpr int maxChunkLength = 128;
    TailWatch tail;
    bool resting = false;
};
