#pragma once

#include "engine/ChoiceValue.h"
#include "engine/DeferredChangeQueue.h"
#include "engine/effects/DigitalReverb.h"
#include "engine/EngineRandom.h"
#include "engine/effects/Limiter.h"
#include "engine/effects/MasterEq.h"
#include "engine/version1/OrganEngineV1.h"
#include "engine/effects/Overdrive.h"
#include "engine/ParameterRows.h"
#include "engine/effects/PreampFilter.h"
#include "engine/ParameterInbox.h"
#include "engine/effects/RingModulator.h"
#include "engine/effects/RotarySpeaker.h"
#include "engine/SoundEngineTables.h"
#include "engine/effects/SpringReverb.h"
#include "engine/effects/StereoDelay.h"
#include "engine/tonewheel/ToneWheelGenerator.h"

#include <array>
#include <bitset>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The whole sound of the instrument in one object: the tone-wheel organ (or
// the older version-1 organ), every effect unit and the click-free change
// queue, rendering one stereo sample per call at the engine rate.
//
// Threads: the engine and its units are touched by one thread only, the
// engine's own: the audio thread while blocks run; whoever owns the engine
// while none do (construction, prepare, the offline render, tests driving it
// directly). Everything else reaches it through hand-overs that neither
// allocate, lock nor wait on the engine's side:
// - postParameter (any thread) puts a value into the ParameterInbox; the
//   engine's thread applies what waits at the start of every rendered run
//   and before every key event, in the order the rows were posted (a row
//   posted again before that keeps its last value only). setParameter is
//   the engine's thread's own way: it applies the value at once, after
//   everything posted before it.
// - postAllNotesOff (any thread) releases every key at the same points.
// - setTuning (owner's thread) builds or shares the waves of the new pitch
//   there; the engine's thread adopts them at the same points.
// - setSwellCurve (owner's thread) is one atomic word.
// - The drawbar preset slots are relaxed atomic floats: slots 1..9 written
//   by the owner, A and B (10, 11) by whoever posts their parameters, all
//   read by both threads and by the editor.
// - The editor reads the rotor positions, the limiter's gain reduction, the
//   mid frequency, the sounding presets and transpositions as atomics.
// The five switches that would click (organ version, amp selection, ring
// modulator, rotary and limiter on/off) are applied by the engine's thread
// too, but only at the silent point of the change queue's fade.
// Nothing called on the engine's thread while it renders allocates, locks,
// logs or calls the system.
class SoundEngine
{
public:
    static constexpr int upperManual = 1;
    static constexpr int lowerManual = 2;
    static constexpr int pedalManual = 3;
    static constexpr int drawbarCount = 9;
    static constexpr int presetSlotCount = 12;
    static constexpr int setAPreset = 10;
    static constexpr int setBPreset = 11;

    // Builds every unit for the engine rate, both organs tuned to the
    // reference pitch (setTuning with the same pitch then rebuilds nothing of
    // the version-1 organ). Owner's thread; the wheel tables of both organs
    // are shared with the other engines of the process at that rate and pitch.
    explicit SoundEngine (float sampleRate, float referencePitch = 440.0f);
    ~SoundEngine();

    SoundEngine (const SoundEngine&) = delete;
    SoundEngine& operator= (const SoundEngine&) = delete;

    // One stereo sample in place: on entry the external input of this sample,
    // on return the soft-clipped output.
    void processSample (float& left, float& right);

    // The same as `count` calls of processSample, sample for sample: left and
    // right (two separate buffers) hold the external input on entry and the
    // output on return; dry, when not null, receives each sample's dry organ
    // sample. Faster, because each stage runs over a run of samples before
    // the next stage starts, so the CPU can overlap consecutive samples.
    void processBlock (float* left, float* right, float* dry, int count);

    // The last organ sample before any effect (not clipped).
    float getDryOrganSample() const { return dryOrganSample; }

    // row: parameter row 0..146; x: normalised value. Values from outside are
    // made harmless: a row outside the table or a NaN value is ignored, x is
    // held to 0..1, and every index derived from it stays inside its table.
    //
    // Any thread: the value takes effect on the engine's thread before its
    // next sample or key event (or at applyPostedChanges).
    void postParameter (int row, float x);

    // The engine's thread: the value takes effect now, after everything
    // posted before.
    void setParameter (int row, float x);

    // The engine's thread: everything posted so far takes effect now. The
    // rendering and the key operations do this themselves; an owner calls it
    // where nothing renders (prepare).
    void applyPostedChanges();

    // manual 1 upper, 2 lower, 3 pedals; other manuals are ignored. The
    // engine's thread.
    void noteOn (int manual, int note);
    void noteOff (int manual, int note, int releaseVelocity);
    void setSustain (int manual, bool on);
    void allNotesOff();

    // Any thread: every key is released before the engine's next sample or
    // key event.
    void postAllNotesOff();

    // Reference pitch of A in Hz (430..450). Owner's thread, also while the
    // audio thread plays: the waves are built (or shared) here and taken
    // over by the engine's thread before its next sample, which restarts the
    // wheels and releases the older organ's keys.
    void setTuning (float referenceHz);

    // Swell-pedal response: 2 x^2, 3 square root, 4 1 - x, 5 1 - x^2,
    // 6 1 - square root, anything else x. Acts from the next swell value.
    void setSwellCurve (int curve);
    float applySwellCurve (float x) const;

    // Copies the B registration (slot 11, as last set or posted) of the
    // manual (0 upper, anything else lower) into slot 0..11, then calls
    // presetChanged. A slot outside 0..11 is ignored. Owner's thread.
    void storeDrawbarPreset (int manual, int slot);

    void setUpperDrawbar (int drawbar, float value);
    void setLowerDrawbar (int drawbar, float value);
    void setDrawbarTrim (int drawbar, float value);

    // Owner's thread while processing is stopped (prepareToPlay): the queued
    // switches take their values now, without the fade, which would only
    // dim the first notes played after it.
    void applyWaitingSwitchesNow();

    // Horn phase and 1 - the bass rotor's phase (0..1) of the rotary model in
    // use, as the last rendered run left them. Any thread.
    void getRotorPositions (float& horn, float& bass) const;
    float getLimiterGainReduction() const { return limiter->getGainReduction(); }

    // The equaliser's mid-band frequency in Hz (400..8000), for display.
    float getMidFrequency() const { return midFrequencyShown.load (std::memory_order_relaxed); }

    // Set once by the owner right after construction; called on the owner's
    // thread after a preset slot was stored.
    std::function<void()> presetChanged;

    // A drawbar level that more than one thread reads or writes: a relaxed
    // atomic float that reads and assigns like a float.
    struct SharedLevel
    {
        std::atomic<float> level { 0.0f };

        SharedLevel() = default;
        SharedLevel (const SharedLevel&) = delete;
        SharedLevel& operator= (const SharedLevel& other) noexcept { return *this = static_cast<float> (other); }
        SharedLevel& operator= (float x) noexcept
        {
            level.store (x, std::memory_order_relaxed);
            return *this;
        }
        operator float() const noexcept { return level.load (std::memory_order_relaxed); }
    };

    static_assert (sizeof (SharedLevel) == sizeof (float));

    // [manual 0 upper / 1 lower][slot 0..11][drawbar 16' .. 1'], levels 0..1.
    // Slots 1..9 are written by the owner, the A and B slots (10, 11) by the
    // engine's thread; both threads and the editor read them.
    SharedLevel drawbarPresets[2][presetSlotCount][drawbarCount] {};

    //==========================================================================
    // Read-outs for the owner, the editor and tests.
    int getUpperPreset() const { return upperPreset.load (std::memory_order_relaxed); }
    int getLowerPreset() const { return lowerPreset.load (std::memory_order_relaxed); }
    int getUpperTranspose() const { return upperTranspose.load (std::memory_order_relaxed); }
    int getLowerTranspose() const { return lowerTranspose.load (std::memory_order_relaxed); }
    bool isSplitOn() const { return splitOn.load (std::memory_order_relaxed); }
    int getSplitNote() const { return splitNote.load (std::memory_order_relaxed); }
    float getUpperDrawbar (int drawbar) const { return upperDrawbars[drawbar]; }
    float getLowerDrawbar (int drawbar) const { return lowerDrawbars[drawbar]; }
    int getLastSwitchValue (int row) const { return lastSwitchValues[static_cast<std::size_t> (row)]; }

    // The switch flags (audio thread; tests read them between samples).
    bool isOrganV1Used() const { return useOrganV1; }
    bool isAmpSelected() const { return ampSelected.load (std::memory_order_relaxed); }
    bool isRingModOn() const { return ringModOn; }
    bool isRotaryOn() const { return rotaryOn; }
    bool isLimiterOn() const { return limiterOn; }

    // The units, for inspection by tests and benchmarks.
    OrganEngineV1& getOrganV1() { return *organV1; }
    ToneWheelGenerator& getToneWheels() { return *toneWheels; }
    PreampFilter& getPreamp() { return *preamp; }
    RingModulator& getRingModulator() { return *ringModulator; }
    Overdrive& getOverdrive() { return *overdrive; }
    StereoDelay& getStereoDelay() { return *stereoDelay; }
    SpringReverb& getSpringReverb() { return *springReverb; }
    RotarySpeaker& getRotary() { return *rotary; }
    Limiter& getLimiter() { return *limiter; }
    DigitalReverb& getDigitalReverb() { return *digitalReverb; }
    MasterEq& getMasterEq() { return *masterEq; }
    DeferredChangeQueue& getChangeQueue() { return *changeQueue; }

    // The main output's soft clip: x = s / 2 held to -1..1, then 1.5 x - 0.5 x^3.
    static float softClip (float s)
    {
        float x = s * 0.5f;
        x = x > 1.0f ? 1.0f : x;
        x = x < -1.0f ? -1.0f : x;
        return 1.5f * x - 0.5f * (x * x * x);
    }

    // What a parameter row drives, resolved once from its id at construction.
    enum class RowAction : std::uint8_t
    {
        none,
        // drawbars and presets
        upperPreset, lowerPreset, upperDrawbarA, upperDrawbarB, lowerDrawbarA, lowerDrawbarB,
        pedalDrawbar16, pedalDrawbar8, drawbarTrim,
        // tabs, swell, split and keyboard
        tabVolume, tabVibratoUpper, tabVibratoLower, vibratoChorus, tabPercussion, tabPercVolume,
        tabPercDecay, tabPercHarm, swell, rotarySwitch, split, splitNote, upperOctave, lowerOctave,
        // tone generator
        keyClick, keyClickLength, keyClickColor, keyClickRelease, keyClickBounce, vibratoDepth,
        vibratoMix, generator, generatorShape, resistorWires, leakage, crosstalk, crosstalkShape,
        complexWheels, foldback16, pedalsToLower, bassDecay, percLevel, percDropOut, percSoftLevel,
        percNormLevel, percFastDecay, percSlowDecay, percParadiseMod,
        // preamp, effects and master section
        preampBass, preampTreble, ringModOnOff, ringModRate, ringModDepth, drive, delayLevel,
        delayTime, delayFeedback, delayStereo, springLevel, springTimbre, springDecay, springDamp,
        reverbLevel, reverbDecay, reverbDamp, reverbDiffusion, reverbPreDelay, reverbRoomSize,
        reverbHiShelf, reverbLoShelf, limiterOnOff, limiterInput, limiterOutput, limiterAttack,
        limiterRelease, limiterRatio, masterVolume, masterBass, masterMid, masterTreble, masterMidFreq,
        organVersion1, ampSelection,
        // rotary speaker
        rotaryOnOff, rotaryHornSlow, rotaryHornFast, rotaryBassSlow, rotaryBassFast, rotaryHornUp,
        rotaryHornDown, rotaryBassUp, rotaryBassDown, rotaryBalance, rotaryAmbience, rotaryCabinet,
        rotaryMicAngle, rotaryMicDistance, rotaryHornEq, rotaryMidReflect, rotaryDoppler,
        rotaryDryLeak, rotaryBassPort, rotaryTubeFeedback, rotaryStopPosition, rotaryNoises,
        rotaryMemphis, rotaryFrontStop
    };

    // The action of an id, or none; `drawbar` receives the drawbar (0..8) or
    // trim number the id carries.
    static RowAction resolveRowAction (const char* id, int& drawbar);

private:
    struct RowDispatch
    {
        RowAction action = RowAction::none;
        std::int8_t drawbar = 0;
        bool isSwitch = false;     // btn_ row
        float minValue = 0.0f;
        ChoiceSteps choice;        // a choice row's steps, else none
        int lowestChoice = 0;      // int(min)
    };

    int samplesBeforeSwitchesCanChange (int count) const;
    template <bool fast> void processRun (float* left, float* right, float* dry, int count);

    // processBlock renders runs of at most this many samples.
    static constexpr int maxRunLength = 256;
    std::array<float, maxRunLength> runScratch {};

    // The engine's thread: one row's effect (setParameter without taking
    // the posted values first, for calls from inside the dispatch).
    void applyParameter (int row, float x);
    void applyPostedChangesNow();
    void releaseAllKeys();

    // The organ in use, keys as the manuals send them: split, transposition
    // and the version-1 organ's own routing happen here.
    void pressKey (int manual, int note);
    void applySustain (int manual, bool on);

    // The keys the manuals hold and their sustain pedals, as played (before
    // split and transposition): the engine's thread's own. A change of organ
    // at the silent point of its fade hands them to the new organ, so that a
    // chord struck while the output faded out sounds when it fades in.
    std::array<std::bitset<128>, 3> heldKeys {};
    std::array<bool, 3> sustainHeld {};

    // postParameter's part for the A and B registrations: their preset slots
    // take the value at once, on the posting thread, so that a preset stored
    // from them right after holds it, whether or not a block ran meanwhile.
    void storeRegistrationValue (int row, float x);

    void dispatch (const RowDispatch& row, float x);
    int choiceIndex (const RowDispatch& row, float x) const;
    // A level 0..1 as a controller value int(level x 127), held to 0..127.
    static int controllerValue (float level);
    void sendV1Controller (int controller, int value);
    void sendV1Switch (int controller, bool on) { sendV1Controller (controller, on ? 127 : 0); }
    void selectUpperPreset (int n);
    void selectLowerPreset (int n);
    void applyDeferredChange (const DeferredChange& change);

    // The dispatch's road for the five queued switches: a value
    // that asks for the state last asked for changes nothing, so a switch
    // sent again unchanged (every prepare and program sends them all) starts
    // no fade and releases no key. Otherwise the change is queued.
    void requestSwitch (const DeferredChange& change);

    // A switch's state as one number: 0 off; on, 1 + the amp model choice.
    static int switchState (const DeferredChange& change);

    // After a silent point: a switch whose applied state is not the one last
    // asked for takes the state asked for, so the flags always end where the
    // last request left them.
    void settleSwitchesToRequests();

    // Declared first, released last: the tone-wheel generator keeps a reference.
    EngineRandom random;

    // The units, released in the reverse order.
    std::unique_ptr<OrganEngineV1> organV1;
    std::unique_ptr<ToneWheelGenerator> toneWheels;
    std::unique_ptr<PreampFilter> preamp;
    std::unique_ptr<RingModulator> ringModulator;
    std::unique_ptr<Overdrive> overdrive;
    std::unique_ptr<StereoDelay> stereoDelay;
    std::unique_ptr<SpringReverb> springReverb;
    std::unique_ptr<RotarySpeaker> rotary;
    std::unique_ptr<Limiter> limiter;
    std::unique_ptr<DigitalReverb> digitalReverb;
    std::unique_ptr<MasterEq> masterEq;
    std::unique_ptr<DeferredChangeQueue> changeQueue;

    float dryOrganSample = 0.0f;

    // Each row's value truncated to an integer; a switch row keeps the state
    // it switched to. Only the percussion tab's entry is read back.
    std::array<int, parameterRowCount> lastSwitchValues {};

    // The value each switch and choice row last acted with (its step), or
    // notPlayedYet: the engine's thread's own.
    static constexpr float notPlayedYet = -1.0f;
    std::array<float, parameterRowCount> playedSteps {};

    std::array<RowDispatch, parameterRowCount> rowDispatch {};
    int percussionTabRow = -1;

    // Switch flags: written only by applyDeferredChange and read by the
    // sample and key operations, all on the engine's thread. ampSelected is
    // also read by the editor (getRotorPositions), hence atomic.
    bool useOrganV1 = false;
    std::atomic<bool> ampSelected { false };

    // The rotor positions after the last rendered run, read by the editor.
    void publishRotorPositions();
    std::atomic<float> shownHornPosition { 0.0f };
    std::atomic<float> shownBassPosition { 0.0f };

    // The mid frequency as last set, read by the editor's bubble.
    std::atomic<float> midFrequencyShown { 0.0f };
    bool ringModOn = false;
    bool rotaryOn = true;
    bool limiterOn = false;

    // The five switches' states (see switchState), indexed by DeferredSwitch:
    // the one last asked for and the one applied. Both start at the flags
    // above: only the rotary is on.
    using SwitchStates = std::array<int, deferredSwitchCount>;
    static constexpr SwitchStates initialSwitchStates { 0, 0, 0, 1, 0 };
    std::array<std::atomic<int>, deferredSwitchCount> requestedSwitchStates {};
    SwitchStates appliedSwitchStates = initialSwitchStates;

    // The sounding registrations (written by setParameter's callers).
    float upperDrawbars[drawbarCount] {};
    float lowerDrawbars[drawbarCount] {};

    // Written and read by the engine's thread, read by the owner and the
    // editor: relaxed atomics, so every value arrives whole.
    std::atomic<int> upperPreset { setBPreset };
    std::atomic<int> lowerPreset { setBPreset };
    std::atomic<int> upperTranspose { 0 };
    std::atomic<int> lowerTranspose { 0 };
    std::atomic<bool> splitOn { false };
    std::atomic<int> splitNote { 60 };

    // Written by setSwellCurve (owner's thread), read by the dispatch (the
    // engine's thread): a curve number rather than a callable, so that
    // replacing the curve can never race with a call of it.
    std::atomic<int> swellCurve { identitySwellCurve };
    static constexpr int identitySwellCurve = 1;

    // Hand-overs to the engine's thread. `changesPosted` is raised after
    // every post, so the engine's thread tests one word per run or event.
    ParameterInbox<parameterRowCount> postedParameters;
    std::atomic<bool> allNotesOffPosted { false };
    std::atomic<bool> organV1ResetPosted { false };
    std::atomic<bool> changesPosted { false };
};
