#include "engine/dsp/PeakFollower.h"

#include "engine/dsp/TimeConstant.h"

void PeakFollower::prepare (float sampleRateToUse, float fallMs)
{
    sampleRate = sampleRateToUse;
    coefficient = timeConstant (fallMs, sampleRate);
    value = 0.0f;
}
