/*
 * Drives the version 1 engine as a host would. MIDI goes in through handleMidi, parameters through
 * setParameter, and samples come out one at a time from renderSample. Each test gets a fresh
 * engine at 44.1 kHz tuned to 440 Hz. The tests check slot defaults, key counting, contact timing,
 * preset keys, controllers, sustain, split, transposition and percussion, and they check pitch by
 * measuring power at chosen frequencies. The last two tests retune while playing, one of them from
 * a second thread.
 */
#include "engine/version1/OrganEngineV1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    constexpr float sampleRate = 44100.0f;
    // Status bytes for the first channel. Adding 1 or 2 addresses the next channels, which the
    // tests use for the lower manual and the pedals.
    constexpr int noteOn = 0x90;
    constexpr int noteOff = 0x80;
    constexpr int controller = 0xB0;

    void send (OrganEngineV1& engine, int status, int data1, int data2)
    {
        const std::uint8_t message[3] { static_cast<std::uint8_t> (status), static_cast<std::uint8_t> (data1),
                                        static_cast<std::uint8_t> (data2) };
        engine.handleMidi (message);
    }

    std::vector<float> render (OrganEngineV1& engine, int samples)
    {
        std::vector<float> output (static_cast<std::size_t> (samples));
        for (auto& sample : output)
            sample = engine.renderSample();
        return output;
    }

    // Power of the signal at one frequency (Goertzel over a Hann window, so
    // a strong tone does not leak into its neighbours).
    double powerAt (const std::vector<float>& signal, double hz)
    {
        // Goertzel recurrence: the coefficient is 2 cos(w). Each sample is weighted by a Hann
        // window, then s0 = x + c s1 - s2.
        const double coefficient = 2.0 * std::cos (6.283185307179586 * hz / sampleRate);
        const double windowStep = 6.283185307179586 / static_cast<double> (signal.size());
        double s1 = 0.0;
        double s2 = 0.0;
        for (std::size_t n = 0; n < signal.size(); ++n)
        {
            const double x = signal[n] * (0.5 - 0.5 * std::cos (windowStep * static_cast<double> (n)));
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        // The squared magnitude at hz, divided by N squared so that signals of different lengths
        // compare.
        return power / (static_cast<double> (signal.size()) * static_cast<double> (signal.size()));
    }

    // Only the given upper B-set drawbar (0 = 16' .. 8 = 1') sounds; no vibrato.
    void registerUpperDrawbar (OrganEngineV1& engine, int drawbar)
    {
        // Slots upperSetB to upperSetB + 8 hold the nine upper B-set drawbars. The chosen one is
        // set to 1, the rest to 0.
        for (int d = 0; d < 9; ++d)
            engine.setParameter (v1slot::upperSetB + d, d == drawbar ? 1.0f : 0.0f);
    }
}

// Engines build their wheel tables at construction; holding one set for the
// suite lets every engine of 44100 Hz and 440 Hz share it.
class OrganEngineV1Test : public testing::Test
{
public:
    // The shared_ptr keeps the set alive between tests, and reset in teardown releases it after
    // the last test.
    static void SetUpTestSuite() { sharedTables = OrganEngineV1WheelTables::acquire (sampleRate, 440.0f); }
    static void TearDownTestSuite() { sharedTables.reset(); }

protected:
    OrganEngineV1 engine { sampleRate, 440.0f };

private:
    static std::shared_ptr<const OrganEngineV1WheelTables> sharedTables;
};

std::shared_ptr<const OrganEngineV1WheelTables> OrganEngineV1Test::sharedTables;

TEST_F (OrganEngineV1Test, ConstructionAppliesTheSlotDefaults)
{
    struct Case { int slot; float value; };
    // Slot -1 is out of range and reads 0. Slot 72 reads 440, the tuning given to the constructor.
    const Case cases[] = { { 0, 1.0f }, { 13, 0.0f }, { 18, 0.85f }, { 19, 0.125f }, { 31, 0.75f }, { 38, 1.0f },
                           { 46, 1.0f }, { 47, 0.675f }, { 48, 14.0f }, { 56, 0.0765f }, { 61, 0.8f },
                           { 68, 0.7f }, { 71, 0.0f }, { 72, 440.0f }, { 73, 0.0f }, { -1, 0.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (engine.getParameter (c.slot), c.value) << "slot " << c.slot;

    // 14 ms at 44.1 samples per ms is 617.4, truncated to 617. 1.4 ms is 61.74, truncated to 61.
    EXPECT_EQ (engine.getAttackWindowBase(), 617); // 14 ms
    EXPECT_EQ (engine.getContactLength(), 61);     // 1.4 ms
    EXPECT_EQ (engine.getUpperPreset(), 11);
    EXPECT_EQ (engine.getLowerPreset(), 11);
    EXPECT_EQ (engine.getVibratoMode(), 5);
    EXPECT_FALSE (engine.isPercussionOn());

    // The B sets sound, squared and trimmed per drawbar.
    const float upper[9] { 1.0f, 1.0f, 1.05f, 0.91f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    const float lower[9] { 0.0f, 0.0f, 0.5625f * 1.05f, 0.5625f * 0.91f, 0.0625f * 0.92f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (int d = 0; d < 9; ++d)
    {
        EXPECT_FLOAT_EQ (engine.getUpperDrawbar (d), upper[d]) << d;
        EXPECT_FLOAT_EQ (engine.getLowerDrawbar (d), lower[d]) << d;
    }

    // Rotor ramps from the default speeds: slow to fast in 1.2 s (horn) and
    // 8 s (bass), one step per sample.
    const auto& stage = engine.getOutputStage();
    // Each step is (fast - slow) / (samples + 1): 0.12 * 10 = 1.2 s for the horn and 0.8 * 10 = 8
    // s for the bass.
    EXPECT_FLOAT_EQ (stage.hornStep, (0.66f - 0.0765f) / (44100.0f * 0.12f * 10.0f + 1.0f));
    EXPECT_FLOAT_EQ (stage.bassStep, (0.62f - 0.072f) / (44100.0f * 0.8f * 10.0f + 1.0f));
    EXPECT_FLOAT_EQ (stage.hornTarget, 0.0765f);
    EXPECT_TRUE (stage.outputOn);
    EXPECT_EQ (stage.outputMode, OrganEngineV1OutputStage::rotatingHorn);
    EXPECT_TRUE (stage.tubeOn);
    EXPECT_FLOAT_EQ (stage.volume, 0.49f * 0.8f);
}

TEST_F (OrganEngineV1Test, KeyCountGainFollowsTheKeysAndNeverDropsBelowZero)
{
    // A stray note-off leaves the count at 0, not -1.
    send (engine, noteOff, 60, 0); // a note-off without a note-on
    EXPECT_EQ (engine.getKeysDownCount(), 0);
    EXPECT_EQ (engine.getKeyCountGain(), 1.0f);

    send (engine, noteOn, 60, 80);
    // The gain falls by 1/122 per key held, so one key gives 1 - 1/122.
    EXPECT_FLOAT_EQ (engine.getKeyCountGain(), 1.0f - 1.0f / 122.0f);

    // Both manuals full: the count stops at 62.
    for (int note = 36; note <= 96; ++note)
    {
        // Notes 36 to 96 on two channels make 122 note-ons. The capped count keeps the gain from
        // falling below 1 - 62/122.
        send (engine, noteOn, note, 80);
        send (engine, noteOn + 1, note, 80);
    }
    EXPECT_GE (engine.getKeysDownCount(), 61); // it rests at 61 and 62
    EXPECT_LE (engine.getKeysDownCount(), 62);
    EXPECT_GE (engine.getKeyCountGain(), 1.0f - 62.0f / 122.0f);

    for (int note = 36; note <= 96; ++note)
    {
        send (engine, noteOff, note, 0);
        send (engine, noteOff + 1, note, 0);
    }
    // Releasing every key brings both count and gain back to their start, despite the cap.
    EXPECT_EQ (engine.getKeysDownCount(), 0);
    EXPECT_EQ (engine.getKeyCountGain(), 1.0f);
}

TEST_F (OrganEngineV1Test, ReleaseDuringTheAttackOpensContactsInReverseOrder)
{
    // A key number is the note minus 36, so note 60 is key 24.
    constexpr int key = 24; // MIDI note 60
    send (engine, noteOn, 60, 1); // slow key: the widest attack window
    const auto& voice = engine.getKeyVoice (OrganEngineV1::upperChannel, key);
    const int N = engine.getContactLength();
    // keyCounter starts at the contact length on note-on and rises one per sample during the
    // attack. After release it falls one per sample to 0. A contact whose time the counter has not
    // reached by release never closes.
    ASSERT_EQ (voice.keyCounter, N);

    // Stop half-way through the contacts' closing times.
    auto times = voice.contactTime;
    std::sort (times.begin(), times.end());
    // Stopping one sample past the median contact time leaves some contacts closed and some still
    // open. That needs the times on either side of the median to differ.
    ASSERT_LT (times[3], times[5]) << "contacts too close together for this check";
    const int releaseCounter = times[4] + 1;
    while (voice.keyCounter < releaseCounter)
        engine.renderSample();

    const auto closing = voice.contactTime;
    send (engine, noteOff, 60, 0);

    std::array<int, 9> openedAt {};
    openedAt.fill (-1);
    // A contact counts as opening at the first sample in which its ramp falls.
    auto previousRamp = voice.contactRamp;
    for (int n = 0; voice.keyCounter > 0; ++n)
    {
        engine.renderSample();
        if (n == 0)
        {
            EXPECT_EQ (voice.keyCounter, releaseCounter - 1) << "the release starts where the attack stopped";
        }
        for (std::size_t d = 0; d < 9; ++d)
        {
            if (openedAt[d] < 0 && voice.contactRamp[d] < previousRamp[d])
                openedAt[d] = n;
        }
        previousRamp = voice.contactRamp;
    }

    for (std::size_t d = 0; d < 9; ++d)
    {
        if (closing[d] >= releaseCounter)
        {
            // Never closed: no ramp, so it never sounds.
            EXPECT_EQ (openedAt[d], -1) << "drawbar " << d;
            EXPECT_EQ (voice.contactRamp[d], 0.0f) << "drawbar " << d;
            continue;
        }
        ASSERT_GE (openedAt[d], 0) << "drawbar " << d;
        for (std::size_t e = 0; e < 9; ++e)
        {
            if (openedAt[e] >= 0 && closing[e] < closing[d])
            {
                EXPECT_LT (openedAt[d], openedAt[e]) << "drawbar " << d << " closed after " << e << ", so it opens first";
            }
        }
        EXPECT_EQ (voice.contactRamp[d], 0.0f);
    }
}

TEST_F (OrganEngineV1Test, LowNotesSelectDrawbarPresets)
{
    struct Case { bool split; int status; int note; int expectedUpper; int expectedLower; };
    // Notes below the keyboard are preset keys, and the preset number is the note minus 24: upper
    // note 30 gives 6 and lower note 27 gives 3. With the split on, lower-channel note 25 sets the
    // upper preset to 1. A pedal-channel note changes neither preset, and no preset key counts as
    // held.
    const Case cases[] = {
        { false, noteOn, 30, 6, 11 },
        { false, noteOn + 1, 27, 11, 3 },
        { true, noteOn + 1, 25, 1, 11 }, // with the split on, every preset key serves the upper manual
        { false, noteOn + 2, 30, 11, 11 },
    };

    for (const auto& c : cases)
    {
        OrganEngineV1 organ (sampleRate, 440.0f);
        organ.setSplitOn (c.split);
        send (organ, c.status, c.note, 80);
        // status - 0x10 turns each note-on into the note-off on the same channel.
        send (organ, c.status - 0x10, c.note, 0);
        EXPECT_EQ (organ.getUpperPreset(), c.expectedUpper) << "note " << c.note;
        EXPECT_EQ (organ.getLowerPreset(), c.expectedLower) << "note " << c.note;
        EXPECT_EQ (organ.getKeysDownCount(), 0);
        EXPECT_EQ (organ.getKeyCountGain(), 1.0f);
    }

    // Upper preset 6 is "004675300".
    send (engine, noteOn, 30, 80);
    // In preset 6's string, 8' has digit 4, so (4/8)^2 = 0.25, and 2 2/3' has digit 7, giving
    // (7/8)^2. The last drawbar's digit is 0.
    EXPECT_FLOAT_EQ (engine.getUpperDrawbar (2), 0.25f);
    EXPECT_FLOAT_EQ (engine.getUpperDrawbar (4), 0.875f * 0.875f);
    EXPECT_FLOAT_EQ (engine.getUpperDrawbar (8), 0.0f);
}

TEST_F (OrganEngineV1Test, SetControllersChooseAOrBAndIgnoreTheMiddle)
{
    struct Case { int value; float expectedSlot; int expectedPreset; };
    // Controller 49 at 0 chooses set A (slot 0.92, preset 10), and at 127 set B (slot 1.0, preset
    // 11). A value of 64 changes nothing, so it keeps whichever set came before.
    const Case cases[] = { { 0, 0.92f, 10 }, { 64, 0.92f, 10 }, { 127, 1.0f, 11 }, { 64, 1.0f, 11 } };
    for (const auto& c : cases)
    {
        send (engine, controller, 49, c.value);
        EXPECT_EQ (engine.getParameter (v1slot::upperSet), c.expectedSlot) << c.value;
        EXPECT_EQ (engine.getUpperPreset(), c.expectedPreset) << c.value;
    }

    // A drawbar moved while a fixed registration sounds is kept for later.
    send (engine, noteOn, 24 + 2, 80); // upper preset 2
    const float before = engine.getUpperDrawbar (4);
    // Controller 16 moves B-set drawbar 4. Its slot changes while preset 2 sounds, but the
    // sounding drawbar does not. Returning to the B set then brings in 1.0 trimmed to 0.92.
    send (engine, controller, 16, 127); // B-set 2 2/3'
    EXPECT_FLOAT_EQ (engine.getParameter (v1slot::upperSetB + 4), 1.0f);
    EXPECT_EQ (engine.getUpperDrawbar (4), before);
    send (engine, controller, 49, 127);
    EXPECT_FLOAT_EQ (engine.getUpperDrawbar (4), 0.92f);
}

TEST_F (OrganEngineV1Test, VibratoTypeControllerSplitsItsRangeIntoSixModes)
{
    struct Case { int value; int mode; };
    // Up to 20 gives mode 0, 63 to 83 mode 3, 84 to 107 mode 4, and from 108 mode 5. 21 and 62
    // fall in modes 1 and 2. The slot stores the mode times 0.2.
    const Case cases[] = { { 0, 0 }, { 20, 0 }, { 21, 1 }, { 62, 2 }, { 63, 3 }, { 83, 3 },
                           { 84, 4 }, { 90, 4 }, { 107, 4 }, { 108, 5 }, { 120, 5 } };
    for (const auto& c : cases)
    {
        send (engine, controller, 73, c.value);
        EXPECT_EQ (engine.getVibratoMode(), c.mode) << c.value;
        EXPECT_FLOAT_EQ (engine.getParameter (v1slot::vibratoType), 0.2f * static_cast<float> (c.mode)) << c.value;
    }
}

TEST_F (OrganEngineV1Test, AllSoundOffReleasesEveryKeyOnlyWithValueZero)
{
    send (engine, noteOn, 60, 80);
    send (engine, noteOn + 1, 48, 80);
    send (engine, noteOn + 2, 36, 80);

    // Controller 120 with a nonzero value leaves every key down.
    send (engine, controller, 120, 5);
    EXPECT_TRUE (engine.isKeyDown (1, 24));
    EXPECT_EQ (engine.getKeysDownCount(), 3);

    send (engine, controller, 120, 0);
    // isKeyDown takes channel 1 to 3 and the key number, so note 48 is lower key 12 and note 36 is
    // pedal key 0.
    EXPECT_FALSE (engine.isKeyDown (1, 24));
    EXPECT_FALSE (engine.isKeyDown (2, 12));
    EXPECT_FALSE (engine.isKeyDown (3, 0));
    EXPECT_EQ (engine.getKeysDownCount(), 0);
}

TEST_F (OrganEngineV1Test, SustainHoldsReleasedKeysUntilThePedalLifts)
{
    // Controller 64 at 127 holds upper-manual keys only.
    send (engine, controller, 64, 127);
    send (engine, noteOn, 60, 80);
    send (engine, noteOff, 60, 0);
    send (engine, noteOn + 1, 50, 80);
    send (engine, noteOff + 1, 50, 0); // the lower manual's sustain is off
    EXPECT_TRUE (engine.isKeyDown (1, 24));
    EXPECT_FALSE (engine.isKeyDown (2, 14));

    send (engine, controller, 64, 0);
    EXPECT_FALSE (engine.isKeyDown (1, 24));
    EXPECT_EQ (engine.getKeysDownCount(), 0);
}

TEST_F (OrganEngineV1Test, SplitAndTranspositionRouteNotes)
{
    // Notes from split note 55 upward go to the upper manual. Notes below it on the same channel
    // go to the lower manual.
    engine.setSplitOn (true);
    engine.setSplitNote (55);
    engine.setUpperTranspose (12);
    engine.setLowerTranspose (-12);

    send (engine, noteOn, 60, 80); // upper, an octave up: key 36
    send (engine, noteOn, 54, 80); // below the split: lower, an octave down: key 6
    EXPECT_TRUE (engine.isKeyDown (1, 36));
    EXPECT_TRUE (engine.isKeyDown (2, 6));
    EXPECT_FALSE (engine.isKeyDown (1, 24));
    EXPECT_FALSE (engine.isKeyDown (1, 18));
}

TEST_F (OrganEngineV1Test, PercussionNeedsTheBSetAndTakesOverTheOneFoot)
{
    // Preset 6 is a fixed registration, so the percussion switch is stored but does not act until
    // the B set sounds.
    send (engine, noteOn, 30, 80); // upper preset 6
    send (engine, controller, 66, 127);
    EXPECT_FALSE (engine.isPercussionOn());
    EXPECT_EQ (engine.getParameter (v1slot::percussionSwitch), 1.0f);

    // Back to the B set: the stored switch takes effect.
    send (engine, controller, 49, 127);
    EXPECT_TRUE (engine.isPercussionOn());
}

TEST_F (OrganEngineV1Test, KeysSoundTheirWheelsPitch)
{
    // Each case sounds one drawbar. Power at the expected pitch must be above a floor and 100
    // times the power a semitone on either side.
    struct Case { int status; int note; int firstSlot; int drawbar; double hz; };
    const Case cases[] = {
        { noteOn, 69, v1slot::upperSetB, 2, 440.0 },        // upper 8'
        { noteOn, 57, v1slot::upperSetB, 3, 440.0 },        // upper 4'
        { noteOn + 1, 64, v1slot::lowerSetB, 2, 329.63 },  // lower 8'
        { noteOn + 1, 45, v1slot::lowerSetB, 1, 164.81 },  // lower 5 1/3': a fifth above the note
    };

    for (const auto& c : cases)
    {
        OrganEngineV1 organ (sampleRate, 440.0f);
        // Vibrato is off so the pitch holds still for the narrow measurement.
        organ.setParameter (v1slot::vibratoUpper, 0.0f);
        organ.setParameter (v1slot::vibratoLower, 0.0f);
        for (int d = 0; d < 9; ++d)
            organ.setParameter (c.firstSlot + d, d == c.drawbar ? 1.0f : 0.0f);

        send (organ, c.status, c.note, 80);
        // The first 0.1 s is discarded so the contact ramps have settled, then 0.2 s is measured.
        render (organ, 4410);
        const auto tone = render (organ, 8820);

        const double semitone = std::pow (2.0, 1.0 / 12.0);
        const double atPitch = powerAt (tone, c.hz);
        EXPECT_GT (atPitch, 1.0e-5) << "note " << c.note;
        EXPECT_GT (atPitch, 100.0 * powerAt (tone, c.hz * semitone)) << "note " << c.note;
        EXPECT_GT (atPitch, 100.0 * powerAt (tone, c.hz / semitone)) << "note " << c.note;
    }
}

TEST_F (OrganEngineV1Test, PedalsSoundTheirFundamentalAndOctave)
{
    engine.setParameter (v1slot::vibratoUpper, 0.0f);
    engine.setParameter (v1slot::vibratoLower, 0.0f);
    send (engine, noteOn + 2, 43, 80); // G: the 16' on wheel 8, its octave on wheel 20
    render (engine, 4410);
    const auto tone = render (engine, 44100);

    // Wheel loops hold a whole number of samples per cycle. int(44100 / 48.9994) is 900, so G1
    // sounds at 44100 / 900 = 49 Hz.
    const double fundamental = 44100.0 / static_cast<int> (44100.0 / 48.9994); // G1 on its whole-sample loop
    for (double hz : { fundamental, 2.0 * fundamental })
    {
        EXPECT_GT (powerAt (tone, hz), 1.0e-5) << hz;
        // Neighbours 10 % away must be at least 100 times weaker.
        EXPECT_GT (powerAt (tone, hz), 100.0 * powerAt (tone, hz * 1.1)) << hz;
        EXPECT_GT (powerAt (tone, hz), 100.0 * powerAt (tone, hz / 1.1)) << hz;
    }
}

TEST_F (OrganEngineV1Test, WithPercussionTheUpperOneFootOnlyFeedsThePercussion)
{
    // Key 24 (MIDI 60): 1' is wheel 73 (about 2093 Hz), 4' is wheel 49 (about 523 Hz).
    constexpr double oneFootHz = 2093.0;
    constexpr double fourFootHz = 523.25;

    std::vector<float> tones[2];
    // Two organs, percussion off then on, each sounding only the upper 1' drawbar.
    for (int percussion = 0; percussion < 2; ++percussion)
    {
        OrganEngineV1 organ (sampleRate, 440.0f);
        organ.setParameter (v1slot::vibratoUpper, 0.0f);
        registerUpperDrawbar (organ, 8);
        organ.setParameter (v1slot::percussionSwitch, static_cast<float> (percussion));
        ASSERT_EQ (organ.isPercussionOn(), percussion == 1);

        send (organ, noteOn, 60, 80);
        render (organ, 1000);
        tones[percussion] = render (organ, 4410);
    }

    EXPECT_GT (powerAt (tones[0], oneFootHz), 1.0e-5);
    // With percussion on, the steady 1' tone falls below a thousandth of its level without
    // percussion. Power appears at the 4' pitch, which the organ without percussion lacks.
    EXPECT_LT (powerAt (tones[1], oneFootHz), 1.0e-3 * powerAt (tones[0], oneFootHz));
    EXPECT_GT (powerAt (tones[1], fourFootHz), 1.0e-5);
    EXPECT_LT (powerAt (tones[0], fourFootHz), 1.0e-3 * powerAt (tones[1], fourFootHz));
}

TEST_F (OrganEngineV1Test, NewTuningMovesThePitch)
{
    engine.setParameter (v1slot::vibratoUpper, 0.0f);
    registerUpperDrawbar (engine, 2);
    // 20000 samples carry the read positions far into the 440 Hz loops, so after the switch they
    // may lie past the new, shorter loops.
    render (engine, 20000); // read positions deep into the old loops

    engine.setParameter (OrganEngineV1::tuningSlot, 452.0f);
    engine.reset();
    engine.setupToneWheels();
    EXPECT_NEAR (engine.getWheelTables().noteFrequencyTable[69], 440.0f, 1.0e-3f) << "the switch waits for the audio thread";

    // The new table shows up only once rendering has run.
    send (engine, noteOn, 69, 80);
    render (engine, 4410);
    EXPECT_NEAR (engine.getWheelTables().noteFrequencyTable[69], 452.0f, 1.0e-3f);
    const auto tone = render (engine, 22050);
    EXPECT_GT (powerAt (tone, 452.0), 100.0 * powerAt (tone, 440.0));
}

TEST_F (OrganEngineV1Test, TablesChangeHandsWhileTheAudioThreadPlays)
{
    // Keep both sets alive so each rebuild is a cache hit.
    const auto other = OrganEngineV1WheelTables::acquire (sampleRate, 436.0f);
    for (int note : { 48, 55, 60, 64, 67, 72 })
        send (engine, noteOn, note, 80);
    send (engine, noteOn + 2, 36, 80);

    std::atomic<bool> done { false };
    // The tuner alternates between 436 and 440 Hz 400 times, calling setupToneWheels each time,
    // while this thread renders. The result is checked only for a finite, nonzero peak below 4.
    std::thread tuner ([this, &done]
    {
        for (int n = 0; n < 400; ++n)
        {
            engine.setParameter (OrganEngineV1::tuningSlot, n % 2 == 0 ? 436.0f : 440.0f);
            engine.setupToneWheels();
            std::this_thread::yield();
        }
        done = true;
    });

    // On a busy machine the tuner may finish before the keys have spoken:
    // always play on for a fifth of a second as well.
    float peak = 0.0f;
    int samplesPlayed = 0;
    // Renders in blocks of 64 until the tuner is done and at least 44100 / 5 = 8820 samples have
    // played.
    while (! done || samplesPlayed < static_cast<int> (sampleRate) / 5)
    {
        for (float x : render (engine, 64))
            peak = std::max (peak, std::fabs (x));
        samplesPlayed += 64;
    }
    // The thread is joined before checking, so done and the engine are no longer touched from it.
    tuner.join();

    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 0.0f);
    EXPECT_LT (peak, 4.0f);
}
