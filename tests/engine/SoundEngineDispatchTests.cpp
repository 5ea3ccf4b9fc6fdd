#include "SoundEngineTestSupport.h"

#include "engine/tonewheel/ToneWheelWiring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace soundEngineTest;

namespace
{
    constexpr float controllerStep = 0.007874016f; // the older organ's 1/127
    constexpr int upper = SoundEngine::upperManual;
    constexpr int lower = SoundEngine::lowerManual;
    constexpr int pedals = SoundEngine::pedalManual;

    using Action = SoundEngine::RowAction;
    using Setting = std::pair<const char*, float>;

    float v1Controller (float x)
    {
        return static_cast<float> (static_cast<int> (x * 127.0f)) * controllerStep;
    }

    // What a scenario leaves behind: the sound, and the length of the lower
    // manual's click burst (the key-click length shows only there while
    // other keys are held).
    struct Heard
    {
        Rendered sound;
        int lowerBurstLength = 0;
    };

    // Keys on all three manuals, the percussion tab flipped under them, a
    // short tap that bounces, then every key released with a velocity that
    // clicks.
    Heard play (SoundEngine& engine)
    {
        for (int note : { 60, 64, 40 })
            engine.noteOn (upper, note);
        for (int note : { 48, 55 })
            engine.noteOn (lower, note);
        for (int note : { 36, 43 })
            engine.noteOn (pedals, note);
        auto out = render (engine, 2500);

        set (engine, "btn_TabPercussion", 0.0f);
        set (engine, "btn_TabPercussion", 1.0f);
        engine.noteOn (upper, 72);
        auto tap = render (engine, 800);
        engine.noteOff (upper, 72, 100);
        auto tail = render (engine, 1500);

        for (int note : { 60, 64, 40 })
            engine.noteOff (upper, note, 100);
        for (int note : { 48, 55 })
            engine.noteOff (lower, note, 100);
        for (int note : { 36, 43 })
            engine.noteOff (pedals, note, 100);
        auto release = render (engine, 2500);

        for (const auto* part : { &tap, &tail, &release })
        {
            out.left.insert (out.left.end(), part->left.begin(), part->left.end());
            out.right.insert (out.right.end(), part->right.begin(), part->right.end());
            out.dry.insert (out.dry.end(), part->dry.begin(), part->dry.end());
        }
        return { out, engine.getToneWheels().getLowerKeys().burstLength };
    }

    // A registration with everything audible: both manuals and the pedals
    // pulled out, percussion and vibrato on, both reverbs and the delay up.
    void prepareAudible (SoundEngine& engine, const std::vector<Setting>& extra)
    {
        for (int d = 0; d < SoundEngine::drawbarCount; ++d)
        {
            engine.setParameter (row ("sld_db_up_b1") + d, 0.8f);
            engine.setParameter (row ("sld_db_lo_b1") + d, 0.7f);
        }
        const Setting common[] {
            { "sld_db_pd_1", 0.9f }, { "sld_db_pd_2", 0.9f }, { "btn_TabPercussion", 1.0f },
            { "btn_TabVibratoUpper", 1.0f }, { "btn_TabVibratoLower", 1.0f }, { "sld_Reverb", 0.5f },
            { "sld_SpringReverbLevel", 0.5f }, { "sld_DelayLevel", 0.3f }, { "sld_Volume", 0.7f },
        };
        for (const auto& [id, x] : common)
            set (engine, id, x);
        for (const auto& [id, x] : extra)
            set (engine, id, x);
    }
}

//==============================================================================
// The row table

TEST (SoundEngineDispatchTest, EveryRowHasAnAction)
{
    for (const auto& definition : parameterRows)
    {
        int drawbar = -1;
        const auto action = SoundEngine::resolveRowAction (definition.id, drawbar);
        if (std::string_view (definition.id) == "btn_RotaryBrake")
            EXPECT_EQ (action, Action::none); // the processor turns it into speed switch values
        else
            EXPECT_NE (action, Action::none) << definition.id;
    }
}

TEST (SoundEngineDispatchTest, ExactIdsWinOverTheDrawbarPrefix)
{
    struct Case { const char* id; Action action; int drawbar; };
    const Case cases[] {
        { "sld_db_pd_1", Action::pedalDrawbar16, 0 },
        { "sld_db_pd_2", Action::pedalDrawbar8, 0 },
        { "sld_db_up_a1", Action::upperDrawbarA, 0 },
        { "sld_db_up_b9", Action::upperDrawbarB, 8 },
        { "sld_db_lo_a4", Action::lowerDrawbarA, 3 },
        { "sld_db_lo_b7", Action::lowerDrawbarB, 6 },
        { "sld_Trim1", Action::drawbarTrim, 0 },
        { "sld_Trim9", Action::drawbarTrim, 8 },
        { "sld_db_up_a0", Action::none, 0 },
        { "sld_db_up_a10", Action::none, 0 },
        { "sld_db_xx_a3", Action::none, 2 },
        { "sld_Trim", Action::none, 0 },
    };
    for (const auto& c : cases)
    {
        int drawbar = -1;
        EXPECT_EQ (SoundEngine::resolveRowAction (c.id, drawbar), c.action) << c.id;
        EXPECT_EQ (drawbar, c.drawbar) << c.id;
    }

    // The pedal drawbars leave every manual registration alone.
    auto engine = makeEngine();
    float before[2][SoundEngine::presetSlotCount][SoundEngine::drawbarCount];
    std::memcpy (before, engine->drawbarPresets, sizeof (before));
    set (*engine, "sld_db_pd_1", 0.5f);
    set (*engine, "sld_db_pd_2", 0.5f);
    EXPECT_EQ (std::memcmp (before, engine->drawbarPresets, sizeof (before)), 0);
    EXPECT_EQ (engine->getOrganV1().getParameter (v1slot::pedal16), v1Controller (0.5f));
    EXPECT_EQ (engine->getOrganV1().getParameter (v1slot::pedal8), v1Controller (0.5f));
}

//==============================================================================
// Formulas that land in a unit member

TEST (SoundEngineDispatchTest, FormulasReachTheUnitMembers)
{
    using Read = std::function<float (SoundEngine&)>;
    using Prepare = std::function<void (SoundEngine&)>;
    struct Case
    {
        const char* id;
        float x;
        Read read;
        float expected;
        Prepare prepare = {};
    };

    const auto fast = [] (SoundEngine& e) { set (e, "sld_RotarySwitch", 1.0f); render (e, 1); };
    const auto slow = [] (SoundEngine& e) { set (e, "sld_RotarySwitch", 0.0f); render (e, 1); };
    const auto speedAfterOneSample = [] (SoundEngine& e) { render (e, 1); return static_cast<float> (e.getRotary().getSpeedState()); };
    const float rate = sampleRate;

    const Case cases[] {
        { "sld_DelayLevel", 0.5f, [] (SoundEngine& e) { return e.getStereoDelay().levelTarget; }, 0.25f },
        { "sld_DelayTime", 0.3f, [] (SoundEngine& e) { return e.getStereoDelay().timeTarget; }, 0.3f },
        { "sld_DelayFeedback", 0.7f, [] (SoundEngine& e) { return e.getStereoDelay().feedback; }, 0.7f },
        { "sld_DelayStereo", 0.0f, [] (SoundEngine& e) { return e.getStereoDelay().width; }, 0.001f },
        { "sld_DelayStereo", 0.4f, [] (SoundEngine& e) { return e.getStereoDelay().width; }, 0.4f },
        { "sld_RingModRate", 0.5f, [] (SoundEngine& e) { return e.getRingModulator().rate; }, 2.05f },
        { "sld_RingModDepth", 0.3f, [] (SoundEngine& e) { return e.getRingModulator().depth; }, 0.6f },
        { "sld_Drive", 0.0f, [] (SoundEngine& e) { return e.getOverdrive().enabled ? 1.0f : 0.0f; }, 0.0f },
        { "sld_Drive", 0.5f, [] (SoundEngine& e) { return e.getOverdrive().preGain; }, 2.125f },
        { "sld_RotaryTubeFeedback", 0.5f, [] (SoundEngine& e) { return e.getOverdrive().feedback; }, 0.25f },
        { "sld_LimiterInput", 0.25f, [] (SoundEngine& e) { return e.getLimiter().inputGain; }, 0.5f },
        { "sld_LimiterOutput", 0.25f, [] (SoundEngine& e) { return e.getLimiter().outputGain; }, 1.0f },
        { "sld_LimiterAttack", 0.5f, [] (SoundEngine& e) { return e.getLimiter().attackMs; }, 125.5f },
        { "sld_LimiterRelease", 0.5f, [] (SoundEngine& e) { return e.getLimiter().releaseMs; }, 502.5f },
        { "btn_TabVolume", 0.0f, [] (SoundEngine& e) { return e.getPreamp().volumeTarget; }, 0.4f },
        { "btn_TabVolume", 0.3f, [] (SoundEngine& e) { return e.getPreamp().volumeTarget; }, 1.0f },
        { "sld_PreampBass", 0.3f, [] (SoundEngine& e) { return e.getPreamp().bassTarget; }, 0.3f },
        { "sld_PreampTreble", 0.6f, [] (SoundEngine& e) { return e.getPreamp().trebleTarget; }, 0.6f },
        { "sld_Volume", 0.5f, [] (SoundEngine& e) { return e.getMasterEq().volumeTarget; }, 0.5f },
        { "sld_Volume", 1.0f, [] (SoundEngine& e) { return e.getMasterEq().volumeTarget; }, 1.0f },
        { "sld_Bass", 1.0f, [] (SoundEngine& e) { return e.getMasterEq().bassBand.bandGain; }, std::pow (10.0f, 0.6f) - 1.0f },
        { "sld_Mid", 0.0f, [] (SoundEngine& e) { return e.getMasterEq().midBand.bandGain; }, std::pow (10.0f, -0.6f) - 1.0f },
        { "sld_Treble", 0.5f, [] (SoundEngine& e) { return e.getMasterEq().trebleBand.bandGain; }, 0.0f },
        { "sld_MidFreq", 1.0f, [] (SoundEngine& e) { return e.getMasterEq().midFrequency; }, 8000.0f },
        { "sld_MidFreq", 1.0f, [] (SoundEngine& e) { return e.getMasterEq().midBand.coefficient; }, 4.0f * 8000.0f / 44100.0f },
        { "sld_MidFreq", 0.5f, [] (SoundEngine& e) { return e.getMasterEq().midFrequency; }, 1350.0f },
        // Ramp times t = x^3 4.5 + 0.5 s; the rotor slopes are span / (rate t + 1).
        { "sld_RotaryHornUp", 1.0f, [] (SoundEngine& e) { return e.getRotary().getHornRotor().upSlope; }, (6.9f - 0.77f) / (rate * 5.0f + 1.0f) },
        { "sld_RotaryHornDn", 1.0f, [] (SoundEngine& e) { return e.getRotary().getHornRotor().downSlope; }, (6.9f - 0.77f) / (rate * 4.0f + 1.0f) },
        { "sld_RotaryBassUp", 0.0f, [] (SoundEngine& e) { return e.getRotary().getBassRotor().upSlope; }, (6.4f - 0.72f) / (rate * 2.5f + 1.0f) },
        { "sld_RotaryBassDn", 0.0f, [] (SoundEngine& e) { return e.getRotary().getBassRotor().downSlope; }, (6.4f - 0.72f) / (rate * 1.75f + 1.0f) },
        // Rotor speeds (0.2 x + 0.9) x nominal, the target while in that state.
        { "sld_RotaryHornSlow", 1.0f, [] (SoundEngine& e) { return e.getRotary().getHornRotor().target; }, 1.1f * 0.77f, slow },
        { "sld_RotaryBassSlow", 0.0f, [] (SoundEngine& e) { return e.getRotary().getBassRotor().target; }, 0.9f * 0.72f, slow },
        { "sld_RotaryHornFast", 1.0f, [] (SoundEngine& e) { return e.getRotary().getHornRotor().target; }, 1.1f * 6.9f, fast },
        { "sld_RotaryBassFast", 0.5f, [] (SoundEngine& e) { return e.getRotary().getBassRotor().target; }, 1.0f * 6.4f, fast },
        { "sld_RotaryStopPosition", 0.5f, [] (SoundEngine& e) { return e.getRotary().getBassRotor().stopPosition; }, 0.5f },
        { "btn_RotaryFrontStop", 0.0f, [] (SoundEngine& e) { return e.getRotary().getHornRotor().frontStop ? 1.0f : 0.0f; }, 0.0f },
        { "btn_RotaryFrontStop", 1.0f, [] (SoundEngine& e) { return e.getRotary().getBassRotor().frontStop ? 1.0f : 0.0f; }, 1.0f },
        // Speed switch: slow below 0.25, fast above 0.75, stop in between (and at both edges).
        { "sld_RotarySwitch", 0.2f, speedAfterOneSample, 1.0f },
        { "sld_RotarySwitch", 0.25f, speedAfterOneSample, 0.0f },
        { "sld_RotarySwitch", 0.5f, speedAfterOneSample, 0.0f },
        { "sld_RotarySwitch", 0.75f, speedAfterOneSample, 0.0f, fast },
        { "sld_RotarySwitch", 0.8f, speedAfterOneSample, 2.0f },
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        if (c.prepare)
            c.prepare (*engine);
        set (*engine, c.id, c.x);
        EXPECT_FLOAT_EQ (c.read (*engine), c.expected) << c.id << " = " << c.x;
    }
}

TEST (SoundEngineDispatchTest, ToneGeneratorSettingsAreMirroredToTheOlderOrgan)
{
    struct Case { const char* id; float x; int slot; float expected; };
    const Case cases[] {
        { "sld_db_up_b3", 0.5f, v1slot::upperSetB + 2, v1Controller (0.5f) },
        { "sld_db_lo_b1", 0.3f, v1slot::lowerSetB, v1Controller (0.3f) },
        { "btn_TabVibratoUpper", 1.0f, v1slot::vibratoUpper, 127 * controllerStep },
        { "btn_TabVibratoLower", 0.6f, v1slot::vibratoLower, 127 * controllerStep },
        { "btn_TabPercussion", 1.0f, v1slot::percussionSwitch, 127 * controllerStep },
        { "btn_TabPercVolume", 0.0f, v1slot::percussionVolume, 0.0f },
        { "btn_TabPercDecay", 1.0f, v1slot::percussionDecay, 127 * controllerStep },
        { "btn_TabPercHarm", 1.0f, v1slot::percussionHarmonic, 127 * controllerStep },
        { "sld_VibratoChorus", 1.0f, v1slot::vibratoType, 1.0f },  // chorus 3
        { "sld_VibratoChorus", 0.0f, v1slot::vibratoType, 0.0f },  // vibrato 1
        { "sld_VibratoChorus", 0.18f, v1slot::vibratoType, 0.0f }, // below chorus 1: vibrato 1, as on the tone wheels
        { "sld_KeyClick", 0.5f, v1slot::keyClickLevel, v1Controller (0.5f) },
        { "sld_Swell", 0.5f, v1slot::volumePedal, v1Controller (0.5f) },
        { "sld_RotarySwitch", 1.0f, v1slot::rotarySpeed, 127 * controllerStep },
        { "sld_BassDecay", 0.3f, v1slot::stringBassDecay, 0.3f },
        { "sld_RotaryBalance", 0.3f, v1slot::micBalance, 0.3f },
        { "sld_RotaryAmbience", 0.3f, v1slot::ambience, 0.3f },
        { "sld_RotaryMicAngle", 0.3f, v1slot::micSpread, 0.3f },
        { "sld_RotaryMicDistance", 0.3f, v1slot::micDistance, 0.3f },
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        set (*engine, c.id, c.x);
        EXPECT_FLOAT_EQ (engine->getOrganV1().getParameter (c.slot), c.expected) << c.id;
    }
}

TEST (SoundEngineDispatchTest, TheOlderOrgansCabinetsTurnAtTheSpeedTheSwitchPlays)
{
    // Values beside the switch's thresholds, where a 0..127 controller of
    // the value itself would have crossed the older organ's own steps (stop
    // from 32, fast from 97) elsewhere.
    const float values[] { 0.0f, 0.2497f, 0.25f, 0.2503f, 0.2519f, 0.5f, 0.75f, 0.7503f, 0.76f, 1.0f };

    for (const float x : values)
    {
        SCOPED_TRACE (std::to_string (x));
        auto engine = makeEngine();
        set (*engine, "sld_RotarySwitch", x);
        render (*engine, 1);

        const int speed = engine->getRotary().getSpeedState();
        const auto& stage = engine->getOrganV1().getOutputStage();
        EXPECT_EQ (stage.rotorStopped, speed == RotarySpeaker::speedStop);
        if (speed == RotarySpeaker::speedSlow)
        {
            EXPECT_LT (stage.speedControl, 0.25f);
        }
        if (speed == RotarySpeaker::speedFast)
        {
            EXPECT_GT (stage.speedControl, 0.75f);
        }
        EXPECT_EQ (stage.cabinet.speedState, speed);
    }
}

TEST (SoundEngineDispatchTest, TrimScalesTheDrawbarLevelsOfBothManuals)
{
    auto engine = makeEngine();
    set (*engine, "btn_TabPercussion", 0.0f);
    set (*engine, "sld_db_up_b2", 0.6f);
    set (*engine, "sld_db_lo_b5", 0.4f);
    const auto& organ = engine->getToneWheels();
    using ToneWheelWiring::drawbarTrimTable;

    set (*engine, "sld_Trim2", 0.2f);
    EXPECT_FLOAT_EQ (organ.getUpperKeys().gain[1], 0.6f * 0.6f * ((0.2f + 0.5f) * drawbarTrimTable[1]));
    EXPECT_FLOAT_EQ (organ.getLowerKeys().gain[4], 0.4f * 0.4f * drawbarTrimTable[4]);

    set (*engine, "sld_Trim5", 0.9f);
    EXPECT_FLOAT_EQ (organ.getLowerKeys().gain[4], 0.4f * 0.4f * ((0.9f + 0.5f) * drawbarTrimTable[4]));
    EXPECT_FLOAT_EQ (organ.getUpperKeys().gain[1], 0.6f * 0.6f * ((0.2f + 0.5f) * drawbarTrimTable[1]));

    // The older organ hears every drawbar again.
    engine->getOrganV1().setParameter (v1slot::upperSetB + 1, 0.0f);
    set (*engine, "sld_Trim9", 0.5f);
    EXPECT_FLOAT_EQ (engine->getOrganV1().getParameter (v1slot::upperSetB + 1), v1Controller (0.6f));
}

//==============================================================================
// Settings of units that show only in their sound: the engine after
// setParameter must sound exactly like an engine whose unit got the formula's
// value directly, and differently from one that got nothing.

TEST (SoundEngineDispatchTest, SettingsSoundLikeTheUnitSetterWithTheFormula)
{
    using Direct = std::function<void (SoundEngine&)>;
    struct Case
    {
        const char* id;
        float x;
        Direct direct;
        std::vector<Setting> extra = {};
    };

    const Setting softOff { "btn_TabPercVolume", 0.0f };
    const Setting slowDecay { "btn_TabPercDecay", 0.0f };
    const Setting ringOn { "btn_RingModOnOff", 1.0f };

    const Case cases[] {
        // Tone generator
        { "sld_KeyClick", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setKeyClick (0.9f); } },
        { "sld_KeyClickLength", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setKeyClickLength (0.9f); } },
        { "sld_KeyClickColor", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setKeyClickColor (0.9f); } },
        { "sld_KeyClickRelease", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setKeyClickRelease (0.9f); } },
        { "sld_KeyClickBounce", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setKeyClickBounce (0.9f); } },
        { "sld_VibratoDepth", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setVibratoDepth (0.9f); } },
        { "sld_VibratoMix", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setVibratoMix (0.9f); } },
        { "sld_VibratoChorus", 0.2f, [] (SoundEngine& e) { e.getToneWheels().setVibratoChorus (1); } },
        { "sld_Leakage", 0.7f, [] (SoundEngine& e) { e.getToneWheels().setLeakage (0.7f); } },
        { "sld_Crosstalk", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setCrosstalk (0.9f); } },
        { "sld_CrosstalkShape", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setCrosstalkShape (0.9f); } },
        { "btn_ComplexWheels", 0.0f, [] (SoundEngine& e) { e.getToneWheels().setComplexWheels (false); } },
        { "btn_FoldbackOn16", 0.0f, [] (SoundEngine& e) { e.getToneWheels().setFoldback16 (false); } },
        { "cmb_Generator", normalised ("cmb_Generator", 7.0f), [] (SoundEngine& e) { e.getToneWheels().setGeneratorModel (7); } },
        { "cmb_GeneratorShape", normalised ("cmb_GeneratorShape", 4.0f), [] (SoundEngine& e) { e.getToneWheels().setGeneratorShape (4); } },
        { "cmb_ResistorWires", normalised ("cmb_ResistorWires", 2.0f), [] (SoundEngine& e) { e.getToneWheels().setResistorWires (2); } },
        { "cmb_PedalsToLower", normalised ("cmb_PedalsToLower", 1.0f), [] (SoundEngine& e) { e.getToneWheels().setPedalsToLower (1); } },
        { "sld_BassDecay", 0.6f, [] (SoundEngine& e) { e.getToneWheels().setBassDecay (0.6f); } },
        { "sld_PercLevel", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setPercussionLevel (0.9f); } },
        { "sld_PercSoftLevel", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setPercussionSoftLevel (0.9f); } },
        { "sld_PercNormLevel", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setPercussionNormLevel (0.9f); }, { softOff } },
        { "sld_PercDropOut", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setPercussionDropOut (0.9f); }, { softOff } },
        { "sld_PercFastDecay", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setPercussionFastDecay (0.9f); } },
        { "sld_PercSlowDecay", 0.9f, [] (SoundEngine& e) { e.getToneWheels().setPercussionSlowDecay (0.9f); }, { slowDecay } },
        { "btn_PercParadiseMod", 1.0f, [] (SoundEngine& e) { e.getToneWheels().setParadiseMod (true); } },
        { "btn_TabVibratoUpper", 0.0f, [] (SoundEngine& e) { e.getToneWheels().setVibratoUpper (false); } },
        { "btn_TabVibratoLower", 0.0f, [] (SoundEngine& e) { e.getToneWheels().setVibratoLower (false); } },
        { "btn_TabPercussion", 0.0f, [] (SoundEngine& e) { e.getToneWheels().setPercussion (false); } },
        { "btn_TabPercVolume", 0.0f, [] (SoundEngine& e) { e.getToneWheels().setPercussionVolume (false); } },
        { "btn_TabPercDecay", 0.0f, [] (SoundEngine& e) { e.getToneWheels().setPercussionDecay (false); } },
        { "btn_TabPercHarm", 0.0f, [] (SoundEngine& e) { e.getToneWheels().setPercussionHarmonic (false); } },
        { "sld_Swell", 0.4f, [] (SoundEngine& e) { e.getToneWheels().setSwell (0.4f); } },
        { "sld_db_pd_1", 0.3f, [] (SoundEngine& e) { e.getToneWheels().setPedalDrawbar16 (0.3f); } },
        { "sld_db_pd_2", 0.3f, [] (SoundEngine& e) { e.getToneWheels().setPedalDrawbar8 (0.3f); } },
        // Preamp, ring modulator and reverbs
        { "btn_TabVolume", 0.0f, [] (SoundEngine& e) { e.getPreamp().setVolume (0.4f); } },
        { "sld_PreampBass", 0.9f, [] (SoundEngine& e) { e.getPreamp().setBass (0.9f); } },
        { "sld_PreampTreble", 0.9f, [] (SoundEngine& e) { e.getPreamp().setTreble (0.9f); } },
        { "sld_RingModRate", 0.6f, [] (SoundEngine& e) { e.getRingModulator().setRate (3.9f * 0.6f + 0.1f); }, { ringOn } },
        { "sld_SpringReverbLevel", 0.8f, [] (SoundEngine& e) { e.getSpringReverb().setLevel (0.8f); } },
        { "sld_SpringReverbTimbre", 0.8f, [] (SoundEngine& e) { e.getSpringReverb().setTimbre (0.8f); } },
        { "sld_SpringReverbDecay", 0.8f, [] (SoundEngine& e) { e.getSpringReverb().setDecay (0.8f); } },
        { "sld_SpringReverbDamp", 0.8f, [] (SoundEngine& e) { e.getSpringReverb().setDamp (0.8f); } },
        { "sld_Reverb", 0.8f, [] (SoundEngine& e) { e.getDigitalReverb().setLevel (0.8f); } },
        { "sld_DigitalReverbDecay", 0.8f, [] (SoundEngine& e) { e.getDigitalReverb().setDecay (0.8f); } },
        { "sld_DigitalReverbDamp", 0.8f, [] (SoundEngine& e) { e.getDigitalReverb().setDamp (0.8f); } },
        { "sld_DigitalReverbDiffusion", 0.8f, [] (SoundEngine& e) { e.getDigitalReverb().setDiffusion (0.8f); } },
        { "sld_DigitalReverbPreDelay", 0.8f, [] (SoundEngine& e) { e.getDigitalReverb().setPreDelay (0.8f); } },
        { "sld_DigitalReverbRoomSize", 0.8f, [] (SoundEngine& e) { e.getDigitalReverb().setRoomSize (0.8f); } },
        { "sld_DigitalReverbHiShelf", 0.8f, [] (SoundEngine& e) { e.getDigitalReverb().setHighShelf (0.8f); } },
        { "sld_DigitalReverbLoShelf", 0.3f, [] (SoundEngine& e) { e.getDigitalReverb().setLowShelf (0.3f); } },
        // Rotary speaker
        { "sld_RotaryBalance", 0.8f, [] (SoundEngine& e) { e.getRotary().setBalance (0.8f); } },
        { "sld_RotaryAmbience", 0.8f, [] (SoundEngine& e) { e.getRotary().setAmbience (0.03f * 0.8f); } },
        { "sld_RotaryCabinet", 0.8f, [] (SoundEngine& e) { e.getRotary().setCabinet (0.15f * 0.8f); } },
        { "sld_RotaryMicAngle", 0.8f, [] (SoundEngine& e) { e.getRotary().setMicAngle (0.8f); } },
        { "sld_RotaryMicDistance", 0.8f, [] (SoundEngine& e) { e.getRotary().setMicDistance (0.8f); } },
        { "sld_RotaryHornEQ", 0.8f, [] (SoundEngine& e) { e.getRotary().setHornEq (0.8f); } },
        { "sld_RotaryMidReflect", 0.1f, [] (SoundEngine& e) { e.getRotary().setMidReflect (0.1f + 0.75f); } },
        { "sld_RotaryDoppler", 0.8f, [] (SoundEngine& e) { e.getRotary().setDoppler (0.4f * 0.8f + 0.382f); } },
        { "sld_RotaryDryLeak", 0.8f, [] (SoundEngine& e) { e.getRotary().setDryLeak (0.35f * 0.8f); } },
        { "sld_RotaryBassPort", 0.8f, [] (SoundEngine& e) { e.getRotary().setBassPort (0.8f + 0.25f); } },
        { "sld_RotaryTubeFeedback", 0.8f,
          [] (SoundEngine& e)
          {
              e.getRotary().setTubeFeedback (0.6f * 0.8f);
              e.getOverdrive().setFeedback (0.8f);
          } },
        { "sld_RotaryNoises", 0.8f,
          [] (SoundEngine& e)
          {
              e.getRotary().setMotorNoiseLevel (0.04f * 0.8f);
              e.getRotary().setSwitchSoundLevel (0.05f * 0.8f);
          },
          { { "sld_RotarySwitch", 1.0f } } },
        { "btn_RotaryMemphis", 1.0f, [] (SoundEngine& e) { e.getRotary().setMemphis (true); } },
    };

    // The untouched engine's sound, once per preparation.
    std::map<std::string, Heard> untouched;

    for (const auto& c : cases)
    {
        std::string key;
        for (const auto& [id, x] : c.extra)
            key += std::string (id) + "=" + std::to_string (x) + ";";

        auto prepared = [&c]
        {
            auto engine = makeEngine();
            prepareAudible (*engine, c.extra);
            settleQueue (*engine);
            return engine;
        };

        if (untouched.count (key) == 0)
        {
            auto engine = prepared();
            untouched[key] = play (*engine);
        }

        auto viaParameter = prepared();
        set (*viaParameter, c.id, c.x);
        auto viaUnit = prepared();
        c.direct (*viaUnit);

        const auto heard = play (*viaParameter);
        const auto expected = play (*viaUnit);
        EXPECT_EQ (heard.sound.left, expected.sound.left) << c.id;
        EXPECT_EQ (heard.sound.right, expected.sound.right) << c.id;
        EXPECT_EQ (heard.lowerBurstLength, expected.lowerBurstLength) << c.id;
        const auto& before = untouched[key];
        EXPECT_TRUE (heard.sound.left != before.sound.left || heard.lowerBurstLength != before.lowerBurstLength)
            << c.id << " changed nothing";
    }
}

//==============================================================================
// Choices

TEST (SoundEngineDispatchTest, EveryChoiceRoundTripsThroughItsNormalisedValueAndPlaysTheLowerStepBetweenTwo)
{
    // Plain truncation loses choices: model 13 comes back as 12.
    EXPECT_EQ (static_cast<int> (22.0f * normalised ("cmb_Generator", 13.0f)), 12);

    using Observe = std::function<int (SoundEngine&, int)>; // the choice the engine holds, given k
    struct Choice { const char* id; Observe observe; };

    auto reference = makeEngine();
    const Choice choices[] {
        { "cmb_UpperPreset", [] (SoundEngine& e, int) { return e.getUpperPreset(); } },
        { "cmb_LowerPreset", [] (SoundEngine& e, int) { return e.getLowerPreset(); } },
        { "cmb_Generator", [] (SoundEngine& e, int) { return e.getToneWheels().getModelIndex(); } },
        { "sld_VibratoChorus", [] (SoundEngine& e, int) { return e.getToneWheels().getScanner().getMode(); } },
        { "cmb_SplitNote", [] (SoundEngine& e, int) { return e.getSplitNote(); } },
        { "cmb_UpperOctave", [] (SoundEngine& e, int) { return e.getUpperTranspose() / 12; } },
        { "cmb_LowerOctave", [] (SoundEngine& e, int) { return e.getLowerTranspose() / 12; } },
        // The ratio's top value has no fifth table entry: it gives 12:1 like choice 3.
        { "cmb_LimiterRatio",
          [] (SoundEngine& e, int k)
          {
              const float ratio = e.getLimiter().ratio;
              for (int i = 0; i < 4; ++i)
                  if (ratio == limiterRatioTable[static_cast<std::size_t> (i)])
                      return i == 3 && k == 4 ? 4 : i;
              return -1;
          } },
        // Shapes and wire sets show in the wheels and contacts they build.
        { "cmb_GeneratorShape",
          [&reference] (SoundEngine& e, int k)
          {
              reference->getToneWheels().setGeneratorShape (k);
              for (int wheel : { 20, 60, 85 })
                  for (int i = 0; i < 8; ++i)
                      if (e.getToneWheels().getActiveWave (wheel)[i] != reference->getToneWheels().getActiveWave (wheel)[i])
                          return -1;
              return k;
          } },
        { "cmb_ResistorWires",
          [&reference] (SoundEngine& e, int k)
          {
              reference->getToneWheels().setResistorWires (k);
              for (int key = 0; key < ToneWheelGenerator::keyCount; ++key)
                  for (int d = 0; d < ToneWheelGenerator::drawbarCount; ++d)
                      if (e.getToneWheels().getContactGain (key, d) != reference->getToneWheels().getContactGain (key, d))
                          return -1;
              return k;
          } },
        // Pedals to lower: 0 the pedals alone, 1 the lower keys also play the
        // pedals, 2 the lowest 25 lower keys play only the pedals.
        { "cmb_PedalsToLower",
          [] (SoundEngine& e, int)
          {
              e.noteOn (lower, 36);
              const bool pedal = e.getToneWheels().isPedalDown (0);
              const bool lowerKey = e.getToneWheels().getLowerKeys().down[0];
              e.noteOff (lower, 36, 0);
              return pedal ? (lowerKey ? 1 : 2) : 0;
          } },
        // Amp models 1..3 select the older organ's output modes 1, 7 and 6.
        { "sld_AmpSelection",
          [] (SoundEngine& e, int)
          {
              settleQueue (e);
              if (! e.isAmpSelected())
                  return 0;
              switch (e.getOrganV1().getOutputStage().outputMode)
              {
                  case OrganEngineV1OutputStage::rotatingHorn: return 1;
                  case OrganEngineV1OutputStage::rotaryCabinet: return 2;
                  case OrganEngineV1OutputStage::staticCabinet: return 3;
                  default: return -1;
              }
          } },
    };

    for (const auto& choice : choices)
    {
        const auto& definition = parameterDefinitions[row (choice.id)];
        auto engine = makeEngine();
        // Walk down as well as up, so that no choice is left over from the one before.
        for (const int step : { 1, -1 })
        {
            const int first = static_cast<int> (step > 0 ? definition.minValue : definition.maxValue);
            const int last = static_cast<int> (step > 0 ? definition.maxValue : definition.minValue);
            for (int k = first; k != last + step; k += step)
            {
                set (*engine, choice.id, normalised (choice.id, static_cast<float> (k)));
                EXPECT_EQ (choice.observe (*engine, k), k) << choice.id;

                // Between k and the next step k plays; but any amp value
                // above the rotary speaker's is an amp.
                if (k == static_cast<int> (definition.maxValue))
                    continue;

                const bool amp = std::string (choice.id) == "sld_AmpSelection";
                const int played = amp && k == 0 ? 1 : k;
                set (*engine, choice.id, normalised (choice.id, static_cast<float> (k) + 0.6f));
                EXPECT_EQ (choice.observe (*engine, played), played) << choice.id << " between " << k << " and " << k + 1;
            }
        }
    }
}

//==============================================================================
// Presets and percussion

TEST (SoundEngineDispatchTest, UpperPresetsSelectSlotsAndPercussionFollowsTheBRegistration)
{
    auto engine = makeEngine();
    const auto& keys = engine->getToneWheels().getUpperKeys();
    auto& v1 = engine->getOrganV1();
    constexpr int oneFoot = 8;

    set (*engine, "sld_db_up_b9", 0.5f);
    set (*engine, "btn_TabPercussion", 1.0f);
    EXPECT_EQ (keys.raw[oneFoot], 0.0f); // the percussion holds the 1' drawbar back

    // Slot 0: silent and without percussion.
    set (*engine, "cmb_UpperPreset", 0.0f);
    EXPECT_EQ (engine->getUpperPreset(), 0);
    for (int d = 0; d < SoundEngine::drawbarCount; ++d)
        EXPECT_EQ (keys.raw[d], 0.0f);
    EXPECT_EQ (v1.getParameter (v1slot::percussionSwitch), 0.0f);

    // Slot 9 "327645222": its 1' sounds, since the percussion is off.
    set (*engine, "cmb_UpperPreset", normalised ("cmb_UpperPreset", 9.0f));
    EXPECT_FLOAT_EQ (keys.raw[oneFoot], 0.24f * 0.24f);
    EXPECT_FLOAT_EQ (keys.raw[2], 0.87f * 0.87f);

    // A tab change away from the B registration waits.
    set (*engine, "btn_TabPercussion", 0.0f);
    set (*engine, "btn_TabPercussion", 1.0f);
    EXPECT_FLOAT_EQ (keys.raw[oneFoot], 0.24f * 0.24f);

    // Back on B the percussion follows its tab again.
    set (*engine, "cmb_UpperPreset", 1.0f);
    EXPECT_EQ (engine->getUpperPreset(), 11);
    EXPECT_EQ (keys.raw[oneFoot], 0.0f);
    EXPECT_EQ (v1.getParameter (v1slot::percussionSwitch), 127 * controllerStep);

    set (*engine, "btn_TabPercussion", 0.0f);
    set (*engine, "cmb_UpperPreset", normalised ("cmb_UpperPreset", 4.0f));
    set (*engine, "cmb_UpperPreset", 1.0f);
    EXPECT_FLOAT_EQ (keys.raw[oneFoot], 0.25f); // stays off: 0.5^2

    // Any tab value above 0 is "on", and is restored as on.
    set (*engine, "btn_TabPercussion", 0.7f);
    EXPECT_EQ (keys.raw[oneFoot], 0.0f);
    set (*engine, "cmb_UpperPreset", normalised ("cmb_UpperPreset", 3.0f));
    set (*engine, "cmb_UpperPreset", 1.0f);
    EXPECT_EQ (keys.raw[oneFoot], 0.0f);
    EXPECT_EQ (engine->getLastSwitchValue (row ("btn_TabPercussion")), 1);
    EXPECT_EQ (engine->getLastSwitchValue (row ("sld_Volume")), 0);
}

TEST (SoundEngineDispatchTest, ARegistrationValuesWaitUntilTheirPresetIsSelected)
{
    auto engine = makeEngine();
    set (*engine, "btn_TabPercussion", 0.0f);
    const auto& upperKeys = engine->getToneWheels().getUpperKeys();
    const auto& lowerKeys = engine->getToneWheels().getLowerKeys();

    set (*engine, "sld_db_up_b3", 0.2f);
    set (*engine, "sld_db_up_a3", 0.9f); // upper preset is 11: stored only
    set (*engine, "sld_db_lo_a5", 0.6f);
    EXPECT_EQ (engine->drawbarPresets[0][SoundEngine::setAPreset][2], 0.9f);
    EXPECT_EQ (engine->getUpperDrawbar (2), 0.2f);
    EXPECT_FLOAT_EQ (upperKeys.raw[2], 0.2f * 0.2f);

    set (*engine, "cmb_UpperPreset", normalised ("cmb_UpperPreset", 10.0f));
    EXPECT_EQ (engine->getUpperDrawbar (2), 0.9f);
    EXPECT_FLOAT_EQ (upperKeys.raw[2], 0.9f * 0.9f);

    // While A sounds, A values sound at once and B values wait.
    set (*engine, "sld_db_up_a3", 0.5f);
    set (*engine, "sld_db_up_b3", 0.7f);
    EXPECT_FLOAT_EQ (upperKeys.raw[2], 0.25f);

    set (*engine, "cmb_LowerPreset", normalised ("cmb_LowerPreset", 10.0f));
    EXPECT_FLOAT_EQ (lowerKeys.raw[4], 0.36f);
    set (*engine, "cmb_LowerPreset", 1.0f);
    EXPECT_EQ (engine->getLowerDrawbar (4), 0.0f); // the lower B registration was never set
}

//==============================================================================
// Values from outside

TEST (SoundEngineDispatchTest, OutOfRangeAndNaNValuesAreHarmless)
{
    auto engine = makeEngine();
    set (*engine, "sld_DelayTime", 0.3f);
    set (*engine, "sld_Volume", 0.6f);
    const float volumeTarget = engine->getMasterEq().volumeTarget;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : { nan, -inf, -3.0f, 2.0f, 1.0e30f, inf })
        for (int r : { -1, numParameters, 100000, -100000 })
            engine->setParameter (r, x);

    set (*engine, "sld_DelayTime", nan);
    set (*engine, "sld_Volume", nan);
    EXPECT_EQ (engine->getStereoDelay().timeTarget, 0.3f);
    EXPECT_EQ (engine->getMasterEq().volumeTarget, volumeTarget);

    // Beyond the ends: as the nearest end.
    set (*engine, "sld_DelayLevel", 7.0f);
    EXPECT_EQ (engine->getStereoDelay().levelTarget, 1.0f);
    set (*engine, "cmb_Generator", 1.0e30f);
    EXPECT_EQ (engine->getToneWheels().getModelIndex(), 22);
    set (*engine, "cmb_UpperPreset", -4.0f);
    EXPECT_EQ (engine->getUpperPreset(), 0);
    set (*engine, "cmb_SplitNote", inf);
    EXPECT_EQ (engine->getSplitNote(), 84);

    // Every row with every odd value, then sound: nothing breaks.
    for (int r = 0; r < numParameters; ++r)
        for (float x : { nan, -inf, -0.5f, 1.5f, inf })
            engine->setParameter (r, x);
    engine->noteOn (upper, 60);
    engine->noteOn (pedals, 36);
    const auto out = render (*engine, 3 * engine->getChangeQueue().getWaitLength());
    for (std::size_t n = 0; n < out.left.size(); ++n)
    {
        ASSERT_TRUE (std::isfinite (out.dry[n])) << n;
        ASSERT_LE (std::fabs (out.left[n]), 1.0f) << n;
        ASSERT_LE (std::fabs (out.right[n]), 1.0f) << n;
    }
}

// The older organ hears the vibrato/chorus step the tone wheels play, so a
// controller's n / 127 gives both organs the same mode (its own ranges of
// the controller once gave it the mode above for 65 of the 128 values).
TEST (SoundEngineDispatchTest, BothOrgansPlayTheSameVibratoForEveryControllerValue)
{
    auto engine = makeEngine();

    for (int value = 0; value <= 127; ++value)
    {
        set (*engine, "sld_VibratoChorus", (float) value / 127.0f);
        EXPECT_EQ (engine->getOrganV1().getVibratoMode(), engine->getToneWheels().getScanner().getMode()) << "controller value " << value;
    }
}
