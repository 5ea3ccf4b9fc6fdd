#include "engine/effects/RingModulator.h"

RingModulator::RingModulator (float sampleRateToUse)
    : sampleRate (sampleRateToUse), lfo (sampleRateToUse)
{
    setRate (rate);
}

void RingModulator::setRate (float r)
{
    rate = r;
    lfo.setRate (r * carrierHzPerRate);
}
