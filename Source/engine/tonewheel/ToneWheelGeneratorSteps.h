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

// 11.-19. The manual signals, percussion, vibrato routing, output gain, pitch
// drift and output shaping, from the busbars' weighted sums.
inline float ToneWheelGenerator::shapeOutput (float upperSum, float upperBounce, float lowerSum, float lowerBounce, float pedals,
                                              float pedalClick, float six, float hum)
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

    // 15.-19. Output gain, pitch drift and output shaping.
    outGain = outGainTarget * swell * 0.01f + (outGain + 1.0e-6f) * 0.99f;
    const float drift = driftFilter.processWithoutGuard (driftTarget);

    const float y = driftLine.process (scanner.process (upperScanned + lowerScanned) + (upperDry + lowerDry) + percussion
                                           + (six + hum) * leakage,
                                       drift);

    const float bass = bassFilter.lowpassWithoutGuard (y);
    const float treble = trebleFilter.lowpassWithoutGuard (y);
    return (y - bass) * outGain + bass + (y - treble) * trebleMix;
}
