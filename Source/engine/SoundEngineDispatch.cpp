// SoundEngine::setParameter: every parameter row reaches its unit here, with
// a fixed formula per row. The row's action is resolved from its id once, at
// construction; a call only indexes the table and switches on the action.

#include "engine/SoundEngine.h"
#include "engine/ChoiceValue.h"
#include "engine/RotarySwitchValue.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
    using Action = SoundEngine::RowAction;

    // Version-1 controllers (channel 1) that mirror the tone generator.
    namespace cc
    {
        constexpr int rotarySpeed = 1;
        constexpr int swell = 11;
        constexpr int vibratoLower = 30;
        constexpr int vibratoUpper = 31;
        constexpr int pedal16 = 33;
        constexpr int pedal8 = 35;
        constexpr int percussion = 66;
        constexpr int percussionVolume = 70;
        constexpr int percussionDecay = 71;
        constexpr int percussionHarmonic = 72;
        constexpr int vibratoType = 73;
        constexpr int keyClick = 75;
    }

    struct ExactId
    {
        const char* id;
        Action action;
    };

    // Ids that name their action exactly. They are matched before the drawbar
    // prefix rule, so the pedal drawbars (which share the "sld_db" prefix)
    // keep their own actions.
    constexpr ExactId exactIds[] {
        { "cmb_UpperPreset", Action::upperPreset },
        { "cmb_LowerPreset", Action::lowerPreset },
        { "sld_db_pd_1", Action::pedalDrawbar16 },
        { "sld_db_pd_2", Action::pedalDrawbar8 },

        { "btn_TabVolume", Action::tabVolume },
        { "btn_TabVibratoUpper", Action::tabVibratoUpper },
        { "btn_TabVibratoLower", Action::tabVibratoLower },
        { "sld_VibratoChorus", Action::vibratoChorus },
        { "btn_TabPercussion", Action::tabPercussion },
        { "btn_TabPercVolume", Action::tabPercVolume },
        { "btn_TabPercDecay", Action::tabPercDecay },
        { "btn_TabPercHarm", Action::tabPercHarm },
        { "sld_Swell", Action::swell },
        { "sld_RotarySwitch", Action::rotarySwitch },
        { "btn_Split", Action::split },
        { "cmb_SplitNote", Action::splitNote },
        { "cmb_UpperOctave", Action::upperOctave },
        { "cmb_LowerOctave", Action::lowerOctave },

        { "sld_KeyClick", Action::keyClick },
        { "sld_KeyClickLength", Action::keyClickLength },
        { "sld_KeyClickColor", Action::keyClickColor },
        { "sld_KeyClickRelease", Action::keyClickRelease },
        { "sld_KeyClickBounce", Action::keyClickBounce },
        { "sld_VibratoDepth", Action::vibratoDepth },
        { "sld_VibratoMix", Action::vibratoMix },
        { "cmb_Generator", Action::generator },
        { "cmb_GeneratorShape", Action::generatorShape },
        { "cmb_ResistorWires", Action::resistorWires },
        { "sld_Leakage", Action::leakage },
        { "sld_Crosstalk", Action::crosstalk },
        { "sld_CrosstalkShape", Action::crosstalkShape },
        { "btn_ComplexWheels", Action::complexWheels },
        { "btn_FoldbackOn16", Action::foldback16 },
        { "cmb_PedalsToLower", Action::pedalsToLower },
        { "sld_BassDecay", Action::bassDecay },
        { "sld_PercLevel", Action::percLevel },
        { "sld_PercDropOut", Action::percDropOut },
        { "sld_PercSoftLevel", Action::percSoftLevel },
        { "sld_PercNormLevel", Action::percNormLevel },
        { "sld_PercFastDecay", Action::percFastDecay },
        { "sld_PercSlowDecay", Action::percSlowDecay },
        { "btn_PercParadiseMod", Action::percParadiseMod },

        { "sld_PreampBass", Action::preampBass },
        { "sld_PreampTreble", Action::preampTreble },
        { "btn_RingModOnOff", Action::ringModOnOff },
        { "sld_RingModRate", Action::ringModRate },
        { "sld_RingModDepth", Action::ringModDepth },
        { "sld_Drive", Action::drive },
        { "sld_DelayLevel", Action::delayLevel },
        { "sld_DelayTime", Action::delayTime },
        { "sld_DelayFeedback", Action::delayFeedback },
        { "sld_DelayStereo", Action::delayStereo },
        { "sld_SpringReverbLevel", Action::springLevel },
        { "sld_SpringReverbTimbre", Action::springTimbre },
        { "sld_SpringReverbDecay", Action::springDecay },
        { "sld_SpringReverbDamp", Action::springDamp },
        { "sld_Reverb", Action::reverbLevel },
        { "sld_DigitalReverbDecay", Action::reverbDecay },
        { "sld_DigitalReverbDamp", Action::reverbDamp },
        { "sld_DigitalReverbDiffusion", Action::reverbDiffusion },
        { "sld_DigitalReverbPreDelay", Action::reverbPreDelay },
        { "sld_DigitalReverbRoomSize", Action::reverbRoomSize },
        { "sld_DigitalReverbHiShelf", Action::reverbHiShelf },
        { "sld_DigitalReverbLoShelf", Action::reverbLoShelf },
        { "btn_LimiterOnOff", Action::limiterOnOff },
        { "sld_LimiterInput", Action::limiterInput },
        { "sld_LimiterOutput", Action::limiterOutput },
        { "sld_LimiterAttack", Action::limiterAttack },
        { "sld_LimiterRelease", Action::limiterRelease },
        { "cmb_LimiterRatio", Action::limiterRatio },
        { "sld_Volume", Action::masterVolume },
        { "sld_Bass", Action::masterBass },
        { "sld_Mid", Action::masterMid },
        { "sld_Treble", Action::masterTreble },
        { "sld_MidFreq", Action::masterMidFreq },
        { "btn_OrganVersion1", Action::organVersion1 },
        { "sld_AmpSelection", Action::ampSelection },

        { "btn_RotaryOnOff", Action::rotaryOnOff },
        { "sld_RotaryHornSlow", Action::rotaryHornSlow },
        { "sld_RotaryHornFast", Action::rotaryHornFast },
        { "sld_RotaryBassSlow", Action::rotaryBassSlow },
        { "sld_RotaryBassFast", Action::rotaryBassFast },
        { "sld_RotaryHornUp", Action::rotaryHornUp },
        { "sld_RotaryHornDn", Action::rotaryHornDown },
        { "sld_RotaryBassUp", Action::rotaryBassUp },
        { "sld_RotaryBassDn", Action::rotaryBassDown },
        { "sld_RotaryBalance", Action::rotaryBalance },
        { "sld_RotaryAmbience", Action::rotaryAmbience },
        { "sld_RotaryCabinet", Action::rotaryCabinet },
        { "sld_RotaryMicAngle", Action::rotaryMicAngle },
        { "sld_RotaryMicDistance", Action::rotaryMicDistance },
        { "sld_RotaryHornEQ", Action::rotaryHornEq },
        { "sld_RotaryMidReflect", Action::rotaryMidReflect },
        { "sld_RotaryDoppler", Action::rotaryDoppler },
        { "sld_RotaryDryLeak", Action::rotaryDryLeak },
        { "sld_RotaryBassPort", Action::rotaryBassPort },
        { "sld_RotaryTubeFeedback", Action::rotaryTubeFeedback },
        { "sld_RotaryStopPosition", Action::rotaryStopPosition },
        { "sld_RotaryNoises", Action::rotaryNoises },
        { "btn_RotaryMemphis", Action::rotaryMemphis },
        { "btn_RotaryFrontStop", Action::rotaryFrontStop },
    };

    bool startsWith (const char* text, const char* prefix)
    {
        return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
    }

    // The single digit 1..9 that ends `id` at `position`, or 0.
    int trailingDigit (const char* id, std::size_t position)
    {
        if (std::strlen (id) != position + 1)
            return 0;
        const char c = id[position];
        return c >= '1' && c <= '9' ? c - '0' : 0;
    }

    // Rotary ramp time in seconds, in double precision: x^3 x 4.5 + 0.5.
    double rotaryRampSeconds (float x)
    {
        const double d = x;
        return d * d * d * 4.5 + 0.5;
    }

    // Rotor speeds: (0.2 x + 0.9) times the nominal speed in Hz.
    float rotorSpeed (float x, float nominalHz)
    {
        return (0.2f * x + 0.9f) * nominalHz;
    }
}

SoundEngine::RowAction SoundEngine::resolveRowAction (const char* id, int& drawbar)
{
    drawbar = 0;

    for (const auto& exact : exactIds)
        if (std::strcmp (id, exact.id) == 0)
            return exact.action;

    // "sld_db_up_a1" .. "sld_db_lo_b9": the registration, then the drawbar number.
    constexpr std::size_t drawbarNumberPosition = 11;
    if (startsWith (id, "sld_db"))
    {
        const int number = trailingDigit (id, drawbarNumberPosition);
        if (number == 0)
            return Action::none;
        drawbar = number - 1;

        if (std::strstr (id, "up_a") != nullptr) return Action::upperDrawbarA;
        if (std::strstr (id, "up_b") != nullptr) return Action::upperDrawbarB;
        if (std::strstr (id, "lo_a") != nullptr) return Action::lowerDrawbarA;
        if (std::strstr (id, "lo_b") != nullptr) return Action::lowerDrawbarB;
        return Action::none;
    }

    // "sld_Trim1" .. "sld_Trim9".
    constexpr std::size_t trimNumberPosition = 8;
    if (startsWith (id, "sld_Trim"))
    {
        const int number = trailingDigit (id, trimNumberPosition);
        if (number == 0)
            return Action::none;
        drawbar = number - 1;
        return Action::drawbarTrim;
    }

    return Action::none;
}

void SoundEngine::setParameter (int row, float x)
{
    applyPostedChanges();
    applyParameter (row, x);
}

// The engine's thread.
void SoundEngine::applyParameter (int row, float x)
{
    if (row < 0 || row >= parameterRowCount || std::isnan (x))
        return;

    const auto& entry = rowDispatch[static_cast<std::size_t> (row)];

    // Every row acts as the host reads it back and as it is stored (a
    // switch on for any x > 0, a choice on the step at or below x, any other
    // row at x within 0..1); the state a switch switched to is kept, so that restoring it later
    // gives the state it had.
    if (entry.isSwitch)
        x = switchValue (x);
    else if (entry.choice.count > 0.0f)
        x = choiceValue (x, entry.choice);
    else
        x = continuousValue (x);

    lastSwitchValues[static_cast<std::size_t> (row)] = static_cast<int> (x);

    // A switch or a choice acts only when what it plays changes: a host's
    // lane held between two steps sends its value before every block, and
    // acting again would re-strike the percussion, restart an envelope or
    // start a fade each time.
    if (entry.isSwitch || entry.choice.count > 0.0f)
    {
        auto& played = playedSteps[static_cast<std::size_t> (row)];

        if (played == x)
            return;

        played = x;
    }

    dispatch (entry, x);
}

void SoundEngine::storeRegistrationValue (int row, float x)
{
    if (row < 0 || row >= parameterRowCount || std::isnan (x))
        return;

    x = std::clamp (x, 0.0f, 1.0f);
    const auto& entry = rowDispatch[static_cast<std::size_t> (row)];

    const bool upper = entry.action == Action::upperDrawbarA || entry.action == Action::upperDrawbarB;
    const bool lower = entry.action == Action::lowerDrawbarA || entry.action == Action::lowerDrawbarB;

    if (! upper && ! lower)
        return;

    const bool setA = entry.action == Action::upperDrawbarA || entry.action == Action::lowerDrawbarA;
    drawbarPresets[upper ? 0 : 1][setA ? setAPreset : setBPreset][entry.drawbar] = x;
}

int SoundEngine::choiceIndex (const RowDispatch& row, float x) const
{
    return row.lowestChoice + choiceStep (x, row.choice);
}

void SoundEngine::dispatch (const RowDispatch& row, float x)
{
    const bool on = x > 0.0f;
    const int xController = static_cast<int> (x * 127.0f);
    const int drawbar = row.drawbar;

    switch (row.action)
    {
        case Action::none:
            break;

        //======================================================================
        // Drawbars and presets
        case Action::upperPreset: selectUpperPreset (choiceIndex (row, x)); break;
        case Action::lowerPreset: selectLowerPreset (choiceIndex (row, x)); break;

        // A stored A or B value that is not sounding waits until its preset is selected.
        case Action::upperDrawbarA:
            drawbarPresets[0][setAPreset][drawbar] = x;
            if (upperPreset.load (std::memory_order_relaxed) == setAPreset)
                setUpperDrawbar (drawbar, x);
            break;
        case Action::upperDrawbarB:
            drawbarPresets[0][setBPreset][drawbar] = x;
            if (upperPreset.load (std::memory_order_relaxed) == setBPreset)
                setUpperDrawbar (drawbar, x);
            break;
        case Action::lowerDrawbarA:
            drawbarPresets[1][setAPreset][drawbar] = x;
            if (lowerPreset.load (std::memory_order_relaxed) == setAPreset)
                setLowerDrawbar (drawbar, x);
            break;
        case Action::lowerDrawbarB:
            drawbarPresets[1][setBPreset][drawbar] = x;
            if (lowerPreset.load (std::memory_order_relaxed) == setBPreset)
                setLowerDrawbar (drawbar, x);
            break;

        case Action::pedalDrawbar16:
            toneWheels->setPedalDrawbar16 (x);
            sendV1Controller (cc::pedal16, xController);
            break;
        case Action::pedalDrawbar8:
            toneWheels->setPedalDrawbar8 (x);
            sendV1Controller (cc::pedal8, xController);
            break;
        case Action::drawbarTrim:
            setDrawbarTrim (drawbar, x);
            break;

        //======================================================================
        // Tabs, swell, split and keyboard
        case Action::tabVolume:
        {
            constexpr float tabOnVolume = 1.0f;
            constexpr float tabOffVolume = 0.4f;
            preamp->setVolume (on ? tabOnVolume : tabOffVolume);
            break;
        }
        case Action::tabVibratoUpper:
            toneWheels->setVibratoUpper (on);
            sendV1Switch (cc::vibratoUpper, on);
            break;
        case Action::tabVibratoLower:
            toneWheels->setVibratoLower (on);
            sendV1Switch (cc::vibratoLower, on);
            break;
        case Action::vibratoChorus:
            toneWheels->setVibratoChorus (choiceIndex (row, x));
            sendV1Controller (cc::vibratoType, xController);
            break;
        case Action::tabPercussion:
            // The percussion belongs to the B registration of the upper manual.
            if (upperPreset.load (std::memory_order_relaxed) == setBPreset)
            {
                toneWheels->setPercussion (on);
                sendV1Switch (cc::percussion, on);
            }
            break;
        case Action::tabPercVolume:
            toneWheels->setPercussionVolume (on);
            sendV1Switch (cc::percussionVolume, on);
            break;
        case Action::tabPercDecay:
            toneWheels->setPercussionDecay (on);
            sendV1Switch (cc::percussionDecay, on);
            break;
        case Action::tabPercHarm:
            toneWheels->setPercussionHarmonic (on);
            sendV1Switch (cc::percussionHarmonic, on);
            break;
        case Action::swell:
        {
            const float level = applySwellCurve (x);
            toneWheels->setSwell (level);
            sendV1Controller (cc::swell, controllerValue (level));
            break;
        }
        case Action::rotarySwitch:
        {
            const auto speed = rotarySwitchSpeed (x);
            rotary->setSpeed (speed == RotarySwitchSpeed::slow   ? RotarySpeaker::speedSlow
                              : speed == RotarySwitchSpeed::fast ? RotarySpeaker::speedFast
                                                                 : RotarySpeaker::speedStop);
            // The older organ's cabinets split the controller's 0..127 at
            // their own steps (stop from 32, fast from 97): they get the
            // position of the speed that plays, so they turn at it too.
            sendV1Controller (cc::rotarySpeed, controllerValue (rotarySwitchPosition (speed)));
            break;
        }
        // A change of the keyboard's routing releases every key; the same
        // value sent again (every prepare and program sends them all) leaves
        // the keys alone.
        case Action::split:
            if (splitOn.load (std::memory_order_relaxed) != on)
                releaseAllKeys();
            splitOn.store (on, std::memory_order_relaxed);
            organV1->setSplitOn (on);
            break;
        case Action::splitNote:
        {
            const int note = choiceIndex (row, x);
            if (splitNote.load (std::memory_order_relaxed) != note)
                releaseAllKeys();
            splitNote.store (note, std::memory_order_relaxed);
            organV1->setSplitNote (note);
            break;
        }
        case Action::upperOctave:
        {
            const int semitones = 12 * choiceIndex (row, x);
            if (upperTranspose.load (std::memory_order_relaxed) != semitones)
                releaseAllKeys();
            upperTranspose.store (semitones, std::memory_order_relaxed);
            organV1->setUpperTranspose (semitones);
            break;
        }
        case Action::lowerOctave:
        {
            const int semitones = 12 * choiceIndex (row, x);
            if (lowerTranspose.load (std::memory_order_relaxed) != semitones)
                releaseAllKeys();
            lowerTranspose.store (semitones, std::memory_order_relaxed);
            organV1->setLowerTranspose (semitones);
            break;
        }

        //======================================================================
        // Tone generator
        case Action::keyClick:
            toneWheels->setKeyClick (x);
            sendV1Controller (cc::keyClick, xController);
            break;
        case Action::keyClickLength: toneWheels->setKeyClickLength (x); break;
        case Action::keyClickColor: toneWheels->setKeyClickColor (x); break;
        case Action::keyClickRelease: toneWheels->setKeyClickRelease (x); break;
        case Action::keyClickBounce: toneWheels->setKeyClickBounce (x); break;
        case Action::vibratoDepth: toneWheels->setVibratoDepth (x); break;
        case Action::vibratoMix: toneWheels->setVibratoMix (x); break;
        case Action::generator:
        {
            const int model = choiceIndex (row, x);
            if (model >= 0 && model < toneWheels->getModelCount())
                toneWheels->setGeneratorModel (model);
            break;
        }
        case Action::generatorShape: toneWheels->setGeneratorShape (choiceIndex (row, x)); break;
        case Action::resistorWires: toneWheels->setResistorWires (choiceIndex (row, x)); break;
        case Action::leakage: toneWheels->setLeakage (x); break;
        case Action::crosstalk: toneWheels->setCrosstalk (x); break;
        case Action::crosstalkShape: toneWheels->setCrosstalkShape (x); break;
        case Action::complexWheels: toneWheels->setComplexWheels (on); break;
        case Action::foldback16: toneWheels->setFoldback16 (on); break;
        case Action::pedalsToLower: toneWheels->setPedalsToLower (choiceIndex (row, x)); break;
        case Action::bassDecay:
            toneWheels->setBassDecay (x);
            organV1->setParameter (v1slot::stringBassDecay, x);
            break;
        case Action::percLevel: toneWheels->setPercussionLevel (x); break;
        case Action::percDropOut: toneWheels->setPercussionDropOut (x); break;
        case Action::percSoftLevel: toneWheels->setPercussionSoftLevel (x); break;
        case Action::percNormLevel: toneWheels->setPercussionNormLevel (x); break;
        case Action::percFastDecay: toneWheels->setPercussionFastDecay (x); break;
        case Action::percSlowDecay: toneWheels->setPercussionSlowDecay (x); break;
        case Action::percParadiseMod: toneWheels->setParadiseMod (on); break;

        //======================================================================
        // Preamp, effects and master section
        case Action::preampBass: preamp->setBass (x); break;
        case Action::preampTreble: preamp->setTreble (x); break;
        case Action::ringModOnOff: requestSwitch ({ DeferredSwitch::ringModOnOff, x, 0 }); break;
        case Action::ringModRate: ringModulator->setRate (3.9f * x + 0.1f); break;
        case Action::ringModDepth: ringModulator->setDepth (2.0f * x); break;
        case Action::drive: overdrive->setDrive (x); break;
        case Action::delayLevel: stereoDelay->levelTarget = x * x; break;
        case Action::delayTime: stereoDelay->timeTarget = x; break;
        case Action::delayFeedback: stereoDelay->feedback = x; break;
        case Action::delayStereo:
        {
            constexpr float narrowestWidth = 0.001f;
            stereoDelay->width = x <= 0.0f ? narrowestWidth : x;
            break;
        }
        case Action::springLevel: springReverb->setLevel (x); break;
        case Action::springTimbre: springReverb->setTimbre (x); break;
        case Action::springDecay: springReverb->setDecay (x); break;
        case Action::springDamp: springReverb->setDamp (x); break;
        case Action::reverbLevel: digitalReverb->setLevel (x); break;
        case Action::reverbDecay: digitalReverb->setDecay (x); break;
        case Action::reverbDamp: digitalReverb->setDamp (x); break;
        case Action::reverbDiffusion: digitalReverb->setDiffusion (x); break;
        case Action::reverbPreDelay: digitalReverb->setPreDelay (x); break;
        case Action::reverbRoomSize: digitalReverb->setRoomSize (x); break;
        case Action::reverbHiShelf: digitalReverb->setHighShelf (x); break;
        case Action::reverbLoShelf: digitalReverb->setLowShelf (x); break;
        case Action::limiterOnOff: requestSwitch ({ DeferredSwitch::limiterOnOff, x, 0 }); break;
        case Action::limiterInput: limiter->setInputGain (x); break;          // gain 2 x
        case Action::limiterOutput: limiter->setOutputGain (2.0f * x); break; // gain 4 x
        case Action::limiterAttack: limiter->setAttack (1.0f + 249.0f * x); break;
        case Action::limiterRelease: limiter->setRelease (5.0f + 995.0f * x); break;
        case Action::limiterRatio: limiter->setRatioChoice (choiceIndex (row, x)); break; // the top value (4) gives 12:1
        case Action::masterVolume: masterEq->setVolume (x); break;
        case Action::masterBass: masterEq->setBass (x); break;
        case Action::masterMid: masterEq->setMid (x); break;
        case Action::masterTreble: masterEq->setTreble (x); break;
        case Action::masterMidFreq:
            masterEq->setMidFrequency (x);
            midFrequencyShown.store (masterEq->midFrequency, std::memory_order_relaxed);
            break;
        case Action::organVersion1:
            requestSwitch ({ DeferredSwitch::organVersion1, x, 0 });
            break;
        case Action::ampSelection: requestSwitch ({ DeferredSwitch::ampSelection, x, choiceIndex (row, x) }); break;

        //======================================================================
        // Rotary speaker
        case Action::rotaryOnOff: requestSwitch ({ DeferredSwitch::rotaryOnOff, x, 0 }); break;
        case Action::rotaryHornSlow: rotary->setHornSlow (rotorSpeed (x, 0.77f)); break;
        case Action::rotaryHornFast: rotary->setHornFast (rotorSpeed (x, 6.9f)); break;
        case Action::rotaryBassSlow: rotary->setBassSlow (rotorSpeed (x, 0.72f)); break;
        case Action::rotaryBassFast: rotary->setBassFast (rotorSpeed (x, 6.4f)); break;
        case Action::rotaryHornUp: rotary->setHornRampUp (static_cast<float> (rotaryRampSeconds (x))); break;
        case Action::rotaryHornDown: rotary->setHornRampDown (static_cast<float> (rotaryRampSeconds (x) * 0.8)); break;
        case Action::rotaryBassUp: rotary->setBassRampUp (static_cast<float> (rotaryRampSeconds (x) * 5.0)); break;
        case Action::rotaryBassDown: rotary->setBassRampDown (static_cast<float> (rotaryRampSeconds (x) * 3.5)); break;
        case Action::rotaryBalance:
            rotary->setBalance (x);
            organV1->setParameter (v1slot::micBalance, x);
            break;
        case Action::rotaryAmbience:
            rotary->setAmbience (0.03f * x);
            organV1->setParameter (v1slot::ambience, x);
            break;
        case Action::rotaryCabinet: rotary->setCabinet (0.15f * x); break;
        case Action::rotaryMicAngle:
            rotary->setMicAngle (x);
            organV1->setParameter (v1slot::micSpread, x);
            break;
        case Action::rotaryMicDistance:
            rotary->setMicDistance (x);
            organV1->setParameter (v1slot::micDistance, x);
            break;
        case Action::rotaryHornEq: rotary->setHornEq (x); break;
        case Action::rotaryMidReflect: rotary->setMidReflect (x + 0.75f); break;
        case Action::rotaryDoppler: rotary->setDoppler (0.4f * x + 0.382f); break;
        case Action::rotaryDryLeak: rotary->setDryLeak (0.35f * x); break;
        case Action::rotaryBassPort: rotary->setBassPort (x + 0.25f); break;
        case Action::rotaryTubeFeedback:
            rotary->setTubeFeedback (0.6f * x);
            overdrive->setFeedback (x); // stores 0.5 x
            break;
        case Action::rotaryStopPosition: rotary->setStopPosition (x); break;
        case Action::rotaryNoises:
            rotary->setMotorNoiseLevel (0.04f * x);
            rotary->setSwitchSoundLevel (0.05f * x);
            break;
        case Action::rotaryMemphis: rotary->setMemphis (on); break;
        case Action::rotaryFrontStop: rotary->setFrontStop (on); break;
    }
}

void SoundEngine::selectUpperPreset (int n)
{
    n = std::clamp (n, 0, setBPreset);
    upperPreset.store (n, std::memory_order_relaxed);

    if (n < setBPreset)
    {
        toneWheels->setPercussion (false);
        organV1->setParameter (v1slot::percussionSwitch, 0.0f);
    }
    else
    {
        // Back on the B registration the percussion follows its tab again.
        if (percussionTabRow >= 0)
            dispatch (rowDispatch[static_cast<std::size_t> (percussionTabRow)],
                      static_cast<float> (lastSwitchValues[static_cast<std::size_t> (percussionTabRow)]));
        organV1->setParameter (v1slot::percussionSwitch, organV1->getParameter (v1slot::percussionSwitch));
    }

    for (int d = 0; d < drawbarCount; ++d)
        setUpperDrawbar (d, drawbarPresets[0][n][d]);
}

void SoundEngine::selectLowerPreset (int n)
{
    n = std::clamp (n, 0, setBPreset);
    lowerPreset.store (n, std::memory_order_relaxed);

    for (int d = 0; d < drawbarCount; ++d)
        setLowerDrawbar (d, drawbarPresets[1][n][d]);
}
