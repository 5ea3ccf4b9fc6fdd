#include "engine/dsp/EnvelopeFollower.h"

#include "engine/dsp/TimeConstant.h"

EnvelopeFollower::EnvelopeFollower (float sampleRateToUse, float attackMs, float releaseMs, float initial)
    : envelope (initial), lastInput (initial), sampleRate (sampleRateToUse)
{
    setTimes (attackMs, releaseMs);
}

void EnvelopeFollower::setTimes (float attackMs, float releaseMs)
{
    attackCoef = timeConstant (attackMs, sampleRate);
    releaseCoef = timeConstant (releaseMs, sampleRate);
}
