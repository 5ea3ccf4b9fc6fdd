#include "engine/effects/StereoDelay.h"

#include "engine/dsp/HotLoop.h"
#include "engine/dsp/TimeConstant.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace
{
    constexpr float maxDelaySeconds = 0.5f;
    constexpr float timeGlideMs = 250.0f;

    int lineLength (float sampleRate)
    {
        return std::max (1, static_cast<int> (maxDelaySeconds * sampleRate));
    }
}

StereoDelay::Line::Line (int lengthToUse)
    : buffer (static_cast<std::size_t> (lengthToUse), 0.0f), length (lengthToUse)
{
}

StereoDelay::StereoDelay (float sampleRateToUse)
    : line1 (lineLength (sampleRateToUse)),
      line2 (lineLength (sampleRateToUse)),
      sampleRate (sampleRateToUse),
      timeCoef (timeConstant (timeGlideMs, sampleRateToUse)),
      tail (2 * lineLength (sampleRateToUse))
{
}

MRV_HOT_LOOP void StereoDelay::processBlock (float* left, float* right, int count)
{
    startTimeOnce();
    const bool inputQuiet = TailWatch::isQuiet (TailWatch::peakOfSum (left, right, count) * 0.5f);

    if (resting)
    {
        if (inputQuiet)
        {
            for (int i = 0; i < count; ++i)
            {
                time = (time - timeTarget) * timeCoef + timeTarget;
                level = (level + levelGuard) * levelKeep + levelTarget * levelTake;
            }
            return;
        }
        resting = false;
    }

    // What it adds is watched only while nothing comes in.
    float outputPeak = 0.0f;
    auto run = [&] (auto watching)
    {
        for (int done = 0; done < count;)
        {
            const int length = std::min (count - done, maxRunLength);
            // (A difference, not ==: an endless target never settles.)
            if (time - timeTarget == 0.0f && readsBeforeWrites (line1, time, length)
                && (readsBeforeWrites (line2, time * width, length) || readsAfterWrites (line2, time * width, length)))
            {
                outputPeak = std::max (outputPeak, processSettledRun<decltype (watching)::value> (left + done, right + done, length));
                done += length;
                continue;
            }

            const float beforeLeft = left[done];
            const float beforeRight = right[done];
            processSample (left[done], right[done]);
            if constexpr (decltype (watching)::value)
                outputPeak = std::max ({ outputPeak, std::fabs (left[done] - beforeLeft), std::fabs (right[done] - beforeRight) });
            ++done;
        }
    };
    if (inputQuiet)
        run (std::true_type {});
    else
        run (std::false_type {});

    if (tail.quietLongEnough (inputQuiet, outputPeak, count))
    {
        const float memoryPeak = std::max ({ std::fabs (out1), std::fabs (out2),
                                             TailWatch::peakOf (line1.buffer.data(), line1.length),
                                             TailWatch::peakOf (line2.buffer.data(), line2.length) });
        if (memoryPeak <= TailWatch::memoryFloor)
        {
            std::fill (line1.buffer.begin(), line1.buffer.end(), 0.0f);
            std::fill (line2.buffer.begin(), line2.buffer.end(), 0.0f);
            out1 = out2 = 0.0f;
            resting = true;
        }
    }
}

// A run reads a line at one place for each of its samples, `whole` samples
// past the write position (that is, length - whole samples back), and the
// sample after it. Sample n's reads see what sample n - 1 wrote, never what
// n itself or a later one writes. Reading the whole run before writing it
// keeps that when no read reaches the run's own writes; writing it first,
// when every read of sample n lands on older samples or on those the run
// wrote before n (at least two samples back, and not a whole ring).
bool StereoDelay::readsBeforeWrites (const Line& line, float fraction, int count)
{
    return line.readPoint (fraction).whole < line.length - count;
}

bool StereoDelay::readsAfterWrites (const Line& line, float fraction, int count)
{
    const int whole = line.readPoint (fraction).whole;
    return whole >= count && whole <= line.length - 2;
}

void StereoDelay::copyFromRing (const Line& line, int first, float* out, int count)
{
    const int head = std::min (count, line.length - first);
    std::copy_n (line.buffer.data() + first, head, out);
    std::copy_n (line.buffer.data(), count - head, out + head);
}

void StereoDelay::writeToRing (Line& line, const float* values, int count)
{
    const int head = std::min (count, line.length - line.writePos);
    std::copy_n (values, head, line.buffer.data() + line.writePos);
    std::copy_n (values + head, count - head, line.buffer.data());
    line.writePos += count;
    if (line.writePos >= line.length)
        line.writePos -= line.length;
}

template <bool watching>
MRV_HOT_LOOP float StereoDelay::processSettledRun (float* left, float* right, int count)
{
    auto readRun = [count] (const Line& line, ReadPoint point, float* out)
    {
        int first = line.writePos + point.whole;
        if (first >= line.length)
            first -= line.length;

        // The run's samples and the one after, side by side.
        float ring[maxRunLength + 1];
        copyFromRing (line, first, ring, count + 1);
        for (int i = 0; i < count; ++i)
            out[i] = ring[i] + (ring[i + 1] - ring[i]) * point.part;
    };

    float out1Run[maxRunLength], out2Run[maxRunLength], into1[maxRunLength], levels[maxRunLength];
    readRun (line1, line1.readPoint (time), out1Run);

    // The right line is written with what the left one gave: first, when
    // its reads lie so close behind that they take this run's own samples.
    const float fraction2 = time * width;
    if (readsBeforeWrites (line2, fraction2, count))
    {
        readRun (line2, line2.readPoint (fraction2), out2Run);
        writeToRing (line2, out1Run, count);
    }
    else
    {
        const int writePos2 = line2.writePos;
        writeToRing (line2, out1Run, count);
        const int after = line2.writePos;
        line2.writePos = writePos2;
        readRun (line2, line2.readPoint (fraction2), out2Run);
        line2.writePos = after;
    }

    // The left line takes each sample's input and the right line's previous output.
    float previousOut2 = out2;
    for (int i = 0; i < count; ++i)
    {
        into1[i] = feedback * previousOut2 + (left[i] + right[i]) * 0.5f;
        previousOut2 = out2Run[i];
    }
    writeToRing (line1, into1, count);
    out1 = out1Run[count - 1];
    out2 = out2Run[count - 1];

    // The level's glide, a chain from sample to sample until it stands still.
    for (int i = 0; i < count; ++i)
    {
        const float next = (level + levelGuard) * levelKeep + levelTarget * levelTake;
        if (next == level)
        {
            std::fill (levels + i, levels + count, level);
            break;
        }
        level = next;
        levels[i] = level;
    }

    float added = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float newLeft = left[i] + levels[i] * out1Run[i];
        const float newRight = right[i] + levels[i] * out2Run[i];
        if constexpr (watching)
            added = std::max ({ added, std::fabs (newLeft - left[i]), std::fabs (newRight - right[i]) });
        left[i] = newLeft;
        right[i] = newRight;
    }
    return added;
}
