#pragma once

#include "engine/dsp/TailWatch.h"

#include <vector>

// Two delay lines of up to half a second in a cross pattern: the left output
// is the mono input delayed by 0.5 s x time, the right output is the left
// line's output delayed once more by width x that, and the feedback runs from
// the right line back into the left one, so repeats alternate between the
// sides. Time changes glide (250 ms) so the repeats bend instead of clicking.
class StereoDelay
{
public:
    explicit StereoDelay (float sampleRate);

    void processSample (float& left, float& right)
    {
        resting = false; // the block renderer watches the tail afresh
        startTimeOnce();
        const float in = (left + right) * 0.5f;

        time = (time - timeTarget) * timeCoef + timeTarget;

        out1 = line1.read (time);
        line1.write (feedback * out2 + in); // out2 still holds the previous sample
        out2 = line2.read (time * width);
        line2.write (out1);

        level = (level + levelGuard) * levelKeep + levelTarget * levelTake;

        left += level * out1;
        right += level * out2;
    }

    // The same as `count` calls of processSample. Once its input has gone
    // silent and its lines have died away (TailWatch), the delay rests: it
    // adds nothing, only the time and level glide on, until input returns.
    void processBlock (float* left, float* right, int count);
    bool isResting() const { return resting; }

    // Where a read at `fraction` falls: `whole` samples past the write
    // position, `part` of the way to the next one (Line::read's arithmetic).
    struct ReadPoint
    {
        int whole;
        float part;
    };

    // A ring of `length` samples, read before it is written at a fractional
    // position: fraction f reads the sample written length x f samples ago,
    // and f = 0 the oldest one (length samples ago).
    struct Line
    {
        explicit Line (int lengthToUse);

        ReadPoint readPoint (float fraction) const
        {
            // Out-of-range (or NaN) positions are held to the ring.
            fraction = fraction > 0.0f ? fraction : 0.0f;
            fraction = fraction < 1.0f ? fraction : 1.0f;

            const float lengthF = static_cast<float> (length);
            const float position = lengthF - lengthF * fraction;
            const int whole = static_cast<int> (position);
            return { whole, position - static_cast<float> (whole) };
        }

        float read (float fraction) const
        {
            const ReadPoint point = readPoint (fraction);

            int i = writePos + point.whole;
            if (i >= length)
                i -= length;
            int j = i + 1;
            if (j >= length)
                j -= length;

            return buffer[i] + (buffer[j] - buffer[i]) * point.part;
        }

        void write (float x)
        {
            buffer[writePos] = x;
            if (++writePos >= length)
                writePos = 0;
        }

        std::vector<float> buffer;
        int length;
        int writePos = 0;
    };

    Line line1;
    Line line2;

    // Written directly by the engine's dispatch (the engine's thread): level
    // x^2, time x, feedback x, width x (0.001 for x <= 0).
    float levelTarget = 0.0f;
    float timeTarget = 0.0f;
    float feedback = 0.0f;
    float width = 0.0f;

    float out1 = 0.0f;
    float out2 = 0.0f;
    float sampleRate;
    float time = 0.0f;  // the gliding delay time, 0..1
    float timeCoef;
    float level = 0.0f; // the gliding output level

private:
    // A fresh delay starts at the time it was given: its lines hold nothing
    // yet, and a glide from 0 would only bend the repeats of the first notes.
    void startTimeOnce()
    {
        if (! timeStarted)
        {
            time = timeTarget;
            timeStarted = true;
        }
    }

    bool timeStarted = false;

    // The longest run rendered at once at a settled time.
    static constexpr int maxRunLength = 64;

    // `count` calls of processSample while the time stands still, with
    // processSample's operations for every sample, a line at a time: the
    // left line's reads lie more than `count` samples back, so it is read for
    // the whole run before it is written; the right line is read before or
    // after it is written, whichever keeps what each read sees. Returns the
    // largest change it made to an output sample when `watching`.
    template <bool watching>
    float processSettledRun (float* left, float* right, int count);

    static bool readsBeforeWrites (const Line& line, float fraction, int count);
    static bool readsAfterWrites (const Line& line, float fraction, int count);

    // Copies count samples of the ring from `first` on (wrapping) to `out`.
    static void copyFromRing (const Line& line, int first, float* out, int count);
    static void writeToRing (Line& line, const float* values, int count);

    TailWatch tail;
    bool resting = false;

    static constexpr float levelKeep = 0.99f;
    static constexpr float levelTake = 0.01f;
    static constexpr float levelGuard = 0.000001f;
};
