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
        for (int i = 0; i < count; ++i)
        {
            const float beforeLeft = left[i];
            const float beforeRight = right[i];
            processSample (left[i], right[i]);
            if constexpr (decltype (watching)::value)
                outputPeak = std::max ({ outputPeak, std::fabs (left[i] - beforeLeft), std::fabs (right[i] - beforeRight) });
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
