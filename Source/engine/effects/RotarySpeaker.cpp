#include "engine/effects/RotarySpeaker.h"

#include "engine/dsp/HotLoop.h"
#include "engine/dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>

namespace
{
    constexpr float pi = 3.14159265358979f;

    // Coefficients below are tuned at this rate and scaled by rateFactor.
    constexpr float referenceSampleRate = 44100.0f;

    constexpr float hornLineSeconds = 0.0035f;
    constexpr float reflectionTapFraction = 0.63f;
    constexpr float bassDelaySeconds = 0.0029f;

    constexpr float hornCrossoverHz = 350.0f;
    constexpr float bassCrossoverHz = 300.0f;

    // Braking from fast is slower than the ordinary ramp down.
    constexpr float hornBrakeStretch = 2.3f;
    constexpr float bassBrakeStretch = 3.0f;

    // The Doppler taps read N - doppler * m * N with m up to 1.15 (the first
    // microphone's tri + 0.15). This bound keeps that offset at 1 % of the
    // line or more for any depth; the dispatched range 0.382..0.782 is inside.
    constexpr float maxMicTri = 1.15f;
    constexpr float minTapFraction = 0.01f;
    constexpr float maxDoppler = (1.0f - minTapFraction) / maxMicTri;

    constexpr float micTriOffset = 0.15f;
    constexpr float micAngleExponent = 1.7f;

    // The ambience: four all-passes of fixed lengths at every sample rate.
    constexpr std::array<int, 4> ambienceLengths { 141, 281, 833, 1329 };
    constexpr float ambienceCapacitySeconds = 0.25f;

    // The widening: the side signal returns at full level over 0.75 of the sum.
    constexpr float widthSumGain = 0.75f;

    constexpr double noiseSeedOffset = 19.0;

    // Longer than the ambience's longest line and the filters' ring-out.
    constexpr float tailWindowSeconds = 0.2f;

    // tri(p) = |2p - 1| for a phase p in 0..1.
    float tri (float p)
    {
        return std::fabs (2.0f * p - 1.0f);
    }

    // Advances a rotor phase by its increment and keeps it within 0..1. At a
    // halt the speed hovers around 0 and may dip below it, so the phase wraps
    // at both ends: a phase below 0 would push tri above 1 and the Doppler taps
    // off their line.
    void advancePhase (LfoPhase& rotorPhase, float speed)
    {
        rotorPhase.setRate (speed);
        rotorPhase.phase += rotorPhase.increment;
        if (rotorPhase.phase > 1.0f)
            rotorPhase.phase -= 1.0f;
        else if (rotorPhase.phase < 0.0f)
            rotorPhase.phase += 1.0f;
    }

    // One of the four cascaded crossover stages: the stage keeps the low part,
    // the signal leaves with the rest.
    float crossoverStage (float& stage, float e, float k)
    {
        const float old = stage;
        stage = old + (e - old) * k;
        return e - old;
    }
}

void RotarySpeaker::LowPass::set (float rateScale, float f, float k)
{
    setCoefficient (std::clamp (rateScale * f, 0.0001f, 0.9999f), k);
}

void RotarySpeaker::LowPass::setCoefficient (float cutoff, float k)
{
    c = cutoff;
    feedback = k / (1.0f - c) + k;
}

RotarySpeaker::RotarySpeaker (float rate)
    : sampleRate (rate),
      rateFactor (referenceSampleRate / rate),
      hornLineLength (static_cast<int> (rate * hornLineSeconds)),
      hornLine (static_cast<std::size_t> (hornLineLength) + 1, 0.0f),
      hornWritePos (hornLineLength - 1),
      reflectionTap (static_cast<int> (reflectionTapFraction * static_cast<float> (hornLineLength))),
      speedScale (1.0f / (hornFast - hornSlow)),
      hornPhase (rate),
      bassPhase (rate),
      hornCrossoverCoefficient (2.0f * std::sin (2.0f * hornCrossoverHz * pi / rate)),
      bassCrossoverCoefficient (2.0f * std::sin (2.0f * bassCrossoverHz * pi / rate)),
      fastSwitchSound (&RotarySwitchSounds::getFast()),
      slowSwitchSound (&RotarySwitchSounds::getSlow()),
      tail (static_cast<int> (rate * tailWindowSeconds))
{
    setMicAngle (0.5f);

    for (RotorState* rotor : { &hornRotor, &bassRotor })
        rotor->sampleRate = rate;
    hornRotor.phase = &hornPhase;
    bassRotor.phase = &bassPhase;

    hornEq.set (rateFactor, 0.2f, 0.0f);
    bassDelay.resize (static_cast<int> (rate * bassDelaySeconds)); // primes itself with one (0, 0)
    bassDirectFilter.set (rateFactor, 0.03f, 0.6f);
    bassModFilter.set (rateFactor, 0.1f, 0.4f);
    feedbackFilter.set (rateFactor, 0.065f, 0.25f);
    cabinetFilters[0].set (rateFactor, 0.014f, 0.65f);
    cabinetFilters[1].set (rateFactor, 0.025f, 0.95f);
    cabinetFilters[2].set (rateFactor, 0.038f, 0.95f);
    cabinetFilters[3].set (rateFactor, 0.37f, 0.88f);
    ambienceFilter.set (rateFactor, 0.235f, 0.05f);
    noiseFilter.set (rateFactor, 0.02f, 0.65f);

    // The lines keep their lengths at every rate, within a quarter second.
    const int ambienceCapacity = std::max (1, static_cast<int> (rate * ambienceCapacitySeconds));
    for (std::size_t i = 0; i < ambienceLines.size(); ++i)
    {
        auto& line = ambienceLines[i];
        line.length = std::min (ambienceLengths[i], ambienceCapacity);
        line.line.assign (static_cast<std::size_t> (line.length), 0.0f);
        line.pos = 0;
    }

    switchSound.sampleRate = rate;
    switchSound.step = RotarySwitchSounds::sourceSampleRate / rate;

    applySpeed (speedSlow);
}

void RotarySpeaker::setSpeed (int s)
{
    if (s >= speedStop && s <= speedFast)
        requestedSpeed.store (s, std::memory_order_release);
}

void RotarySpeaker::applySpeed (int s)
{
    speedState = s;
    hornRotor.state = s;
    bassRotor.state = s;
    speedScale = 1.0f / (hornFast - hornSlow);

    if (s == speedSlow)
    {
        updateRampSlopes();
        hornRotor.target = hornSlow;
        bassRotor.target = bassSlow;
        switchSound.start (*slowSwitchSound);
    }
    else if (s == speedFast)
    {
        updateRampSlopes();
        hornRotor.target = hornFast;
        bassRotor.target = bassFast;
        switchSound.start (*fastSwitchSound);
    }
    else
    {
        if (frontStop)
        {
            // Down to the slow speed first, then halt at the stop position.
            hornRotor.target = hornRotor.stopSpeed = hornSlow;
            bassRotor.target = bassRotor.stopSpeed = bassSlow;
        }
        else
        {
            hornRotor.target = 0.0f;
            bassRotor.target = 0.0f;
        }

        const float hornSpan = hornFast - hornSlow;
        const float bassSpan = bassFast - bassSlow;
        hornRotor.upSlope = hornSpan / (sampleRate * hornRampUp + 1.0f);
        hornRotor.downSlope = hornSpan / (sampleRate * hornBrakeStretch * hornRampDown + 1.0f);
        bassRotor.upSlope = bassSpan / (sampleRate * bassRampUp + 1.0f);
        bassRotor.downSlope = bassSpan / (sampleRate * bassBrakeStretch * bassRampDown + 1.0f);
    }
}

void RotarySpeaker::setHornRampUp (float seconds)
{
    hornRampUp = seconds;
    updateRampSlopes();
}

void RotarySpeaker::setHornRampDown (float seconds)
{
    hornRampDown = seconds;
    updateRampSlopes();
}

void RotarySpeaker::setBassRampUp (float seconds)
{
    bassRampUp = seconds;
    updateRampSlopes();
}

void RotarySpeaker::setBassRampDown (float seconds)
{
    bassRampDown = seconds;
    updateRampSlopes();
}

void RotarySpeaker::updateRampSlopes()
{
    const float hornSpan = hornFast - hornSlow;
    const float bassSpan = bassFast - bassSlow;
    hornRotor.upSlope = hornSpan / (sampleRate * hornRampUp + 1.0f);
    hornRotor.downSlope = hornSpan / (sampleRate * hornRampDown + 1.0f);
    bassRotor.upSlope = bassSpan / (sampleRate * bassRampUp + 1.0f);
    bassRotor.downSlope = bassSpan / (sampleRate * bassRampDown + 1.0f);
}

void RotarySpeaker::setRotorSpeedTarget (RotorState& rotor, int matchingState, float hz)
{
    if (speedState == matchingState)
        rotor.target = hz;
}

void RotarySpeaker::setHornSlow (float hz)
{
    hornSlow = hz;
    setRotorSpeedTarget (hornRotor, speedSlow, hz);
}

void RotarySpeaker::setHornFast (float hz)
{
    hornFast = hz;
    setRotorSpeedTarget (hornRotor, speedFast, hz);
}

void RotarySpeaker::setBassSlow (float hz)
{
    bassSlow = hz;
    setRotorSpeedTarget (bassRotor, speedSlow, hz);
}

void RotarySpeaker::setBassFast (float hz)
{
    bassFast = hz;
    setRotorSpeedTarget (bassRotor, speedFast, hz);
}

void RotarySpeaker::setBalance (float x)
{
    hornLevel = std::min (0.5f, 0.8f * x);
    bassLevel = std::min (0.5f, 0.8f * (1.0f - x));
}

void RotarySpeaker::setMicAngle (float x)
{
    // Beyond 0..1 the microphone phases would leave 0..1 and the taps their line.
    const float angle = std::clamp (x, 0.0f, 1.0f);
    micAngleA = std::pow (angle, micAngleExponent) * 0.5f;
    micAngleB = 1.0f - micAngleA / 2.0f;
}

void RotarySpeaker::setMicDistance (float x)
{
    // bassModulation stays within 0.3..0.7, the range the bass delay accepts.
    const float distance = std::clamp (x, 0.0f, 1.0f);
    hornDirectGain = 0.5f * distance + 1.5f;
    bassDirectGain = 0.4f * distance + 0.8f;
    hornBeamGain = 1.7f - 1.2f * distance;
    bassModulation = 0.7f - 0.4f * distance;
}

void RotarySpeaker::setHornEq (float x)
{
    hornEq.setCoefficient (std::clamp (rateFactor * 0.2f * (0.6f * x + 0.7f), 0.0001f, 0.9999f), 0.0f);
}

void RotarySpeaker::setStopPosition (float x)
{
    const float p = 0.98f * std::clamp (x, 0.0f, 1.0f) + 0.01f;
    for (RotorState* rotor : { &hornRotor, &bassRotor })
    {
        rotor->stopPosition = p;
        if (rotor->state == speedStop)
            rotor->phase->phase = p;
    }
}

void RotarySpeaker::setDoppler (float depth)
{
    doppler = std::clamp (depth, 0.0f, maxDoppler);
}

void RotarySpeaker::setFrontStop (bool on)
{
    frontStop = on;
    hornRotor.frontStop = on;
    bassRotor.frontStop = on;
}

// A read at offset o (0..N) behind the write position, interpolated. The ring
// occupies entries 1..N, so one wrap of each index suffices.
float RotarySpeaker::readHornLine (float offset) const
{
    const int whole = static_cast<int> (offset);
    int i = hornWritePos + whole;
    if (i > hornLineLength)
        i -= hornLineLength;
    int j = i + 1;
    if (j > hornLineLength)
        j -= hornLineLength;

    const float a = hornLine[static_cast<std::size_t> (i)];
    const float b = hornLine[static_cast<std::size_t> (j)];
    return a + (b - a) * (offset - static_cast<float> (whole));
}

// The last steps of a sample, shared by both paths: the switch sound into
// the cabinet, the motor noise, and the two microphones' mix into the stereo
// width. Always inlined: the compiler leaves a plain inline call in the
// target clones of the hot loops, which costs a third of the unit's time.
[[gnu::always_inline]] inline void RotarySpeaker::mixOutputs (float cab, float bassOut, float m1, float m2, float amb, float mB, float h,
                                       float& left, float& right)
{
    cab += switchSound.next() * switchSoundLevel;

    float noiseLeft = 0.0f;
    float noiseRight = 0.0f;
    if (motorNoiseLevel > 0.0f)
    {
        const double z = noiseSeed * noiseSeed;
        const double f = z - static_cast<double> (static_cast<int> (z));
        noiseSeed = f + noiseSeedOffset;

        const float noise = static_cast<float> ((f - 0.5) * 2.0);
        const float nf = noiseFilter.process (noise);
        const float sp = (hornRotor.speed - hornSlow) * speedScale;
        const float nz = nf * sp * sp * motorNoiseLevel * (mB + 0.5f);
        noiseLeft = nz * h;
        noiseRight = nz - noiseLeft;
    }

    const float outLeft = cab + bassOut + m1 + amb + noiseLeft;
    const float outRight = cab + bassOut + m2 + amb + noiseRight;
    const float side = outLeft - outRight;
    const float sum = widthSumGain * (outLeft + outRight);
    left = side + sum;
    right = sum - side;
}

MRV_HOT_LOOP void RotarySpeaker::processSample (float& left, float& right)
{
    resting = false; // the block renderer watches the tail afresh

    const int requested = requestedSpeed.load (std::memory_order_acquire);
    if (requested != speedState)
        applySpeed (requested);

    const float a = (left + right) * 0.5f + feedbackState;

    // Horn rotation and the two microphone phases.
    advancePhase (hornPhase, hornRotor.step());
    const float h = tri (hornPhase.phase);

    float pA = hornPhase.phase - micAngleA;
    if (pA < 0.0f)
        pA += 1.0f;
    float pB = hornPhase.phase - micAngleB;
    if (pB < 0.0f)
        pB += 1.0f;
    const float mA = tri (pA) + micTriOffset;
    const float mB = tri (pB);

    // Treble band for the horn.
    float e = a * hornLevel;
    for (float& stage : hornCrossover)
        e = crossoverStage (stage, e, hornCrossoverCoefficient);
    const float q = hornEq.process (e);

    // Doppler taps.
    const float n = static_cast<float> (hornLineLength);
    const float tapA = readHornLine (n - doppler * h * n);
    const float tapB = readHornLine (n - (0.26f * mB + 0.12f) * n);
    const float tapC = readHornLine (n - (0.99f - 0.42f * mB) * n);
    const float tapD = readHornLine (n - doppler * mA * n);

    int k = hornWritePos + reflectionTap;
    if (k > hornLineLength)
        k -= hornLineLength;
    const float v = 0.55f * hornLine[static_cast<std::size_t> (k)] + q;

    // Reflections and the two microphones; the beam follows tri^5, a narrow
    // lobe once per turn.
    const float r = (tapB + v + tapC) * (mB * mB + midReflect);

    // x^5 by multiplication: the same float result as pow, without a libm call.
    const double hd = h;
    const double hd2 = hd * hd;
    const double h5 = hd2 * hd2 * hd;
    const float m1 = static_cast<float> ((h5 * hornBeamGain + hornDirectGain) * static_cast<double> (tapA + v) + r);

    const float g = 1.0f - 0.045f * mB;
    const float y = reflectionAllpass - g * r;
    reflectionAllpass = y * g + r;

    const double ma = mA;
    const double ma2 = ma * ma;
    const double mA5 = ma2 * ma2 * ma;
    const float m2 = static_cast<float> ((mA5 * hornBeamGain + hornDirectGain) * static_cast<double> (tapD + v) + y);

    ++hornWritePos;
    hornLine[static_cast<std::size_t> (hornWritePos)] = v;
    if (hornWritePos == hornLineLength)
        hornWritePos = 0;

    // Bass rotor: delay and amplitude modulation of the low band.
    advancePhase (bassPhase, bassRotor.step());
    const float mod = memphis ? 0.0f : (tri (bassPhase.phase) - 0.5f) * bassModulation;

    float lowRest = a;
    for (float& stage : bassCrossover)
        lowRest = crossoverStage (stage, lowRest, bassCrossoverCoefficient);
    const float bass = (a - lowRest) * bassLevel;

    const float delayed = bassDelay.process (bass, mod);
    const float lpM = bassModFilter.process (bass - delayed);
    const float lpD = bassDirectFilter.process (bass);
    const float bassOut = (bassPort + bassDirectGain) * lpD + lpM * mod * 3.0f;

    const float mix = bassOut + m1 + m2;
    feedbackState = feedbackFilter.process (mix * tubeFeedback);

    // Cabinet resonances and the ambience.
    float cabinetSum = 0.0f;
    for (auto& filter : cabinetFilters)
        cabinetSum += filter.process (mix);
    float cab = cabinetSum * cabinet + a * dryLeak;

    float u = ambienceFilter.process (mix + bassOut);
    for (auto& line : ambienceLines)
        u = line.process (u);
    const float amb = u * ambience;

    mixOutputs (cab, bassOut, m1, m2, amb, mB, h, left, right);
}

//==============================================================================
// Block rendering

// The lever's sound while it plays at a level, and the motor noise, are heard
// with no input at all.
bool RotarySpeaker::makesSoundOfItsOwn() const
{
    const bool leverPlaying = switchSound.position < static_cast<float> (switchSound.length);
    return motorNoiseLevel > 0.0f || (leverPlaying && switchSoundLevel != 0.0f);
}

void RotarySpeaker::processBlock (float* left, float* right, int count)
{
    const bool inputQuiet = TailWatch::isQuiet (TailWatch::peakOfSum (left, right, count)) && ! makesSoundOfItsOwn();

    if (resting)
    {
        if (inputQuiet)
        {
            // What processSample does with silence and empty lines: the
            // rotors turn and the lever's sound moves on, unheard.
            for (int i = 0; i < count; ++i)
            {
                const int requested = requestedSpeed.load (std::memory_order_acquire);
                if (requested != speedState)
                    applySpeed (requested);

                advancePhase (hornPhase, hornRotor.step());
                advancePhase (bassPhase, bassRotor.step());
                switchSound.next();
                left[i] = 0.0f;
                right[i] = 0.0f;
            }
            return;
        }
        resting = false;
    }

    renderBlock (left, right, count);
    const float outputPeak = inputQuiet ? std::max (TailWatch::peakOf (left, count), TailWatch::peakOf (right, count)) : 0.0f;

    if (tail.quietLongEnough (inputQuiet, outputPeak, count) && memoryPeak() <= TailWatch::memoryFloor)
    {
        clearMemory();
        resting = true;
    }
}

// processSample's steps, sample by sample, with the independent filters and
// taps of a sample side by side in the lanes of one vector: each lane does
// exactly what the scalar step does, so the samples are the same.
MRV_HOT_LOOP void RotarySpeaker::renderBlock (float* left, float* right, int count)
{
    using VectorLanes::Float4;
    using VectorLanes::Int4;

    // Two-pole low-passes, four at a time.
    struct LowPassLanes
    {
        explicit LowPassLanes (std::initializer_list<const LowPass*> filters)
        {
            alignas (16) float c[4] {}, fb[4] {}, a[4] {}, b[4] {};
            int i = 0;
            for (const LowPass* f : filters)
            {
                c[i] = f->c;
                fb[i] = f->feedback;
                a[i] = f->s1;
                b[i] = f->s2;
                ++i;
            }
            cutoff = VectorLanes::loadAligned4 (c);
            feedback = VectorLanes::loadAligned4 (fb);
            s1 = VectorLanes::loadAligned4 (a);
            s2 = VectorLanes::loadAligned4 (b);
        }

        void storeTo (std::initializer_list<LowPass*> filters) const
        {
            alignas (16) float a[4], b[4];
            VectorLanes::store4 (a, s1);
            VectorLanes::store4 (b, s2);
            int i = 0;
            for (LowPass* f : filters)
            {
                f->s1 = a[i];
                f->s2 = b[i];
                ++i;
            }
        }

        Float4 process (Float4 x)
        {
            s1 = s1 + cutoff * ((s1 - s2) * feedback + (x - s1));
            s2 = s2 + cutoff * (s1 - s2);
            return s2;
        }

        Float4 cutoff, feedback, s1, s2;
    };

    LowPassLanes cabinetLanes ({ &cabinetFilters[0], &cabinetFilters[1], &cabinetFilters[2], &cabinetFilters[3] });
    LowPassLanes bassLanes ({ &bassModFilter, &bassDirectFilter });
    LowPassLanes mixLanes ({ &feedbackFilter, &ambienceFilter });

    const float n = static_cast<float> (hornLineLength);
    const Float4 lineLengths = VectorLanes::broadcast (n);
    const Int4 length { hornLineLength, hornLineLength, hornLineLength, hornLineLength };
    float* const line = hornLine.data();

    for (int s = 0; s < count; ++s)
    {
        const int requested = requestedSpeed.load (std::memory_order_acquire);
        if (requested != speedState)
            applySpeed (requested);

        const float a = (left[s] + right[s]) * 0.5f + feedbackState;

        // Horn rotation and the two microphone phases.
        advancePhase (hornPhase, hornRotor.step());
        const float h = tri (hornPhase.phase);

        float pA = hornPhase.phase - micAngleA;
        if (pA < 0.0f)
            pA += 1.0f;
        float pB = hornPhase.phase - micAngleB;
        if (pB < 0.0f)
            pB += 1.0f;
        const float mA = tri (pA) + micTriOffset;
        const float mB = tri (pB);

        // Treble band for the horn.
        float e = a * hornLevel;
        for (float& stage : hornCrossover)
            e = crossoverStage (stage, e, hornCrossoverCoefficient);
        const float q = hornEq.process (e);

        // The four Doppler taps side by side.
        const Float4 fractions { doppler * h, 0.26f * mB + 0.12f, 0.99f - 0.42f * mB, doppler * mA };
        const Float4 offsets = lineLengths - fractions * lineLengths;
        const Int4 whole = VectorLanes::truncateToInt (offsets);
        Int4 first = Int4 { hornWritePos, hornWritePos, hornWritePos, hornWritePos } + whole;
        first = first - ((first > length) & length);
        Int4 second = first + 1;
        second = second - ((second > length) & length);
        alignas (16) int firstIndex[4], secondIndex[4];
        VectorLanes::storeInt4 (firstIndex, first);
        VectorLanes::storeInt4 (secondIndex, second);
        const Float4 lower { line[firstIndex[0]], line[firstIndex[1]], line[firstIndex[2]], line[firstIndex[3]] };
        const Float4 upper { line[secondIndex[0]], line[secondIndex[1]], line[secondIndex[2]], line[secondIndex[3]] };
        alignas (16) float tap[4];
        VectorLanes::store4 (tap, lower + (upper - lower) * (offsets - VectorLanes::toFloat (whole)));

        int k = hornWritePos + reflectionTap;
        if (k > hornLineLength)
            k -= hornLineLength;
        const float v = 0.55f * line[k] + q;

        // Reflections and the two microphones.
        const float r = (tap[1] + v + tap[2]) * (mB * mB + midReflect);

        const double hd = h;
        const double hd2 = hd * hd;
        const double h5 = hd2 * hd2 * hd;
        const float m1 = static_cast<float> ((h5 * hornBeamGain + hornDirectGain) * static_cast<double> (tap[0] + v) + r);

        const float g = 1.0f - 0.045f * mB;
        const float y = reflectionAllpass - g * r;
        reflectionAllpass = y * g + r;

        const double ma = mA;
        const double ma2 = ma * ma;
        const double mA5 = ma2 * ma2 * ma;
        const float m2 = static_cast<float> ((mA5 * hornBeamGain + hornDirectGain) * static_cast<double> (tap[3] + v) + y);

        ++hornWritePos;
        line[hornWritePos] = v;
        if (hornWritePos == hornLineLength)
            hornWritePos = 0;

        // Bass rotor: delay and amplitude modulation of the low band.
        advancePhase (bassPhase, bassRotor.step());
        const float mod = memphis ? 0.0f : (tri (bassPhase.phase) - 0.5f) * bassModulation;

        float lowRest = a;
        for (float& stage : bassCrossover)
            lowRest = crossoverStage (stage, lowRest, bassCrossoverCoefficient);
        const float bass = (a - lowRest) * bassLevel;

        const float delayed = bassDelay.process (bass, mod);
        alignas (16) float bassFiltered[4];
        VectorLanes::store4 (bassFiltered, bassLanes.process (Float4 { bass - delayed, bass, 0.0f, 0.0f }));
        const float lpM = bassFiltered[0];
        const float lpD = bassFiltered[1];
        const float bassOut = (bassPort + bassDirectGain) * lpD + lpM * mod * 3.0f;

        const float mix = bassOut + m1 + m2;

        // The feedback, the cabinet resonances and the ambience's input.
        alignas (16) float mixFiltered[4];
        VectorLanes::store4 (mixFiltered, mixLanes.process (Float4 { mix * tubeFeedback, mix + bassOut, 0.0f, 0.0f }));
        feedbackState = mixFiltered[0];

        alignas (16) float cabinetFiltered[4];
        VectorLanes::store4 (cabinetFiltered, cabinetLanes.process (VectorLanes::broadcast (mix)));
        float cabinetSum = 0.0f;
        for (float c : cabinetFiltered)
            cabinetSum += c;
        float cab = cabinetSum * cabinet + a * dryLeak;

        float u = mixFiltered[1];
        for (auto& ambienceLine : ambienceLines)
            u = ambienceLine.process (u);
        const float amb = u * ambience;

        mixOutputs (cab, bassOut, m1, m2, amb, mB, h, left[s], right[s]);
    }

    cabinetLanes.storeTo ({ &cabinetFilters[0], &cabinetFilters[1], &cabinetFilters[2], &cabinetFilters[3] });
    bassLanes.storeTo ({ &bassModFilter, &bassDirectFilter });
    mixLanes.storeTo ({ &feedbackFilter, &ambienceFilter });
}

float RotarySpeaker::memoryPeak() const
{
    float peak = std::max ({ std::fabs (feedbackState), std::fabs (reflectionAllpass),
                             TailWatch::peakOf (hornLine.data(), static_cast<int> (hornLine.size())),
                             TailWatch::peakOf (bassDelay.buffer.data(), static_cast<int> (bassDelay.buffer.size())) });
    for (float stage : hornCrossover)
        peak = std::max (peak, std::fabs (stage));
    for (float stage : bassCrossover)
        peak = std::max (peak, std::fabs (stage));
    for (const LowPass* filter : { &hornEq, &bassDirectFilter, &bassModFilter, &feedbackFilter, &cabinetFilters[0], &cabinetFilters[1],
                                   &cabinetFilters[2], &cabinetFilters[3], &ambienceFilter })
        peak = std::max ({ peak, std::fabs (filter->s1), std::fabs (filter->s2) });
    for (const auto& line : ambienceLines)
        peak = std::max (peak, TailWatch::peakOf (line.line.data(), line.length));
    return peak;
}

void RotarySpeaker::clearMemory()
{
    feedbackState = 0.0f;
    reflectionAllpass = 0.0f;
    std::fill (hornLine.begin(), hornLine.end(), 0.0f);
    std::fill (bassDelay.buffer.begin(), bassDelay.buffer.end(), 0.0f);
    hornCrossover.fill (0.0f);
    bassCrossover.fill (0.0f);
    for (LowPass* filter : { &hornEq, &bassDirectFilter, &bassModFilter, &feedbackFilter, &cabinetFilters[0], &cabinetFilters[1],
                             &cabinetFilters[2], &cabinetFilters[3], &ambienceFilter })
        filter->s1 = filter->s2 = 0.0f;
    for (auto& line : ambienceLines)
        std::fill (line.line.begin(), line.line.end(), 0.0f);
}
