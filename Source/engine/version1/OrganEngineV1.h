#pragma once

#include "engine/EngineRandom.h"
#include "engine/version1/OrganEngineV1OutputStage.h"
#include "engine/version1/OrganEngineV1Random.h"
#include "engine/version1/OrganEngineV1Scanner.h"
#include "engine/version1/OrganEngineV1Tables.h"
#include "engine/version1/OrganEngineV1WheelTables.h"
#include "engine/dsp/ModulatedDelayLine.h"
#include "engine/dsp/NoiseSource.h"
#include "engine/dsp/OnePoleFilter.h"
#include "engine/dsp/Resonator.h"
#include "engine/dsp/TriangleLfo.h"
#include "engine/dsp/TwoPoleFilter.h"

#include <array>
#include <cstdint>

// The older, self-contained organ engine: two 61-key manuals and 25 pedals
// playing precomputed tonewheel loops through key contacts, with key click,
// percussion, scanner vibrato and chorus, flutter and swell, driven by
// three-byte MIDI messages and 72 numbered parameter slots, and followed by
// its own amplifier and cabinet stage.
//
// Threads: renderSample, processOutputStage, handleMidi, the key events,
// setParameter, setAmpModel and the split and transposition setters run on
// the engine's thread (the audio thread while blocks run), which the engine
// container feeds with what other threads post to it. setupToneWheels runs on
// the thread that changes the tuning; its tables reach the audio thread
// through OrganEngineV1TableHandOver.
class OrganEngineV1
{
public:
    static constexpr int upperChannel = 1;
    static constexpr int lowerChannel = 2;
    static constexpr int pedalChannel = 3;
    static constexpr int tuningSlot = v1slot::tuning;

    // State of one manual key's contacts.
    struct KeyVoice
    {
        int keyCounter = 0;                        // counts up through the attack, down through the release
        int attackWindow = 0;                      // samples over which the contacts close
        int velocity = 0;                          // stored only
        std::array<int, v1::drawbarCount> contactTime {};   // counter value at which each contact closes
        std::array<float, v1::drawbarCount> contactRamp {}; // 0..contactLength
        float keyClickAmount = 0.0f;               // drawn once, 0..1
    };

    // Builds every record and takes the wheel tables of its rate and pitch
    // (built here unless another organ of the process has them; not
    // real-time), then applies the slot defaults; the output stage starts on,
    // with the rotating horn. The organ plays from its first sample.
    OrganEngineV1 (float sampleRate, float tuning);

    OrganEngineV1 (const OrganEngineV1&) = delete;
    OrganEngineV1& operator= (const OrganEngineV1&) = delete;

    // One mono organ sample; audio thread.
    float renderSample();

    // New wheel tables for the sample rate and the pitch in slot 72, built
    // (or shared) on the calling thread; the audio thread switches to them at
    // its next sample and restarts every wheel at its first sample.
    void setupToneWheels();

    // All keys up, sustain off on every channel.
    void reset();

    // Key events after channel routing: channel 1 upper, 2 lower, 3 pedals.
    void noteOn (int note, int velocity, int channel);
    void noteOff (int note, int channel);
    void releaseSustained (int channel);

    void buildSwellCurve();

    // status, data 1, data 2.
    void handleMidi (const std::uint8_t message[3]);

    // slot 0..72; values are normalised 0..1 except slot 48 (milliseconds)
    // and slot 72 (reference pitch in Hz). Ignored before initialisation
    // and for slots outside 0..72.
    void setParameter (int slot, float value);
    float getParameter (int slot) const;

    // Written by the engine container.
    void setAttackWindowBase (int samples) { attackWindowBase = samples; }
    void setSplitOn (bool on) { splitOn = on; }
    void setSplitNote (int note) { splitNote = note; }
    void setUpperTranspose (int semitones) { upperTranspose = semitones; }
    void setLowerTranspose (int semitones) { lowerTranspose = semitones; }

    // One stereo sample through the amplifier and cabinet stage, in place.
    void processOutputStage (float& left, float& right) { outputStage.process (left, right); }

    // 0 rotating horn, 1 rotary cabinet, 2 static cabinet, 3 stage off.
    void setAmpModel (int model) { outputStage.setAmpModel (model); }

    void getRotorPositions (float& horn, float& bass) const { outputStage.getRotorPositions (horn, bass); }

    // a <= result < b, from the engine's generator (seeded once, at
    // construction). Audio thread after construction.
    float randomUniform (float a, float b) { return random.uniform (a, b); }

    // Starts the generator again from the given seed and draws the keys'
    // click amounts afresh, as construction does: two organs seeded alike
    // then play alike (tests compare engines so). Not while audio runs.
    void seedRandom (std::uint32_t seed);

    // Read-outs for the editor and for checks.
    float getSampleRate() const { return sampleRate; }
    int getUpperPreset() const { return upperPreset; }
    int getLowerPreset() const { return lowerPreset; }
    int getVibratoMode() const { return vibratoMode; }
    int getAttackWindowBase() const { return attackWindowBase; }
    int getKeysDownCount() const { return keysDownCount; }
    float getKeyCountGain() const { return keyCountGain; }
    bool isPercussionOn() const { return percussionOn != 0; }
    int getContactLength() const { return contactLength; }
    bool isKeyDown (int channel, int key) const;
    const KeyVoice& getKeyVoice (int channel, int key) const; // channel 1 or 2
    float getUpperDrawbar (int d) const { return drawbarUpper[static_cast<std::size_t> (d)]; }
    float getLowerDrawbar (int d) const { return drawbarLower[static_cast<std::size_t> (d)]; }
    const OrganEngineV1OutputStage& getOutputStage() const { return outputStage; }
    const OrganEngineV1WheelTables& getWheelTables() const { return *tables; } // the set the audio thread plays

private:
    struct ControllerMapping
    {
        int channel;    // 0: any channel
        int controller;
        int min;
        int max;
        int reverse;
    };

    // Sum of one manual's keys in one sample.
    struct ManualSums
    {
        float manual = 0.0f;
        float percussion = 0.0f;
    };

    void initialise();
    void drawKeyClickAmounts();
    void adoptPublishedTables();
    void advanceWheels();
    float click (float level);

    void renderManual (bool upper, ManualSums& sums);
    float renderKey (KeyVoice& key, bool down, int k, const std::array<float, v1::drawbarCount>& drawbars,
                     float loading, bool withPercussion, float& percussionBus);
    float pedalMixture (int k) const;

    void releaseKey (int channel, int k); // key up on that channel, one key fewer counted
    void countKeyUp();
    int transpose (int note, int channel) const;
    void selectUpperPreset (int preset);
    void selectLowerPreset (int preset);
    void updateDrawbarLevels();
    void updateUpperLoading();
    void updateLowerLoading();
    void updatePercussionLevel (float volumeSlot);
    void updateRotorSteps();
    void handleController (int channel, int controller, int value);

    const float sampleRate;
    bool initialised = false;

    std::array<float, v1::slotCount + 1> slotValue {};
    std::array<ControllerMapping, v1::slotCount> slotCcMap {};

    // Wheel tables: the set in use (audio thread) and its read positions.
    OrganEngineV1TableHandOver tableHandOver;
    const OrganEngineV1WheelTables* tables = nullptr;

    std::array<int, OrganEngineV1WheelTables::tableCount> wheelIndex {};
    std::array<float, OrganEngineV1WheelTables::tableCount> wheelSample {}; // each wheel's sample in this sample
    int backgroundIndex = 0;
    float backgroundSample = 0.0f;

    int framePeriod = 0;
    int frameCounter = 0;

    // Keys
    std::array<bool, v1::manualKeyCount> upperDown {};
    std::array<bool, v1::manualKeyCount> lowerDown {};
    std::array<bool, v1::pedalKeyCount> pedalDown {};
    std::array<std::array<bool, v1::manualKeyCount>, 3> releasePending {}; // per channel 1..3
    std::array<bool, 3> sustainOn {};
    std::array<KeyVoice, v1::manualKeyCount> upperKeys {};
    std::array<KeyVoice, v1::manualKeyCount> lowerKeys {};
    std::array<std::array<float, v1::drawbarCount>, v1::manualKeyCount> keyGain {};

    int contactLength = 1;           // N: samples for a contact to close fully
    int sustainStart = 2;            // 2N
    float invContactLength = 1.0f;
    int attackWindowBase = 0;

    // Registration
    std::array<float, v1::drawbarCount> drawbarUpper {};
    std::array<float, v1::drawbarCount> drawbarLower {};
    float pedalLevel16 = 0.0f;
    float pedalLevel8 = 0.0f;
    float pedalClickLevel = 0.0f;
    float loadingUpper = 0.0f;
    float loadingLower = 0.0f;
    float manualGainUpper = 1.0f;
    float manualGainLower = 1.0f;
    float clickLevel = 0.0f;
    int upperPreset = 11;
    int lowerPreset = 11;

    // Pedals
    std::array<float, v1::pedalKeyCount> pedalVoiceLevel {};
    float pedalAttackStep = 0.01f;
    float pedalReleaseStep = 0.005f;
    bool stringBassMode = false;
    float stringBassLevel = 0.0f;
    float stringBassStep = 0.0f;
    int lastPedalKey = 0;
    bool pedalOnClick = false;
    bool pedalOffClick = false;

    int keysDownCount = 0;
    float keyCountGain = 1.0f;

    // Percussion
    int percussionOn = 0;
    int percussionHarmonic = 0;     // 0: 4' bus, 1: 2 2/3' bus
    float percussionEnvelope = 1.0f;
    float percussionDecayStep = 0.0f;
    float percussionRechargeStep = 0.0f;
    float percussionLevel = 0.0f;
    float upperPercussionGain = 1.0f;
    int anyUpperKeyDown = 0;

    // Scanner, flutter, swell
    int vibratoMode = 0;
    float vibratoUpperTarget = 0.0f;
    float vibratoLowerTarget = 0.0f;
    float swellTarget = 1.0f;
    std::array<float, 128> v1SwellCurve {};
    float flutterRate = 0.0f;

    // Split and transposition (container)
    bool splitOn = false;
    int splitNote = 60;
    int upperTranspose = 0;
    int lowerTranspose = 0;

    OrganEngineV1Random random;
    EngineRandom noiseRandom;

    TwoPoleFilter clickFilter;
    NoiseSource clickNoise;
    TwoPoleFilter organSumFilter;
    TwoPoleFilter percussionFilter;
    OnePoleFilter vibratoUpperSmoother;
    OnePoleFilter vibratoLowerSmoother;
    OnePoleFilter swellSmoother;
    Resonator swellToneFilter;
    OrganEngineV1Scanner scanner;
    ModulatedDelayLine flutterLine;
    TriangleLfo flutterLfo;

    OrganEngineV1OutputStage outputStage;
};
