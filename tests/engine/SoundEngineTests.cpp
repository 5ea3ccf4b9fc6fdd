#include "SoundEngineTestSupport.h"

#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace soundEngineTest;

namespace
{
    constexpr int upper = SoundEngine::upperManual;
    constexpr int lower = SoundEngine::lowerManual;
    constexpr int pedals = SoundEngine::pedalManual;

    bool anyToneWheelKeyDown (SoundEngine& engine)
    {
        for (int manual = 0; manual <= pedals; ++manual)
            for (int key = 0; key < 128; ++key)
                if (engine.getToneWheels().isKeyDown (manual, key))
                    return true;
        return false;
    }

    // Frequency of the rising zero crossings, interpolated between samples.
    double risingCrossingFrequency (const std::vector<float>& signal, double rate)
    {
        double first = -1.0;
        double last = -1.0;
        int count = 0;
        for (std::size_t n = 1; n < signal.size(); ++n)
        {
            const float a = signal[n - 1];
            const float b = signal[n];
            if (a <= 0.0f && b > 0.0f)
            {
                const double t = static_cast<double> (n - 1) + a / (a - b);
                if (first < 0.0)
                    first = t;
                last = t;
                ++count;
            }
        }
        return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
    }
}

TEST (SoundEngineTest, SoftClipCurveAndLimits)
{
    struct Case { float in; float out; };
    const Case cases[] {
        { 0.0f, 0.0f }, { 1.0f, 0.6875f }, { -1.0f, -0.6875f },
        { 2.0f, 1.0f }, { -2.0f, -1.0f }, { 7.5f, 1.0f }, { -1000.0f, -1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SoundEngine::softClip (c.in), c.out) << c.in;

    // Whatever the chain makes of a loud input, the main output stays in -1..1.
    auto engine = makeEngine();
    set (*engine, "sld_Volume", 1.0f);
    set (*engine, "sld_Bass", 1.0f);
    const auto out = render (*engine, 4000, 50.0f);
    for (std::size_t n = 0; n < out.left.size(); ++n)
    {
        ASSERT_LE (std::fabs (out.left[n]), 1.0f);
        ASSERT_LE (std::fabs (out.right[n]), 1.0f);
    }
    EXPECT_EQ (*std::max_element (out.left.begin(), out.left.end()), 1.0f);
}

TEST (SoundEngineTest, SplitTranspositionAndPedalRouting)
{
    auto engine = makeEngine();
    auto& organ = engine->getToneWheels();
    set (*engine, "btn_Split", 1.0f);
    set (*engine, "cmb_SplitNote", normalised ("cmb_SplitNote", 60.0f));
    set (*engine, "cmb_UpperOctave", 0.0f); // -12
    set (*engine, "cmb_LowerOctave", 1.0f); // +12

    engine->noteOn (upper, 59); // below the split: the lower manual, lower transposition
    EXPECT_TRUE (organ.isKeyDown (lower, 71));
    EXPECT_FALSE (organ.isKeyDown (upper, 47));

    engine->noteOn (upper, 60); // the split note itself: upper manual
    EXPECT_TRUE (organ.isKeyDown (upper, 48));

    engine->noteOn (pedals, 40); // pedals are never transposed
    EXPECT_TRUE (organ.isKeyDown (pedals, 40));

    engine->noteOff (upper, 59, 64);
    engine->noteOff (upper, 60, 64);
    engine->noteOff (pedals, 40, 64);
    EXPECT_FALSE (anyToneWheelKeyDown (*engine));

    // Transposed beyond 36..96: nothing sounds anywhere.
    set (*engine, "btn_Split", 0.0f);
    set (*engine, "cmb_UpperOctave", 1.0f); // +12
    engine->noteOn (upper, 90);             // 102
    set (*engine, "cmb_LowerOctave", 0.0f); // -12
    engine->noteOn (lower, 40);             // 28
    EXPECT_FALSE (anyToneWheelKeyDown (*engine));

    // Manuals other than 1..3 are ignored.
    engine->noteOn (0, 60);
    engine->noteOn (4, 60);
    EXPECT_FALSE (anyToneWheelKeyDown (*engine));
}

TEST (SoundEngineTest, SplitAndOctaveChangesReleaseAllKeysButTheSameValueAgainDoesNot)
{
    auto engine = makeEngine();
    for (const char* id : { "btn_Split", "cmb_SplitNote", "cmb_UpperOctave", "cmb_LowerOctave" })
    {
        engine->noteOn (upper, 72);
        engine->noteOn (lower, 50);
        engine->noteOn (pedals, 38);
        ASSERT_TRUE (anyToneWheelKeyDown (*engine));
        set (*engine, id, 1.0f);
        EXPECT_FALSE (anyToneWheelKeyDown (*engine)) << id;

        // Sent again (as every prepare and program does): the keys stay down.
        engine->noteOn (upper, 72);
        set (*engine, id, 1.0f);
        EXPECT_TRUE (anyToneWheelKeyDown (*engine)) << id;
        engine->allNotesOff();
    }
}

namespace
{
    // Renders the samples; false when the change queue's gain fell below 1 on any.
    bool neverFades (SoundEngine& engine, int samples)
    {
        bool faded = false;
        for (int n = 0; n < samples; ++n)
        {
            float left = 0.0f;
            float right = 0.0f;
            engine.processSample (left, right);
            faded = faded || engine.getChangeQueue().getGain() < 1.0f;
        }
        return ! faded;
    }
}

TEST (SoundEngineTest, AQueuedSwitchSentAgainUnchangedNeitherFadesNorReleases)
{
    struct Case { const char* id; float current; float other; };
    const Case cases[] = {
        { "btn_OrganVersion1", 0.0f, 1.0f }, { "btn_RingModOnOff", 0.0f, 1.0f }, { "btn_RotaryOnOff", 1.0f, 0.0f },
        { "btn_LimiterOnOff", 0.0f, 1.0f },  { "sld_AmpSelection", 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto engine = makeEngine();
        auto& queue = engine->getChangeQueue();
        engine->noteOn (upper, 60);

        // The value it has: nothing is queued, nothing fades.
        set (*engine, c.id, c.current);
        EXPECT_TRUE (neverFades (*engine, 3 * queue.getWaitLength()));
        EXPECT_TRUE (engine->getToneWheels().isKeyDown (upper, 60));

        // Another value fades as before, once; sending it again adds nothing.
        set (*engine, c.id, c.other);
        EXPECT_FALSE (neverFades (*engine, 3 * queue.getWaitLength()));
        settleQueue (*engine);
        set (*engine, c.id, c.other);
        EXPECT_TRUE (neverFades (*engine, 3 * queue.getWaitLength())) << "faded again";
    }

    // The version-1 organ chosen again keeps its keys too.
    auto engine = makeEngine();
    set (*engine, "btn_OrganVersion1", 1.0f);
    settleQueue (*engine);
    engine->noteOn (upper, 64);
    set (*engine, "btn_OrganVersion1", 1.0f);
    EXPECT_TRUE (neverFades (*engine, 3 * engine->getChangeQueue().getWaitLength()));
    EXPECT_TRUE (engine->getOrganV1().isKeyDown (OrganEngineV1::upperChannel, 64 - 36));

    // Another amp model is a change of its own.
    set (*engine, "sld_AmpSelection", normalised ("sld_AmpSelection", 1.0f));
    settleQueue (*engine);
    set (*engine, "sld_AmpSelection", normalised ("sld_AmpSelection", 3.0f));
    settleQueue (*engine);
    EXPECT_EQ (engine->getOrganV1().getOutputStage().outputMode, OrganEngineV1OutputStage::staticCabinet);
}

TEST (SoundEngineTest, SwitchesWaitingWhileNothingRendersActAtOnce)
{
    auto engine = makeEngine();
    set (*engine, "btn_LimiterOnOff", 1.0f);
    set (*engine, "btn_RotaryOnOff", 0.0f);
    engine->applyWaitingSwitchesNow();
    EXPECT_TRUE (engine->isLimiterOn());
    EXPECT_FALSE (engine->isRotaryOn());

    // The first samples after it are not faded.
    EXPECT_TRUE (neverFades (*engine, 3 * engine->getChangeQueue().getWaitLength()));
}

// The limiter's meter reads the engine: dark while the limiter is off, even
// with a loud input, lit while it holds a loud input down, dark again at once
// when it is switched off.
TEST (SoundEngineTest, LimiterGainReductionShowsOnlyWhileTheLimiterWorks)
{
    auto engine = makeEngine();

    // A loud tone at the engine's input, as remote input brings it in.
    auto playLoudly = [&engine] (int samples)
    {
        constexpr float twoPi = 6.28318531f;

        for (int n = 0; n < samples; ++n)
        {
            float left = 0.9f * std::sin (twoPi * 440.0f * (float) n / sampleRate);
            float right = left;
            engine->processSample (left, right);
        }
    };

    set (*engine, "btn_LimiterOnOff", 0.0f);
    engine->applyWaitingSwitchesNow();
    EXPECT_EQ (engine->getLimiterGainReduction(), 0.0f);
    playLoudly (4410);
    EXPECT_EQ (engine->getLimiterGainReduction(), 0.0f);

    set (*engine, "btn_LimiterOnOff", 1.0f);
    engine->applyWaitingSwitchesNow();
    render (*engine, 4410);
    EXPECT_EQ (engine->getLimiterGainReduction(), 0.0f) << "silence is not limited";
    playLoudly (44100);
    EXPECT_GT (engine->getLimiterGainReduction(), 0.3f);

    set (*engine, "btn_LimiterOnOff", 0.0f);
    settleQueue (*engine);
    EXPECT_EQ (engine->getLimiterGainReduction(), 0.0f);
}

TEST (SoundEngineTest, UpperKeySoundsAtItsFundamentalThroughTheWholeChain)
{
    auto engine = makeEngine();
    // A plain 8' registration, no percussion, click, vibrato, drive or rotary; reverbs dry.
    for (int d = 0; d < SoundEngine::drawbarCount; ++d)
        engine->setParameter (row ("sld_db_up_b1") + d, d == 2 ? 1.0f : 0.0f);
    set (*engine, "btn_TabPercussion", 0.0f);
    set (*engine, "sld_KeyClick", 0.0f);
    set (*engine, "sld_Drive", 0.0f);
    set (*engine, "btn_TabVibratoUpper", 0.0f);
    set (*engine, "sld_Leakage", 0.0f);
    set (*engine, "sld_Crosstalk", 0.0f);
    set (*engine, "btn_RotaryOnOff", 0.0f);
    set (*engine, "sld_Reverb", 0.0f);
    set (*engine, "sld_Volume", 0.8f);
    settleQueue (*engine);

    struct Case { float octave; double hz; };
    for (const Case c : { Case { 0.5f, 440.0 }, Case { 1.0f, 880.0 } })
    {
        set (*engine, "cmb_UpperOctave", c.octave);
        engine->noteOn (upper, 69);
        render (*engine, 4410);
        const auto out = render (*engine, 44100);
        engine->noteOff (upper, 69, 64);
        render (*engine, 4410);

        // Wheel loops are whole samples long: within 0.3 % (5 cents) of the note.
        EXPECT_NEAR (risingCrossingFrequency (out.left, sampleRate), c.hz, c.hz * 0.003);
        EXPECT_GT (*std::max_element (out.left.begin(), out.left.end()), 0.01f);
        EXPECT_NEAR (risingCrossingFrequency (out.dry, sampleRate), c.hz, c.hz * 0.003);
    }
}

TEST (SoundEngineTest, QueuedSwitchWaitsForTheFadeAndRunsAtTheSilentPoint)
{
    auto engine = makeEngine();
    const int wait = engine->getChangeQueue().getWaitLength(); // 2205 at 44.1 kHz

    set (*engine, "btn_RingModOnOff", 1.0f);
    EXPECT_FALSE (engine->isRingModOn()); // not at the call

    // 50 ms wait, then about 50 ms of fade-out.
    render (*engine, 2 * wait - 10);
    EXPECT_FALSE (engine->isRingModOn());
    EXPECT_LT (engine->getChangeQueue().getGain(), 0.01f);

    bool silentWhenApplied = false;
    for (int n = 0; n < 20 && ! engine->isRingModOn(); ++n)
    {
        float left = 0.3f;
        float right = 0.3f;
        engine->processSample (left, right);
        silentWhenApplied = engine->isRingModOn() && left == 0.0f && right == 0.0f;
    }
    EXPECT_TRUE (silentWhenApplied);

    // The other queued switches take the same road.
    set (*engine, "btn_LimiterOnOff", 1.0f);
    set (*engine, "btn_RotaryOnOff", 0.0f);
    set (*engine, "sld_AmpSelection", normalised ("sld_AmpSelection", 2.0f));
    EXPECT_FALSE (engine->isLimiterOn());
    EXPECT_TRUE (engine->isRotaryOn());
    EXPECT_FALSE (engine->isAmpSelected());
    settleQueue (*engine);
    EXPECT_TRUE (engine->isLimiterOn());
    EXPECT_FALSE (engine->isRotaryOn());
    EXPECT_TRUE (engine->isAmpSelected());
    EXPECT_EQ (engine->getOrganV1().getOutputStage().outputMode, OrganEngineV1OutputStage::rotaryCabinet);
}

TEST (SoundEngineTest, OrganVersionSwitchMovesHeldKeysToTheNewOrganAtTheSilentPoint)
{
    auto engine = makeEngine();
    engine->noteOn (upper, 60);
    set (*engine, "btn_OrganVersion1", 1.0f);
    render (*engine, 100);
    EXPECT_TRUE (engine->getToneWheels().isKeyDown (upper, 60));
    EXPECT_FALSE (engine->isOrganV1Used());

    // Struck and released while the output fades out: the chord held at the
    // silent point sounds on the new organ, the released key does not.
    engine->noteOn (upper, 67);
    engine->noteOn (pedals, 40);
    engine->noteOn (upper, 72);
    engine->noteOff (upper, 72, 0);
    render (*engine, 100);

    settleQueue (*engine);
    EXPECT_TRUE (engine->isOrganV1Used());
    EXPECT_FALSE (anyToneWheelKeyDown (*engine));
    EXPECT_TRUE (engine->getOrganV1().isKeyDown (OrganEngineV1::upperChannel, 60 - 36));
    EXPECT_TRUE (engine->getOrganV1().isKeyDown (OrganEngineV1::upperChannel, 67 - 36));
    EXPECT_FALSE (engine->getOrganV1().isKeyDown (OrganEngineV1::upperChannel, 72 - 36));
    engine->noteOff (upper, 60, 0);
    engine->noteOff (upper, 67, 0);
    engine->noteOff (pedals, 40, 0);
    EXPECT_FALSE (engine->getOrganV1().isKeyDown (OrganEngineV1::upperChannel, 60 - 36));

    // All notes off forgets the keys: a later change of organ presses none.
    engine->noteOn (upper, 62);
    engine->allNotesOff();
    set (*engine, "btn_OrganVersion1", 0.0f);
    settleQueue (*engine);
    EXPECT_FALSE (engine->isOrganV1Used());
    EXPECT_FALSE (anyToneWheelKeyDown (*engine));
    set (*engine, "btn_OrganVersion1", 1.0f);
    settleQueue (*engine);

    // Keys now go to the version-1 organ, which does its own split.
    set (*engine, "btn_Split", 1.0f);
    set (*engine, "cmb_SplitNote", normalised ("cmb_SplitNote", 60.0f));
    engine->noteOn (upper, 59);
    engine->noteOn (upper, 64);
    EXPECT_TRUE (engine->getOrganV1().isKeyDown (OrganEngineV1::lowerChannel, 59 - 36));
    EXPECT_TRUE (engine->getOrganV1().isKeyDown (OrganEngineV1::upperChannel, 64 - 36));
    EXPECT_FALSE (anyToneWheelKeyDown (*engine));
    engine->noteOff (upper, 64, 0);
    EXPECT_FALSE (engine->getOrganV1().isKeyDown (OrganEngineV1::upperChannel, 64 - 36));

    // Sustain reaches only the engine in use.
    engine->setSustain (upper, true);
    engine->noteOn (upper, 70);
    engine->noteOff (upper, 70, 0);
    EXPECT_TRUE (engine->getOrganV1().isKeyDown (OrganEngineV1::upperChannel, 70 - 36));
}

TEST (SoundEngineTest, VersionOneDryOutputIsScaledAndSkipsThePreamp)
{
    auto engine = makeEngine();

    // The same organ alone, set up the way the engine sets its own.
    OrganEngineV1 reference (sampleRate, 440.0f);
    reference.setParameter (v1slot::tubeOverdrive, 0.0f);
    reference.setParameter (v1slot::overdriveEdge, 1.0f);
    reference.setParameter (v1slot::springReverb, 0.0f);
    reference.setParameter (v1slot::tone, 1.0f);
    reference.setParameter (v1slot::volume, 1.3f);
    reference.reset();

    // Preamp settings far from neutral must not reach the version-1 organ.
    set (*engine, "btn_TabVolume", 0.0f);
    set (*engine, "sld_PreampBass", 1.0f);
    set (*engine, "sld_PreampTreble", 1.0f);
    set (*engine, "btn_OrganVersion1", 1.0f);
    while (! engine->isOrganV1Used())
        render (*engine, 1);

    // Without keys the older organ plays only its deterministic background.
    const auto out = render (*engine, 2000);
    float loudest = 0.0f;
    for (float dry : out.dry)
    {
        ASSERT_EQ (dry, reference.renderSample() * 0.85f);
        loudest = std::max (loudest, std::fabs (dry));
    }
    EXPECT_GT (loudest, 0.0f);
}

TEST (SoundEngineTest, RotaryOffRunsNeitherRotaryStage)
{
    for (const bool amp : { false, true })
    {
        auto engine = makeEngine();
        set (*engine, "sld_RotarySwitch", 1.0f); // fast
        set (*engine, "sld_AmpSelection", amp ? normalised ("sld_AmpSelection", 1.0f) : 0.0f);
        settleQueue (*engine);

        float horn = 0.0f;
        float bass = 0.0f;
        float hornAfter = 0.0f;
        float bassAfter = 0.0f;
        engine->getRotorPositions (horn, bass);
        render (*engine, 500);
        engine->getRotorPositions (hornAfter, bassAfter);
        EXPECT_NE (horn, hornAfter) << "amp " << amp; // the stage in use turns

        set (*engine, "btn_RotaryOnOff", 0.0f);
        settleQueue (*engine);
        const float rotaryHorn = engine->getRotary().getHornPhase();
        float v1Horn = 0.0f;
        float v1Bass = 0.0f;
        engine->getOrganV1().getRotorPositions (v1Horn, v1Bass);

        render (*engine, 500);
        EXPECT_EQ (engine->getRotary().getHornPhase(), rotaryHorn) << "amp " << amp;
        float v1HornAfter = 0.0f;
        float v1BassAfter = 0.0f;
        engine->getOrganV1().getRotorPositions (v1HornAfter, v1BassAfter);
        EXPECT_EQ (v1HornAfter, v1Horn) << "amp " << amp;
        EXPECT_EQ (v1BassAfter, v1Bass) << "amp " << amp;
    }
}

TEST (SoundEngineTest, RotorPositionsComeFromTheStageInUse)
{
    auto engine = makeEngine();
    render (*engine, 300);
    float horn = 0.0f;
    float bass = 0.0f;
    engine->getRotorPositions (horn, bass);
    EXPECT_EQ (horn, engine->getRotary().getHornPhase());
    EXPECT_EQ (bass, 1.0f - engine->getRotary().getBassPhase());

    set (*engine, "sld_AmpSelection", normalised ("sld_AmpSelection", 1.0f));
    settleQueue (*engine);
    float v1Horn = 0.0f;
    float v1Bass = 0.0f;
    engine->getOrganV1().getRotorPositions (v1Horn, v1Bass);
    engine->getRotorPositions (horn, bass);
    EXPECT_EQ (horn, v1Horn);
    EXPECT_EQ (bass, v1Bass);
}

TEST (SoundEngineTest, StoreDrawbarPresetCopiesTheBRegistrationAndCallsBackOnce)
{
    auto engine = makeEngine();
    int calls = 0;
    engine->presetChanged = [&calls] { ++calls; };

    const float upperB[9] { 1, 1, 1, 0, 0, 0, 0, 0, 0 };
    const float lowerB[9] { 0, 0.5f, 0.25f, 1, 0, 0, 0, 0, 0.75f };
    for (int d = 0; d < 9; ++d)
    {
        engine->setParameter (row ("sld_db_up_b1") + d, upperB[d]);
        engine->setParameter (row ("sld_db_lo_b1") + d, lowerB[d]);
    }

    engine->storeDrawbarPreset (0, 3);
    EXPECT_EQ (calls, 1);
    engine->storeDrawbarPreset (1, 5);
    EXPECT_EQ (calls, 2);
    for (int d = 0; d < 9; ++d)
    {
        EXPECT_EQ (engine->drawbarPresets[0][3][d], upperB[d]);
        EXPECT_EQ (engine->drawbarPresets[1][5][d], lowerB[d]);
    }

    // Beyond the twelve slots: nothing stored, nobody called.
    engine->storeDrawbarPreset (0, 12);
    engine->storeDrawbarPreset (0, -1);
    EXPECT_EQ (calls, 2);
}

TEST (SoundEngineTest, BuiltInPresetsAtConstruction)
{
    auto engine = makeEngine();
    // Upper 9 "327645222", lower 1 "004545440".
    const float upper9[9] { 0.37f, 0.24f, 0.87f, 0.74f, 0.5f, 0.62f, 0.24f, 0.24f, 0.24f };
    const float lower1[9] { 0.0f, 0.0f, 0.5f, 0.62f, 0.5f, 0.62f, 0.5f, 0.5f, 0.0f };
    for (int d = 0; d < 9; ++d)
    {
        EXPECT_EQ (engine->drawbarPresets[0][9][d], upper9[d]);
        EXPECT_EQ (engine->drawbarPresets[1][1][d], lower1[d]);
        for (int slot : { 0, 10, 11 })
        {
            EXPECT_EQ (engine->drawbarPresets[0][slot][d], 0.0f);
            EXPECT_EQ (engine->drawbarPresets[1][slot][d], 0.0f);
        }
    }
    EXPECT_EQ (engine->getUpperPreset(), 11);
    EXPECT_EQ (engine->getSplitNote(), 60);
    EXPECT_TRUE (engine->isRotaryOn());
    EXPECT_FALSE (engine->isOrganV1Used() || engine->isAmpSelected() || engine->isRingModOn() || engine->isLimiterOn());
}

TEST (SoundEngineTest, SetTuningRebuildsToneWheelsAlwaysButVersionOneOnlyOnAChange)
{
    auto engine = makeEngine();
    auto& organ = engine->getToneWheels();
    auto& v1 = engine->getOrganV1();
    v1.noteOn (60, 80, OrganEngineV1::upperChannel);
    render (*engine, 100);
    const auto* v1Tables = &v1.getWheelTables();
    ASSERT_EQ (organ.getWheelPhase (1), 100);

    engine->setTuning (440.0f);
    render (*engine, 1);
    EXPECT_EQ (organ.getWheelPhase (1), 1);  // wheel loops rebuilt and restarted
    EXPECT_TRUE (v1.isKeyDown (OrganEngineV1::upperChannel, 60 - 36)); // no reset
    EXPECT_EQ (&v1.getWheelTables(), v1Tables);

    const float a4Before = organ.getNoteFrequency (69);
    engine->setTuning (442.0f);
    EXPECT_EQ (v1.getParameter (OrganEngineV1::tuningSlot), 442.0f);
    EXPECT_TRUE (v1.isKeyDown (OrganEngineV1::upperChannel, 60 - 36)) << "the audio thread takes it over at its next sample";
    render (*engine, 1);
    EXPECT_FALSE (v1.isKeyDown (OrganEngineV1::upperChannel, 60 - 36));
    EXPECT_NEAR (organ.getNoteFrequency (69), 442.0f, 0.01f);
    EXPECT_NE (organ.getNoteFrequency (69), a4Before);
    v1.renderSample(); // the new set reaches the player at its next sample
    EXPECT_NE (&v1.getWheelTables(), v1Tables);
}

TEST (SoundEngineTest, WhatOtherThreadsPostActsBeforeTheNextSampleOrKeyEvent)
{
    auto engine = makeEngine();
    auto& organ = engine->getToneWheels();

    // Posted values wait for the engine's thread; a key event takes them
    // first, so the octave posted before the key transposes it.
    engine->postParameter (row ("cmb_UpperOctave"), 1.0f);
    engine->postParameter (row ("sld_DelayLevel"), 0.5f);
    EXPECT_EQ (engine->getUpperTranspose(), 0);
    engine->noteOn (upper, 60);
    EXPECT_TRUE (organ.isKeyDown (upper, 72));
    EXPECT_FALSE (organ.isKeyDown (upper, 60));
    EXPECT_EQ (engine->getStereoDelay().levelTarget, 0.25f);

    // So does the next sample, and the engine's own setParameter.
    engine->postAllNotesOff();
    engine->postParameter (row ("sld_DelayLevel"), 1.0f);
    render (*engine, 1);
    EXPECT_FALSE (anyToneWheelKeyDown (*engine));
    EXPECT_EQ (engine->getStereoDelay().levelTarget, 1.0f);

    engine->postParameter (row ("cmb_UpperOctave"), 0.0f);
    set (*engine, "sld_DelayLevel", 0.0f);
    EXPECT_EQ (engine->getUpperTranspose(), -12);
    EXPECT_EQ (engine->getStereoDelay().levelTarget, 0.0f);
}

TEST (SoundEngineTest, HandOversFromAnotherThreadArriveWhileTheAudioThreadNeitherWaitsNorAllocates)
{
    // The owner changes the tuning and floods the drawbars, and stores a
    // preset, while the audio thread renders: everything arrives, and the
    // audio thread only copies.
    auto engine = makeEngine();
    std::atomic<bool> done { false };
    RealtimeCalls calls;
    std::string offences;

    std::thread audio ([&]
    {
        std::vector<float> left (256), right (256), dry (256);
        RealtimeCheck check;

        for (bool last = false; ! last;)
        {
            last = done.load();
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            engine->processBlock (left.data(), right.data(), dry.data(), 256);
        }

        calls = check.calls();
        offences = RealtimeCheck::describeOffences();
    });

    engine->setTuning (442.0f);

    for (int round = 0; round < 300; ++round)
    {
        for (int d = 1; d <= 9; ++d)
            engine->postParameter (row (("sld_db_up_b" + std::to_string (d)).c_str()), (float) ((round + d) % 10) / 10.0f);

        float horn = 0.0f, bass = 0.0f;
        engine->getRotorPositions (horn, bass);
        engine->storeDrawbarPreset (0, 1 + round % 9);
        std::this_thread::yield();
    }

    done = true;
    audio.join();

    EXPECT_EQ (calls.offences(), 0) << offences;
    EXPECT_NEAR (engine->getToneWheels().getNoteFrequency (69), 442.0f, 0.01f);

    for (int d = 0; d < SoundEngine::drawbarCount; ++d)
        EXPECT_EQ (engine->getUpperDrawbar (d), (float) ((299 + d + 1) % 10) / 10.0f) << "drawbar " << d + 1;
}

TEST (SoundEngineTest, SwellCurves)
{
    auto engine = makeEngine();
    struct Case { int curve; float x; float expected; };
    const Case cases[] {
        { 0, 0.3f, 0.3f }, { 1, 0.3f, 0.3f }, { 7, 0.3f, 0.3f },
        { 2, 0.5f, 0.25f }, { 3, 0.25f, 0.5f }, { 4, 0.2f, 0.8f },
        { 5, 0.5f, 0.75f }, { 6, 0.25f, 0.5f },
    };
    for (const auto& c : cases)
    {
        engine->setSwellCurve (c.curve);
        EXPECT_FLOAT_EQ (engine->applySwellCurve (c.x), c.expected) << c.curve;
    }

    // The curve acts on the next swell value: with curve 4 the pedal's top
    // gives the lowest level (the older organ's pedal slot mirrors it).
    auto& v1 = engine->getOrganV1();
    engine->setSwellCurve (1);
    set (*engine, "sld_Swell", 1.0f);
    engine->setSwellCurve (4);
    EXPECT_EQ (v1.getParameter (v1slot::volumePedal), 127 * 0.007874016f); // not re-applied
    set (*engine, "sld_Swell", 1.0f);
    EXPECT_EQ (v1.getParameter (v1slot::volumePedal), 0.0f);
    set (*engine, "sld_Swell", 0.0f);
    EXPECT_EQ (v1.getParameter (v1slot::volumePedal), 127 * 0.007874016f);
}

TEST (SoundEngineTest, AllNotesOffReleasesBothOrgans)
{
    auto engine = makeEngine();
    engine->noteOn (upper, 60);
    engine->noteOn (lower, 48);
    engine->noteOn (pedals, 36);
    engine->getOrganV1().noteOn (62, 80, OrganEngineV1::upperChannel);
    engine->allNotesOff();
    EXPECT_FALSE (anyToneWheelKeyDown (*engine));
    EXPECT_FALSE (engine->getOrganV1().isKeyDown (OrganEngineV1::upperChannel, 62 - 36));
}

// processBlock, the engine's fast path, against processSample, its plain
// one: the same samples to within -120 dB of full scale.
TEST (SoundEngineTest, BlocksGiveTheSameSamplesAsSingleSamples)
{
    constexpr float tolerance = 1.0e-6f;
    auto single = makeEngine();
    auto blocked = makeEngine();

    // Events between blocks, as the processor sends them: keys, settings and
    // the queued switches, whose fades end inside blocks of every length.
    using Event = std::function<void (SoundEngine&)>;
    const Event nothing = [] (SoundEngine&) {};
    const Event events[] {
        [] (SoundEngine& e) { e.noteOn (upper, 60); e.noteOn (lower, 52); e.noteOn (pedals, 36); set (e, "sld_Drive", 0.6f); },
        [] (SoundEngine& e) { set (e, "btn_RingModOnOff", 1.0f); set (e, "sld_Reverb", 0.7f); },
        nothing, nothing, nothing,
        [] (SoundEngine& e) { set (e, "btn_LimiterOnOff", 1.0f); },
        [] (SoundEngine& e) { e.noteOn (upper, 67); set (e, "sld_AmpSelection", normalised ("sld_AmpSelection", 3.0f)); },
        nothing, nothing, nothing,
        [] (SoundEngine& e) { set (e, "btn_RotaryOnOff", 0.0f); e.noteOff (upper, 60, 90); },
        nothing, nothing,
        // Keys held at the change would move to the version-1 organ, whose
        // keys draw random values from the system: none is held then.
        [] (SoundEngine& e) { e.allNotesOff(); set (e, "btn_OrganVersion1", 1.0f); },
        nothing, nothing, nothing,
    };
    const int blockSizes[] { 512, 7, 333, 1, 64, 1000 };

    for (const auto& event : events)
    {
        event (*single);
        event (*blocked);
        for (int size : blockSizes)
        {
            std::vector<float> left (static_cast<std::size_t> (size), 0.01f);
            std::vector<float> right (static_cast<std::size_t> (size), -0.02f);
            std::vector<float> dry (static_cast<std::size_t> (size));
            blocked->processBlock (left.data(), right.data(), dry.data(), size);

            for (std::size_t n = 0; n < left.size(); ++n)
            {
                float l = 0.01f;
                float r = -0.02f;
                single->processSample (l, r);
                ASSERT_NEAR (left[n], l, tolerance) << "block " << size << ", sample " << n;
                ASSERT_NEAR (right[n], r, tolerance) << "block " << size << ", sample " << n;
                ASSERT_NEAR (dry[n], single->getDryOrganSample(), tolerance) << "block " << size << ", sample " << n;
            }
            ASSERT_NEAR (blocked->getDryOrganSample(), single->getDryOrganSample(), tolerance);
        }
    }
    EXPECT_TRUE (blocked->isOrganV1Used() && blocked->isRingModOn() && blocked->isLimiterOn() && blocked->isAmpSelected());
    EXPECT_FALSE (blocked->isRotaryOn());
}
