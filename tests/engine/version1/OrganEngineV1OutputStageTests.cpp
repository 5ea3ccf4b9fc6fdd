/*
 * Checks the version 1 output stage. The stage takes one stereo sample at a time, in place,
 * through a mixing matrix, an optional tube drive and one of three cabinet models. Settings go in
 * through setters. The tests also reach into public fields such as spreadJ, hornStep, rotorStopped
 * and cabinet, both to set rotor speeds directly and to read back modes, targets and speed states.
 * Each test builds its own stage at 44.1 kHz.
 */
#include "engine/version1/OrganEngineV1OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr float sampleRate = 44100.0f;

    // A chord-like test signal with some stereo difference.
    void testSample (int n, float& left, float& right)
    {
        const double t = n / 44100.0;
        left = static_cast<float> (0.3 * std::sin (6.283185307 * 220.0 * t) + 0.2 * std::sin (6.283185307 * 1318.5 * t));
        right = static_cast<float> (0.3 * std::sin (6.283185307 * 220.0 * t) + 0.1 * std::sin (6.283185307 * 659.3 * t));
    }
}

TEST (OrganEngineV1OutputStage, WithTheStageOffOnlyTheMatrixRuns)
{
    OrganEngineV1OutputStage stage (sampleRate);
    stage.setSpread (1.0f);   // spreadJ 0.4, spreadKJ 0.6
    stage.setVolume (1.0f);   // 0.8
    stage.setAmbience (1.0f); // would add a reverb tail if it ran
    stage.setAmpModel (3);
    // Amp model 3 leaves the stage off, so the ambience setting has no audible effect here.
    ASSERT_FALSE (stage.outputOn);
    EXPECT_FLOAT_EQ (stage.spreadJ, 0.4f);
    EXPECT_FLOAT_EQ (stage.spreadKJ, 0.6f);

    // The reference smooths the 0.8 volume with its own one-pole filter, matching the stage's ramp
    // from the first sample. With spreadJ 0.4, both outputs are 0.4 (L + R) times that gain.
    OnePoleFilter volume (10.0f, sampleRate);
    for (int n = 0; n < 4000; ++n)
    {
        float left = 0.0f;
        float right = 0.0f;
        testSample (n, left, right);
        const float expected = (left + right) * 0.4f * volume.process (0.8f);

        stage.process (left, right);
        // Exact equality: with the stage off, both channels come out as one value.
        ASSERT_EQ (left, right) << n;
        ASSERT_NEAR (left, expected, 1.0e-6f + 1.0e-5f * std::fabs (expected)) << n;
    }
}

TEST (OrganEngineV1OutputStage, TubeDriveClipsBeforeTheCabinet)
{
    OrganEngineV1OutputStage stage (sampleRate);
    // Even with model 3 keeping the stage off, the tube drive still limits the output.
    stage.setAmpModel (3);
    stage.setSpread (0.0f); // spreadJ 0.5: the matrix passes L + R at half
    stage.setVolume (1.0f);
    stage.setTubeOn (true);
    stage.setTubeDrive (1.0f); // clip level 0.05
    stage.setTubeEdge (0.37f);

    float peak = 0.0f;
    for (int n = 0; n < 20000; ++n)
    {
        float left = 0.0f;
        float right = 0.0f;
        testSample (n, left, right);
        stage.process (left, right);
        peak = std::max (peak, std::fabs (left));
    }
    EXPECT_GT (peak, 0.01f);
    // The bound is the 0.05 clip level times 1.15 times the 0.8 volume. The lower bound shows the
    // signal is not silenced.
    EXPECT_LE (peak, 0.05f * 1.15f * 0.8f + 1.0e-6f);
}

TEST (OrganEngineV1OutputStage, SpreadZeroIsMonoAndEveryModelStaysBounded)
{
    // Every model from 0 to 2, each with spread 0 and spread 1, runs for one second.
    for (int model : { 0, 1, 2 })
    {
        for (float spread : { 0.0f, 1.0f })
        {
            OrganEngineV1OutputStage stage (sampleRate);
            stage.setAmpModel (model);
            stage.setSpread (spread);
            stage.setVolume (1.0f);
            stage.setMicDistance (0.25f);
            stage.setBalance (0.5f);
            stage.setAmbience (0.2f);
            stage.setSpeedControl (1.0f);
            stage.setRotorTargets (0.0765f, 0.66f, 0.072f, 0.62f);
            // Rotor steps are set by hand so the speeds change within the one second measured.
            stage.hornStep = 1.0e-5f;
            stage.bassStep = 1.5e-6f;

            float energy = 0.0f;
            float largestDifference = 0.0f;
            for (int n = 0; n < 44100; ++n)
            {
                float left = 0.0f;
                float right = 0.0f;
                testSample (n, left, right);
                stage.process (left, right);
                ASSERT_TRUE (std::isfinite (left) && std::isfinite (right)) << "model " << model << ", n " << n;
                // A loose bound on |L| + |R| catches runaway gain while leaving room for the
                // cabinet models.
                ASSERT_LT (std::fabs (left) + std::fabs (right), 8.0f) << "model " << model << ", n " << n;
                energy += left * left;
                largestDifference = std::max (largestDifference, std::fabs (left - right));
            }
            EXPECT_GT (energy, 1.0f) << "model " << model;
            // Spread 0 must give identical channels, even with rotors, ambience and balance
            // active.
            if (spread == 0.0f)
            {
                EXPECT_EQ (largestDifference, 0.0f) << "model " << model;
            }
            else
            {
                EXPECT_GT (largestDifference, 0.01f) << "model " << model;
            }
        }
    }
}

TEST (OrganEngineV1OutputStage, AmpModelsSelectTheirModeAndOthersAreIgnored)
{
    struct Case { int model; int expectedMode; bool expectedOn; };
    // These are applied in order to one stage. Models 3, 4 and -1 turn the output off and keep the
    // static mode left by model 2, and model 0 afterwards turns it back on.
    const Case cases[] = {
        { 0, OrganEngineV1OutputStage::rotatingHorn, true },
        { 1, OrganEngineV1OutputStage::rotaryCabinet, true },
        { 2, OrganEngineV1OutputStage::staticCabinet, true },
        { 3, OrganEngineV1OutputStage::staticCabinet, false }, // off keeps the mode
        { 4, OrganEngineV1OutputStage::staticCabinet, false },
        { -1, OrganEngineV1OutputStage::staticCabinet, false },
        { 0, OrganEngineV1OutputStage::rotatingHorn, true },
    };

    OrganEngineV1OutputStage stage (sampleRate);
    stage.setAmpModel (2);
    for (const auto& c : cases)
    {
        stage.setAmpModel (c.model);
        EXPECT_EQ (stage.outputMode, c.expectedMode) << "model " << c.model;
        EXPECT_EQ (stage.outputOn, c.expectedOn) << "model " << c.model;
    }
}

TEST (OrganEngineV1OutputStage, SpeedControlZones)
{
    // The x values straddle the zone edges on a 128-step scale: 0.25 and 0.26 give 32 and 33.28,
    // and 0.75 and 0.76 give 96 and 97.28.
    struct Case { float x; bool stopped; float hornTarget; int cabinetState; };
    const Case cases[] = {
        { 0.0f, false, 0.1f, V1RotaryCabinet::slow },
        { 0.25f, false, 0.1f, V1RotaryCabinet::slow },    // 32/128: still slow
        { 0.26f, true, -1.0f, V1RotaryCabinet::stop },
        { 0.75f, true, -1.0f, V1RotaryCabinet::stop },    // 96/128: still braking
        { 0.76f, false, 0.6f, V1RotaryCabinet::fast },
        { 1.0f, false, 0.6f, V1RotaryCabinet::fast },
    };

    for (const auto& c : cases)
    {
        OrganEngineV1OutputStage stage (sampleRate);
        // Preset to -1 so a zone that leaves the target alone can be told apart. Outside the
        // brake, setRotorTargets sets the slow horn target of 0.1 or the fast one of 0.6.
        stage.hornTarget = -1.0f; // untouched in the braking zone
        stage.setSpeedControl (c.x);
        stage.setRotorTargets (0.1f, 0.6f, 0.09f, 0.5f);
        EXPECT_EQ (stage.rotorStopped, c.stopped) << c.x;
        EXPECT_EQ (stage.hornTarget, c.hornTarget) << c.x;
        EXPECT_EQ (stage.cabinet.speedState, c.cabinetState) << c.x;
    }
}

TEST (OrganEngineV1OutputStage, BrakeStopsBothRotorsOfBothModels)
{
    OrganEngineV1OutputStage stage (sampleRate);
    stage.setAmpModel (1); // the cabinet model runs; the mode 1 rotors run in every mode
    stage.hornStep = 0.001f;
    stage.bassStep = 0.002f;
    // Rotor speeds and cabinet ramp speeds are set by hand to running values, so the brake has
    // something to stop.
    stage.hornSpeed = 0.0505f;
    stage.bassSpeed = 0.0405f;
    stage.cabinet.hornRamp.speed = 6.6f;
    stage.cabinet.bassRamp.speed = 6.2f;
    stage.setSpeedControl (0.5f);
    ASSERT_TRUE (stage.rotorStopped);

    float left = 0.1f;
    float right = 0.1f;
    stage.process (left, right);
    // One brake sample takes 0.6 of hornStep off the horn and 0.5 of bassStep off the bass: 0.0505
    // - 0.0006 and 0.0405 - 0.001.
    EXPECT_FLOAT_EQ (stage.hornSpeed, 0.0505f - 0.6f * 0.001f);
    EXPECT_FLOAT_EQ (stage.bassSpeed, 0.0405f - 0.5f * 0.002f);

    // The cabinet's bass rotor takes longest: 11 s per slow-to-fast span, so
    // about 12.4 s from fast to a standstill.
    for (int n = 0; n < 13 * 44100; ++n)
    {
        left = right = 0.1f;
        stage.process (left, right);
    }
    // After 13 s both speeds are exactly 0, so the brake stops at zero rather than overshooting.
    // The cabinet ramps need only come within one up-step of zero.
    EXPECT_EQ (stage.hornSpeed, 0.0f);
    EXPECT_EQ (stage.bassSpeed, 0.0f);
    EXPECT_LE (std::fabs (stage.cabinet.hornRamp.speed), stage.cabinet.hornRamp.upStep);
    EXPECT_LE (std::fabs (stage.cabinet.bassRamp.speed), stage.cabinet.bassRamp.upStep);
}
