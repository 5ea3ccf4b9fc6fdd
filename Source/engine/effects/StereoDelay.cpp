#include "engine/effects/StereoDelay.h"

#include "engine/dsp/TimeConstant.h"

#include <algorithm>
#include <cstddef>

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
      timeCoef (timeConstant (timeGlideMs, sampleRateToUse))
{
}
