#include "engine/effects/RotarySpeaker.h"
#include "engine/effects/RotarySwitchSounds.h"
#include "BlockRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr float pi = 3.14159265358979f;

    void runSilence (RotarySpeaker& speaker, int samples)
    {
        for (int n = 0; n < samples; ++n)
        {
            float left = 0.0f;
            float right = 0.0f;
            speaker.processSample (left, right);
        }
    }

    // Average rotation rate of a rotor in Hz over the given time, from its
    // unwrapped phase.
    template <typename PhaseOf>
    double measureRotationHz (RotarySpeaker& speaker, float sampleRate, double seconds, PhaseOf phaseOf)
    {
        const int samples = static_cast<int> (seconds * sampleRate);
        double turns = 0.0;
        float previous = phaseOf (speaker);
        for (int n = 0; n < samples; ++n)
        {
            runSilence (speaker, 1);
            float advance = phaseOf (speaker) - previous;
            if (advance < -0.5f)
                advance += 1.0f;
            turns += advance;
            previous = phaseOf (speaker);
        }
        return turns / seconds;
    }

    float hornPhaseOf (const RotarySpeaker& s) { return s.getHornPhase(); }
    float bassPhaseOf (const RotarySpeaker& s) { return s.getBassPhase(); }
}

TEST (RotarySpeaker, LineLengthsTapsAndCoefficientsFollowTheSampleRate)
{
    struct Case
    {
        float sampleRate;
        int hornLine;
        int reflectionTap;
        int bassDelay;
    };

    for (const Case& c : { Case { 44100.0f, 154, 97, 127 }, Case { 48000.0f, 168, 105, 139 } })
    {
        RotarySpeaker speaker (c.sampleRate);
        EXPECT_EQ (speaker.getHornLineLength(), c.hornLine) << c.sampleRate;
        EXPECT_EQ (speaker.getReflectionTap(), c.reflectionTap) << c.sampleRate;
        EXPECT_EQ (speaker.getBassDelaySize(), c.bassDelay) << c.sampleRate;
        EXPECT_NEAR (speaker.getHornCrossoverCoefficient(), 2.0 * std::sin (700.0 * pi / c.sampleRate), 1.0e-6) << c.sampleRate;
        EXPECT_NEAR (speaker.getBassCrossoverCoefficient(), 2.0 * std::sin (600.0 * pi / c.sampleRate), 1.0e-6) << c.sampleRate;
        EXPECT_FLOAT_EQ (speaker.getSwitchSoundStep(), 16000.0f / c.sampleRate) << c.sampleRate;
    }

    EXPECT_NEAR (RotarySpeaker (44100.0f).getSwitchSoundStep(), 0.3628f, 0.0001f);
}

TEST (RotarySpeaker, StartsSlowFromRestAndTurnsAtTheSetSpeeds)
{
    constexpr float sampleRate = 44100.0f;
    RotarySpeaker speaker (sampleRate);
    EXPECT_EQ (speaker.getSpeedState(), RotarySpeaker::speedSlow);
    EXPECT_EQ (speaker.getHornRotor().speed, 0.0f);
    EXPECT_FLOAT_EQ (speaker.getHornRotor().target, 0.77f);
    EXPECT_FLOAT_EQ (speaker.getBassRotor().target, 0.72f);

    // Both rotors reach their slow speeds within a second and a half.
    runSilence (speaker, static_cast<int> (1.5f * sampleRate));
    EXPECT_NEAR (measureRotationHz (speaker, sampleRate, 5.0, hornPhaseOf), 0.77, 0.001);
    EXPECT_NEAR (measureRotationHz (speaker, sampleRate, 5.0, bassPhaseOf), 0.72, 0.001);

    // A new slow speed is the target at once while the speaker is slow; a new
    // fast speed waits for the fast state.
    speaker.setHornSlow (1.1f * 0.77f);
    speaker.setHornFast (1.1f * 6.9f);
    EXPECT_FLOAT_EQ (speaker.getHornRotor().target, 1.1f * 0.77f);

    speaker.setSpeed (RotarySpeaker::speedFast);
    runSilence (speaker, static_cast<int> (6.0f * sampleRate));
    EXPECT_NEAR (measureRotationHz (speaker, sampleRate, 5.0, hornPhaseOf), 1.1 * 6.9, 0.001);
    EXPECT_NEAR (measureRotationHz (speaker, sampleRate, 5.0, bassPhaseOf), 6.4, 0.001);
}

// A full change between slow and fast takes the ramp time; the float speed
// accumulates rounding of a few tenths of a percent on the way.
TEST (RotarySpeaker, SpeedChangesTakeTheRampTimes)
{
    constexpr float sampleRate = 44100.0f;

    struct Ramps
    {
        float hornUp, hornDown, bassUp, bassDown;
    };

    for (const Ramps& ramps : { Ramps { 1.0f, 0.8f, 5.0f, 4.0f }, Ramps { 2.5f, 0.4f, 3.0f, 6.0f } })
    {
        RotarySpeaker speaker (sampleRate);
        speaker.setHornRampUp (ramps.hornUp);
        speaker.setHornRampDown (ramps.hornDown);
        speaker.setBassRampUp (ramps.bassUp);
        speaker.setBassRampDown (ramps.bassDown);
        runSilence (speaker, static_cast<int> (ramps.bassUp * sampleRate)); // both at slow speed

        auto expectRamp = [&] (int newState, float hornTarget, float bassTarget, float hornSeconds, float bassSeconds)
        {
            const float hornStart = speaker.getHornRotor().speed;
            const float bassStart = speaker.getBassRotor().speed;
            speaker.setSpeed (newState);

            const bool rising = hornTarget > hornStart;
            auto reached = [rising] (float speed, float target) { return rising ? speed >= target : speed <= target; };

            int hornSamples = -1;
            int bassSamples = -1;
            for (int n = 1; n <= static_cast<int> (10.0f * sampleRate) && (hornSamples < 0 || bassSamples < 0); ++n)
            {
                runSilence (speaker, 1);
                if (hornSamples < 0 && reached (speaker.getHornRotor().speed, hornTarget))
                    hornSamples = n;
                if (bassSamples < 0 && reached (speaker.getBassRotor().speed, bassTarget))
                    bassSamples = n;
            }

            const double hornExpected = (sampleRate * hornSeconds + 1.0) * std::fabs (hornTarget - hornStart) / (6.9 - 0.77);
            const double bassExpected = (sampleRate * bassSeconds + 1.0) * std::fabs (bassTarget - bassStart) / (6.4 - 0.72);
            EXPECT_NEAR (hornSamples, hornExpected, 0.005 * hornExpected) << "state " << newState << ", horn ramp " << hornSeconds;
            EXPECT_NEAR (bassSamples, bassExpected, 0.005 * bassExpected) << "state " << newState << ", bass ramp " << bassSeconds;
        };

        expectRamp (RotarySpeaker::speedFast, 6.9f, 6.4f, ramps.hornUp, ramps.bassUp);
        expectRamp (RotarySpeaker::speedSlow, 0.77f, 0.72f, ramps.hornDown, ramps.bassDown);
    }
}

TEST (RotarySpeaker, StopWithoutFrontStopBrakesBothRotorsToRest)
{
    constexpr float sampleRate = 44100.0f;
    RotarySpeaker speaker (sampleRate);
    speaker.setFrontStop (false);
    speaker.setSpeed (RotarySpeaker::speedFast);
    runSilence (speaker, static_cast<int> (6.0f * sampleRate));

    speaker.setSpeed (RotarySpeaker::speedStop);
    runSilence (speaker, 1);
    EXPECT_EQ (speaker.getHornRotor().target, 0.0f);
    EXPECT_EQ (speaker.getBassRotor().target, 0.0f);

    // Braking stretches the ramp down: 2.3 times for the horn, 3 times for the bass.
    const float hornBrake = (6.9f - 0.77f) / (sampleRate * 2.3f * 0.8f + 1.0f);
    const float bassBrake = (6.4f - 0.72f) / (sampleRate * 3.0f * 4.0f + 1.0f);
    EXPECT_FLOAT_EQ (speaker.getHornRotor().downSlope, hornBrake);
    EXPECT_FLOAT_EQ (speaker.getBassRotor().downSlope, bassBrake);

    runSilence (speaker, static_cast<int> (6.5f / bassBrake));
    EXPECT_LE (std::fabs (speaker.getHornRotor().speed), speaker.getHornRotor().upSlope);
    EXPECT_LE (std::fabs (speaker.getBassRotor().speed), speaker.getBassRotor().upSlope);
}

// With front stop and stop position 0.5, a stop from fast first brings the
// horn down to its slow speed; once its phase enters 0.45..0.5 the target
// becomes 0 and it comes to rest from there with the same slope.
TEST (RotarySpeaker, FrontStopHaltsTheHornJustBehindTheStopPosition)
{
    constexpr float sampleRate = 44100.0f;
    constexpr float hornSlow = 0.77f;
    RotarySpeaker speaker (sampleRate);
    speaker.setStopPosition (0.5f);
    speaker.setSpeed (RotarySpeaker::speedFast);
    runSilence (speaker, static_cast<int> (2.0f * sampleRate));

    speaker.setSpeed (RotarySpeaker::speedStop);
    runSilence (speaker, 1);
    const auto& horn = speaker.getHornRotor();
    EXPECT_EQ (horn.target, hornSlow);
    EXPECT_EQ (horn.stopSpeed, hornSlow);
    const float brake = horn.downSlope;

    // Down to the slow speed, never aimed at 0 before the window.
    while (horn.speed > hornSlow)
    {
        const float before = horn.speed;
        runSilence (speaker, 1);
        ASSERT_NEAR (before - horn.speed, brake, 1.0e-6f);
        ASSERT_EQ (horn.target, hornSlow);
    }

    int samples = 0;
    while (horn.target != 0.0f && samples++ < static_cast<int> (4.0f * sampleRate))
        runSilence (speaker, 1);
    ASSERT_EQ (horn.target, 0.0f);
    EXPECT_GT (speaker.getHornPhase(), 0.45f);
    EXPECT_LT (speaker.getHornPhase(), 0.5f + hornSlow / sampleRate);

    // From there the same slope takes it to rest, travelling about
    // v^2 / (2 a) turns on the way.
    const float haltPhase = speaker.getHornPhase();
    const double travel = 0.5 * hornSlow * hornSlow / (brake * sampleRate);
    runSilence (speaker, static_cast<int> (hornSlow / brake) + 100);
    EXPECT_LE (std::fabs (horn.speed), horn.upSlope);
    EXPECT_NEAR (speaker.getHornPhase() - haltPhase, travel, 0.01);
}

TEST (RotarySpeaker, StopPositionMovesAStoppedRotorAtOnce)
{
    RotarySpeaker speaker (44100.0f);
    speaker.setFrontStop (false);
    speaker.setSpeed (RotarySpeaker::speedStop);
    runSilence (speaker, 1);

    speaker.setStopPosition (1.0f);
    EXPECT_FLOAT_EQ (speaker.getHornPhase(), 0.99f);
    EXPECT_FLOAT_EQ (speaker.getBassPhase(), 0.99f);
    speaker.setStopPosition (0.0f);
    EXPECT_FLOAT_EQ (speaker.getHornPhase(), 0.01f);
}

// With a silent input the output is the switch sound alone: 1.5 times the
// interpolated recording at 16 kHz, on both channels.
TEST (RotarySpeaker, EachRealSpeedChangePlaysItsSwitchSoundOnce)
{
    constexpr float sampleRate = 44100.0f;
    constexpr float level = 0.05f;
    const float step = 16000.0f / sampleRate;

    RotarySpeaker speaker (sampleRate);
    runSilence (speaker, 100);
    speaker.setSwitchSoundLevel (level);

    struct Change
    {
        int state;
        const RotarySwitchSound* sound;
    };
    const Change changes[] = { { RotarySpeaker::speedFast, &RotarySwitchSounds::getFast() },
                               { RotarySpeaker::speedSlow, &RotarySwitchSounds::getSlow() },
                               { RotarySpeaker::speedStop, nullptr } };

    for (const Change& change : changes)
    {
        speaker.setSpeed (change.state);
        const int length = change.sound != nullptr ? change.sound->length : 0;
        const int playSamples = static_cast<int> (std::ceil (static_cast<float> (length) / step));
        float position = 0.0f;

        for (int n = 0; n < playSamples + 50; ++n)
        {
            if (n == playSamples / 2)
                speaker.setSpeed (change.state); // the same state again: no restart

            float expected = 0.0f;
            if (position < static_cast<float> (length))
            {
                const int i = static_cast<int> (position);
                const float* data = change.sound->samples;
                expected = 1.5f * level * (data[i] + (data[i + 1] - data[i]) * (position - static_cast<float> (i)));
                position += step;
            }

            float left = 0.0f;
            float right = 0.0f;
            speaker.processSample (left, right);
            ASSERT_NEAR (left, expected, 1.0e-6f) << "state " << change.state << ", sample " << n;
            ASSERT_EQ (left, right);
        }
    }
}

TEST (RotarySpeaker, SwitchSoundsAreShortQuantisedClicksEndingInSilence)
{
    struct Case
    {
        const RotarySwitchSound& sound;
        int length;
    };

    for (const Case& c : { Case { RotarySwitchSounds::getFast(), 7007 }, Case { RotarySwitchSounds::getSlow(), 10474 } })
    {
        ASSERT_EQ (c.sound.length, c.length);
        double energy = 0.0;
        float peak = 0.0f;
        for (int n = 0; n <= c.length; ++n)
        {
            const float s = c.sound.samples[n];
            ASSERT_EQ (s * 32768.0f, std::round (s * 32768.0f)) << n; // 16-bit steps
            peak = std::max (peak, std::fabs (s));
            energy += static_cast<double> (s) * s;
        }

        EXPECT_LE (peak, 1.0f);
        EXPECT_GT (peak, 0.5f);
        EXPECT_EQ (c.sound.samples[c.length - 1], 0.0f);
        EXPECT_EQ (c.sound.samples[c.length], 0.0f);

        // Clicks, not a tone: most of the energy lies in the first fifth.
        double early = 0.0;
        for (int n = 0; n < c.length / 5; ++n)
            early += static_cast<double> (c.sound.samples[n]) * c.sound.samples[n];
        EXPECT_GT (early, 0.9 * energy);
    }

    // Built once and shared.
    EXPECT_EQ (RotarySwitchSounds::getFast().samples, RotarySwitchSounds::getFast().samples);
}

TEST (RotarySpeaker, DefaultLevelsAddNoSwitchSoundAndNoMotorNoise)
{
    RotarySpeaker speaker (44100.0f);
    const double seed = speaker.getNoiseSeed();
    speaker.setSpeed (RotarySpeaker::speedFast);

    for (int n = 0; n < 20000; ++n)
    {
        float left = 0.0f;
        float right = 0.0f;
        speaker.processSample (left, right);
        ASSERT_EQ (left, 0.0f) << n;
        ASSERT_EQ (right, 0.0f) << n;
    }
    EXPECT_EQ (speaker.getNoiseSeed(), seed);

    // Motor noise sounds while the horn runs above its slow speed.
    speaker.setMotorNoiseLevel (0.04f);
    float peak = 0.0f;
    for (int n = 0; n < 20000; ++n)
    {
        float left = 0.0f;
        float right = 0.0f;
        speaker.processSample (left, right);
        peak = std::max (peak, std::fabs (left));
    }
    EXPECT_NE (speaker.getNoiseSeed(), seed);
    EXPECT_GT (peak, 1.0e-4f);
}

// Bass only (balance 0): the bass rotor modulates a steady tone in amplitude
// once per turn, except in Memphis style.
TEST (RotarySpeaker, MemphisStyleTakesTheModulationOffTheBassRotor)
{
    constexpr float sampleRate = 44100.0f;
    constexpr int period = 441; // 100 Hz

    for (bool memphis : { false, true })
    {
        RotarySpeaker speaker (sampleRate);
        speaker.setBalance (0.0f);
        speaker.setAmbience (0.0f);
        speaker.setMemphis (memphis);
        speaker.setSpeed (RotarySpeaker::speedFast);

        float lowest = 1.0e9f;
        float highest = 0.0f;
        for (int n = 0; n < 10 * static_cast<int> (sampleRate); n += period)
        {
            double energy = 0.0;
            for (int i = 0; i < period; ++i)
            {
                float left = 0.3f * std::sin (2.0f * pi * static_cast<float> (i) / period);
                float right = left;
                speaker.processSample (left, right);
                energy += static_cast<double> (left) * left;
            }
            if (n > 8 * static_cast<int> (sampleRate)) // rotors at full speed
            {
                lowest = std::min (lowest, static_cast<float> (energy));
                highest = std::max (highest, static_cast<float> (energy));
            }
        }

        ASSERT_GT (lowest, 0.0f);
        if (memphis)
            EXPECT_LT (highest / lowest, 1.001f);
        else
            EXPECT_GT (highest / lowest, 1.05f);
    }
}

// Whatever the controls say, every Doppler tap stays within its line and the
// bass modulation within the delay's range: the rotor phases stay in 0..1 and
// the output stays finite (an overrun shows under AddressSanitizer).
TEST (RotarySpeaker, TapsStayInsideTheirLinesForEveryControlValue)
{
    constexpr float sampleRate = 44100.0f;

    for (float control : { -1.0f, 0.0f, 0.5f, 1.0f, 3.0f })
    {
        RotarySpeaker speaker (sampleRate);
        speaker.setDoppler (0.4f * control + 0.382f);
        speaker.setMicAngle (control);
        speaker.setMicDistance (control);
        speaker.setStopPosition (control);
        speaker.setBalance (0.5f);
        speaker.setSpeed (RotarySpeaker::speedFast);

        for (int n = 0; n < 20000; ++n)
        {
            float left = std::sin (0.05f * static_cast<float> (n));
            float right = left;
            speaker.processSample (left, right);
            ASSERT_TRUE (std::isfinite (left) && std::isfinite (right)) << control << ", " << n;
        }
    }

    // A halted rotor whose speed hovers below 0 turns backwards: with a ramp
    // down much quicker than the ramp up it runs back through phase 0.
    RotarySpeaker speaker (sampleRate);
    speaker.setFrontStop (false);
    runSilence (speaker, static_cast<int> (sampleRate));
    speaker.setHornRampUp (10.0f);
    speaker.setHornRampDown (0.0f);
    speaker.setBassRampUp (10.0f);
    speaker.setBassRampDown (0.0f);
    speaker.setSpeed (RotarySpeaker::speedStop);

    for (int n = 0; n < static_cast<int> (sampleRate); ++n)
    {
        float left = std::sin (0.05f * static_cast<float> (n));
        float right = left;
        speaker.processSample (left, right);
        ASSERT_GE (speaker.getHornPhase(), 0.0f) << n;
        ASSERT_LE (speaker.getHornPhase(), 1.0f) << n;
        ASSERT_GE (speaker.getBassPhase(), 0.0f) << n;
        ASSERT_LE (speaker.getBassPhase(), 1.0f) << n;
        ASSERT_TRUE (std::isfinite (left)) << n;
    }
    EXPECT_LT (speaker.getHornRotor().speed, 0.0f);
}

// processBlock against processSample: the same operations on every sample,
// so the same samples bit for bit, through speed changes, the lever's sound,
// motor noise and tube feedback.
TEST (RotarySpeaker, BlocksGiveTheSameSamplesAsSingleSamples)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        RotarySpeaker single (rate);
        RotarySpeaker blocked (rate);
        const std::function<void (RotarySpeaker&, int)> change = [] (RotarySpeaker& speaker, int step)
        {
            speaker.setSpeed (step % 3 == 2 ? RotarySpeaker::speedFast : step % 3 == 1 ? RotarySpeaker::speedStop : RotarySpeaker::speedSlow);
            speaker.setSwitchSoundLevel (0.3f);
            speaker.setMotorNoiseLevel (step >= 3 ? 0.2f : 0.0f);
            speaker.setTubeFeedback (step >= 4 ? 0.5f : 0.0f);
            speaker.setMemphis (step == 5);
            speaker.setMicAngle (0.1f * static_cast<float> (step));
        };
        EXPECT_EQ (blockRendering::largestDifference (single, blocked, { 1, 9, 256, 255, 1000, 64, 333, 4096 }, change, blockRendering::music), 0.0f);
    }
}
