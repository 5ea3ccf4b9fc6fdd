#pragma once

// Steps of the per-sample order that the sample renderer and the block
// renderer of ToneWheelGenerator share, inline in both.

#include "engine/tonewheel/ToneWheelGenerator.h"

// 6. Mains hum; each pass of its loop picks a new pitch-drift target.
inline float ToneWheelGenerator::nextHumSample()
{
    if (++humIndex >= humLength)
    {
        humIndex = 0;
        driftTarget = (nextUniform() - 0.5f) * driftDepth;
    }
    return loop (humLoop)[humIndex];
}

// 7. Click noise and click bursts. Returns the bursts' noise (the filtered
// chaotic noise plus the six wheels); leaves the contact-click noise in
// clickNoise and the percussion-on burst in percInput.
inline float ToneWheelGenerator::renderClickBursts (float six, float& upperBounce, float& lowerBounce, float& pedalClick)
{
    const float burstNoise = clickFilter.lowpassWithoutGuard (static_cast<float> (nextChaoticNoise())) + six;
    clickNoise = burstNoise * keyClick * 0.35f;

    percInput = 0.0f;
    if (percussionOnBurst.active)
    {
        if (percOn)
            percInput = burstNoise * percCharge * percussionOnBurstGain;
        advanceBurst (percussionOnBurst, upper.burstLength);
    }

    upperBounce = 0.0f;
    if (upperBounceBurst.active)
    {
        upperBounce = burstNoise * upperBounceGain;
        advanceBurst (upperBounceBurst, upper.burstLength);
    }

    lowerBounce = 0.0f;
    if (lowerBounceBurst.active)
    {
        lowerBounce = burstNoise * lowerBounceGain;
        advanceBurst (lowerBounceBurst, lower.burstLength);
    }

    pedalClick = 0.0f;
    if (pedalPressBurst || pedalReleaseBurst)
    {
        if (pedalPressBurst)
            pedalClick = burstNoise * pedalPressGain;
        if (pedalReleaseBurst && bassDecayRate == 0.0f)
            pedalClick = burstNoise * pedalReleaseGain;

        if (++pedalBurstCounter > pedalBurstLength)
        {
            pedalBurstCounter = 0;
            pedalPressBurst = false;
            pedalReleaseBurst = false;
        }
    }

    return burstNoise;
}

inline void ToneWheelGenerator::advanceBurst (Burst& burst, int length)
{
    if (++burst.counter > length)
    {
        burst.counter = 0;
        burst.active = false;
    }
}

// 12. The percussion signal from the percussion input.
inline float ToneWheelGenerator::renderPercussion()
{
    const float a = percLowpass.lowpassWithoutGuard (percInput);
    float band = a - percHighpass.lowpassWithoutGuard (a);

    // One charge for the whole manual: it recovers only while every upper
    // key is up, so legato playing does not retrigger (single trigger).
    if (! paradise)
    {
        if (! anyUpperDown)
        {
            if (percCharge < 1.0f)
                percCharge += percRecharge;
        }
        else if (percCharge > 0.0f)
        {
            percCharge -= percDecayRate;
        }

        band *= percCharge * percCharge * percCharge;
    }

    return band * percGain;
}

// 14. One manual through its vibrato tab: the part for the scanner and the dry part.
inline void ToneWheelGenerator::routeThroughScanner (float signal, bool tabOn, float& ramp, float& scannerPart, float& dryPart) const
{
    if (tabOn)
    {
        if (ramp >= 1.0f)
        {
            scannerPart = signal;
            dryPart = 0.0f;
            return;
        }
        ramp += vibRampRate;
    }
    else
    {
        if (ramp <= 0.0f)
        {
            scannerPart = 0.0f;
            dryPart = signal;
            return;
        }
        ramp -= vibRampRate;
    }

    scannerPart = ramp * signal;
    dryPart = (1.0f - ramp) * signal;
}

// 11.-16. The manual signals, percussion, vibrato routing, output gain and
// pitch drift: what the scanner takes and what passes it by.
inline ToneWheelGenerator::OutputParts ToneWheelGenerator::splitOutput (float upperSum, float upperBounce, float lowerSum, float lowerBounce,
                                                                         float pedals, float pedalClick, float six, float hum)
{
    const float upperSignal = (upperSum + upperBounce) * upperDropout * upper.comp;
    const float percussion = percOn ? renderPercussion() : 0.0f;
    const float lowerSignal = (lowerSum + lowerBounce) * lower.comp + pedals + pedalClick;

    // 14. Vibrato tabs split each manual into a scanner part and a dry part.
    float upperScanned = 0.0f;
    float upperDry = 0.0f;
    float lowerScanned = 0.0f;
    float lowerDry = 0.0f;
    routeThroughScanner (upperSignal, vibratoUpper, upperVibRamp, upperScanned, upperDry);
    routeThroughScanner (lowerSignal, vibratoLower, lowerVibRamp, lowerScanned, lowerDry);

    // 15.-16. Output gain and pitch drift.
    outGain = outGainTarget * swell * 0.01f + (outGain + 1.0e-6f) * 0.99f;
    const float drift = driftFilter.processWithoutGuard (driftTarget);

    return { upperScanned + lowerScanned, upperDry + lowerDry, percussion, (six + hum) * leakage, drift, outGain };
}

// 17.-19. Pitch drift and output shaping, from the scanner's output.
inline float ToneWheelGenerator::finishOutput (float scanned, const OutputParts& parts)
{
    const float y = driftLine.process (scanned + parts.dry + parts.percussion + parts.leak, parts.drift);
    const float bass = bassFilter.lowpassWithoutGuard (y);
    const float treble = trebleFilter.lowpassWithoutGuard (y);
    return (y - bass) * parts.outGain + bass + (y - treble) * trebleMix;
}
