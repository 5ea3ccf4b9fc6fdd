#pragma once

#include "engine/EngineRandom.h"
#include "engine/TableOffer.h"
#include "engine/tonewheel/ToneWheelModels.h"
#include "engine/tonewheel/ToneWheelScanner.h"
#include "engine/tonewheel/ToneWheelWaveTables.h"
#include "engine/tonewheel/ToneWheelWiring.h"
#include "engine/dsp/ModulatedDelayLine.h"
#include "engine/dsp/OnePoleFilter.h"
#include "engine/dsp/TwoPoleFilter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The tonewheel organ: 91 continuously turning wheels, two 61-key manuals and
// 25 pedals wired to them through key contacts and drawbar busbars, with
// percussion, key click, the vibrato/chorus scanner and the output shaping.
// One mono sample per renderSample call.
//
// Threads: everything runs on the engine's own thread (the audio thread while
// blocks run; the owner while none do), which the engine container feeds with
// the values other threads post to it: keys, setters, the rebuilds (model,
// shape, resistor wires, foldback) and the rendering. Only offerTuning runs on
// the owner's thread while the audio thread plays: the waves of a new tuning
// cross over through a TableOffer. Every wave loop keeps its full capacity for
// the object's whole life, so no rebuild allocates.
class ToneWheelGenerator
{
public:
    static constexpr int wheelCount = ToneWheelWiring::wheelCount;
    static constexpr int keyCount = ToneWheelWiring::keyCount;
    static constexpr int pedalCount = ToneWheelWiring::pedalCount;
    static constexpr int drawbarCount = ToneWheelWiring::drawbarCount;
    static constexpr int manualCount = 4;      // 0 (no manual), 1 upper, 2 lower, 3 pedals
    static constexpr int lowestKey = ToneWheelWiring::lowestKey;
    static constexpr int highestKey = ToneWheelWiring::highestKey;
    static constexpr int loopCapacity = 76800; // floats in every wave buffer
    static constexpr int complexWheelCount = 12;
    static constexpr int noPedal = pedalCount;

    // Key state of one manual. Key j is MIDI note 36 + j.
    struct ManualKeys
    {
        bool down[keyCount] {};               // pressed: drives the key travel
        float travel[keyCount] {};            // 0 (up) .. 1 (down)
        float attack[keyCount] {};            // travel per sample while pressed
        float release[keyCount] {};           // travel per sample while released
        float threshold[keyCount][drawbarCount] {}; // travel at which each contact closes
        float contact[keyCount][drawbarCount] {};   // contact level 0..1 (not clamped)
        int pressTime[keyCount] {};           // second counter at key-on
        float releaseClick[keyCount] {};      // release click level
        float raw[drawbarCount] {};           // drawbar x^2
        float gain[drawbarCount] {};          // drawbar x^2 * trim
        float keySpeed = 210.0f;              // 1/s
        float comp = 1.0f;                    // level compensation for the pulled drawbars
        int burstLength = 0;                  // samples of this manual's click bursts
        std::uint64_t soundingKeys = 0;       // bit 60 - j: key j is pressed or still travelling back
    };

    // One click burst: flag and counter.
    struct Burst
    {
        bool active = false;
        int counter = 0;
    };

    static std::unique_ptr<ToneWheelGenerator> create (float sampleRate, float referencePitch, EngineRandom& random);

    ToneWheelGenerator (float sampleRate, float referencePitch, EngineRandom& random);
    ToneWheelGenerator (const ToneWheelGenerator&) = delete;
    ToneWheelGenerator& operator= (const ToneWheelGenerator&) = delete;

    //==========================================================================
    // Tuning and wheels. setTuning and the builds below acquire the shared
    // wave tables (allocating): construction and the owner's thread while
    // nothing renders.
    void setTuning (float referencePitch);
    void buildFrequencyTable (float referencePitch);
    void buildWheelWaves();
    void buildHumWave();
    void applyGeneratorModel();

    // A new reference pitch while the audio thread plays: offerTuning
    // (owner's thread) acquires the waves for it; adoptOfferedTuning (audio
    // thread) takes them, if any were offered since it last looked: note
    // frequencies, wheel loops (restarted), hum and generator model anew,
    // with no allocation. True when it took a set.
    void offerTuning (float referencePitch);
    bool adoptOfferedTuning();

    static std::array<float, ToneWheelWaveTables::noteCount> frequenciesFor (float referencePitch);

    // Generator models and wiring
    int getModelCount() const;
    const char* getModelName (int n) const;
    void setGeneratorModel (int n);
    void setGeneratorShape (int shape);
    void setComplexWheels (bool on);
    void setResistorWires (int set);
    void setFoldback16 (bool on);
    static const char* getVersionText();

    //==========================================================================
    // Keys (audio thread)
    void keyOn (int manual, int key);
    void keyOff (int manual, int key, int releaseVelocity);
    void setSustain (int manual, bool on);
    void setPedalsToLower (int mode);

    // Drawbars and the key-click, crosstalk and output settings
    void setUpperDrawbar (int drawbar, float x);
    void setLowerDrawbar (int drawbar, float x);
    void setDrawbarTrim (int drawbar, float factor);
    void setKeyClick (float x);
    void setLeakage (float x);
    void setCrosstalk (float x);
    void setCrosstalkShape (float x);
    void setSwell (float gain);
    void updateDrawbarLoading();
    void updateKeyCountCompensation();
    void reset();

    // Key click, percussion, scanner and pedals
    void setKeyClickColor (float x);
    void setKeyClickRelease (float x);
    void setKeyClickBounce (float x);
    void setKeyClickLength (float x);
    void setPercussion (bool on);
    void setPercussionVolume (bool soft);
    void setPercussionDecay (bool fast);
    void setPercussionHarmonic (bool third);
    void setPercussionFastDecay (float x);
    void setPercussionSlowDecay (float x);
    void setPercussionNormLevel (float x);
    void setPercussionSoftLevel (float x);
    void setPercussionDropOut (float x);
    void setPercussionLevel (float x);
    void setParadiseMod (bool on);
    void setVibratoChorus (int mode);
    void setVibratoDepth (float x);
    void setVibratoMix (float x);
    void setVibratoUpper (bool on);
    void setVibratoLower (bool on);
    void setPedalDrawbar16 (float x);
    void setPedalDrawbar8 (float x);
    void setBassDecay (float x);

    // One mono organ sample (audio thread), every part of it worked out as
    // described, key by key and contact by contact: the reference for
    // renderBlock.
    float renderSample();

    // The same samples as `count` calls of renderSample, to within rounding
    // far below -120 dBFS, for a fraction of the work (audio thread): keys
    // that are fully down are folded into one weight per wheel, so a steady
    // sample is one dot product over the wheels per manual and only keys in
    // travel take the contact-by-contact path; the wheels are read a pitch
    // class at a time; and while nothing sounds the wheel bank rests and is
    // brought back up to date (within rounding) before it is heard again.
    // renderSample and renderBlock may follow each other at any sample.
    void renderBlock (float* output, int count);

    // Builds the pitch-class tables the block renderer reads, when a setting
    // changed the waves since they were last built; renderBlock does it
    // otherwise. Settings only mark the tables, so a run of settings (a new
    // engine, a program) builds them once.
    void buildWaitingTables();

    //==========================================================================
    // Read-only views for the engine's displays and for tests.
    float getSampleRate() const { return sampleRate; }
    float getNoteFrequency (int note) const { return noteFrequency[note]; }
    int getWheelPeriod (int wheel) const { return wheelPeriod[wheel]; }
    int getWheelPhase (int wheel) const { return wheelPhase[wheel]; }
    float getWheelOutput (int wheel) const { return wheelOutput[wheel]; }
    const float* getActiveWave (int wheel) const { return loop (activeLoops + wheel); }
    const float* getSineWave (int wheel) const { return loop (sineLoops + wheel); }
    const float* getComplexWave (int wheel) const { return loop (complexLoops + wheel); }
    const float* getHumWave() const { return loop (humLoop); }
    int getHumLength() const { return humLength; }
    int getModelIndex() const { return modelIndex; }
    int getKeyToWheel (int key, int drawbar) const { return keyToWheel[key][drawbar]; }
    float getContactGain (int key, int drawbar) const { return contactGain[key][drawbar]; }
    bool isKeyDown (int manual, int key) const
    {
        return manual >= 0 && manual < manualCount && key >= lowestKey && key <= highestKey && keyDown[manual][key - lowestKey];
    }
    const ManualKeys& getUpperKeys() const { return upper; }
    const ManualKeys& getLowerKeys() const { return lower; }
    float getOutGainTarget() const { return outGainTarget; }
    float getKeyPairLeakGain() const { return keyPairLeakGain; }
    float getCrosstalkUsed() const { return crosstalkUsed; }
    float getLeakBus() const { return leakBus; }
    float getContactRamp() const { return contactRamp; }
    const Burst& getUpperBounceBurst() const { return upperBounceBurst; }
    const Burst& getLowerBounceBurst() const { return lowerBounceBurst; }
    const Burst& getPercussionOnBurst() const { return percussionOnBurst; }
    float getPercussionCharge() const { return percCharge; }
    int getPercussionHarmonic() const { return percHarmonic; }
    float getUpperVibratoRamp() const { return upperVibRamp; }
    float getLowerVibratoRamp() const { return lowerVibRamp; }
    const ToneWheelScanner& getScanner() const { return scanner; }
    float getPedalTravel (int pedal) const { return pedalTravel[pedal]; }
    bool isPedalDown (int pedal) const { return pedalDown[pedal]; }
    int getLastPedal() const { return lastPedal; }

private:
    static constexpr int wheelSlots = wheelCount + 1; // entry 0 is the silent "no wheel"
    // Rows over the wheels are padded with silent slots to whole vectors of
    // eight, so the block renderer's sums run without a remainder.
    static constexpr int paddedWheelSlots = (wheelSlots + 7) / 8 * 8;
    static constexpr int pedalManualWhenAlone = 3;
    static constexpr int pedalManualOnLower = 2;

    float nextUniform() { return static_cast<float> (random.next()) / 32768.0f; }
    double nextChaoticNoise();
    void pressKey (ManualKeys& manual, int key);
    void releaseKey (ManualKeys& manual, int key, int releaseVelocity, Burst& bounceBurst);
    void startPedalPressBurst();
    void startPedalReleaseBurst();
    void releasePedalsFromPedalManual();
    void setDrawbar (ManualKeys& manual, int drawbar, float x);
    void copyWheelWaves (const ToneWheelWaveTables& tables);
    void copyHumWave (const ToneWheelWaveTables& tables);

    void advanceWheels (float& lowSum, float& topSum);
    void updateKeyPairs();
    template <bool isUpper> void renderManualKeys (ManualKeys& manual, float (&bus)[drawbarCount]);
    // Out of line: keys spend only a few milliseconds moving, and inlined
    // these would crowd the fully-down path of the key loop. Both return the
    // new percussion input.
    template <bool isUpper> [[gnu::noinline]] float closeContacts (ManualKeys& manual, int key, float (&busbar)[drawbarCount], float percussionInput);
    template <bool isUpper> [[gnu::noinline]] float openContacts (ManualKeys& manual, int key, float (&busbar)[drawbarCount], float percussionInput);
    [[gnu::noinline]] void addKeyPairLeaks (int key);

    // Block rendering (ToneWheelGeneratorBlock.cpp).
    struct WheelPass;
    struct WheelSums;
    static constexpr int upperProduct = 1;
    static constexpr int lowerProduct = 2;
    static constexpr int percussionProduct = 4;
    template <int products> static void sumOverWheels (const float* out, const ToneWheelGenerator& generator, WheelSums& sums);
    static constexpr int maxBlockLength = 256;
    template <bool wheelsRun> void renderBlockSamples (float* output, int count);
    void renderBlockWithWheels (float* output, int count);
    void renderBlockWithWheelsResting (float* output, int count);
    bool wheelsHeard() const;
    void buildClassTables();
    void markFoldedWeightsDirty() { foldedWeightsDirty.store (true, std::memory_order_release); }
    void rebuildFoldedWeights();
    void foldKey (ManualKeys& manual, int key);
    void refreshLeakWeights();
    void runWheelPass (WheelPass& pass, bool withKeys);
    void bringWheelsUpToDate();
    void advanceWheelPhases (int samples);
    template <bool isUpper> float renderMovingKeys (ManualKeys& manual, std::uint64_t folded, float (&bus)[drawbarCount], float foldedPercussion);
    // Steps both renderers share (ToneWheelGeneratorSteps.h).
    static constexpr float driftDepth = 0.9f;
    static constexpr float trebleMix = 0.07f;
    inline float nextHumSample();
    inline float renderClickBursts (float six, float& upperBounce, float& lowerBounce, float& pedalClick);
    static inline void advanceBurst (Burst& burst, int length);
    struct OutputParts
    {
        float scannerInput;
        float dry;
        float percussion;
        float leak;
        float drift;
        float outGain;
    };
    inline OutputParts splitOutput (float upperSum, float upperBounce, float lowerSum, float lowerBounce, float pedals,
                                    float pedalClick, float six, float hum);
    inline float finishOutput (float scanned, const OutputParts& parts);

    float renderPedalVoices();
    inline float renderPedals (int pedal) const;
    inline float renderPercussion();
    inline void routeThroughScanner (float signal, bool tabOn, float& ramp, float& scannerPart, float& dryPart) const;

    //==========================================================================
    // Wheels
    const float sampleRate;
    const float invSampleRate;
    EngineRandom& random;

    std::array<float, ToneWheelWaveTables::noteCount> noteFrequency {};
    std::shared_ptr<const ToneWheelWaveTables> waveTables; // shared by the generators of this rate and tuning
    TableOffer<ToneWheelWaveTables> tuningOffer;           // a new tuning's waves, for the audio thread
    std::vector<GeneratorModel> models;
    int modelIndex = 0;
    int shapeIndex = 0;
    bool complexWheels = true;
    int wheelPeriod[wheelSlots] {};
    int wheelPhase[wheelSlots] {};
    alignas (32) float wheelOutput[paddedWheelSlots] {}; // this sample of every wheel; slot 0 and the padding are silent

    // Every wave loop has loopCapacity floats in one block: the raw sine
    // waves, the played (active) waves and the complex bass waves of each
    // wheel slot, the hum, and the pitch classes' rows. The block comes
    // zeroed from calloc, which for a block this size (far above the largest
    // the allocator ever serves from its heap) maps fresh zero pages: only
    // the part of each loop in use ever costs memory or time, and a loop that
    // grows with a new tuning reads zeros, never garbage, before it is
    // rebuilt. Played loops sit at fixed offsets, so a wheel read is a single
    // indexed load.
    static constexpr int sineLoops = 0;
    static constexpr int activeLoops = sineLoops + wheelSlots;
    static constexpr int complexLoops = activeLoops + wheelSlots;
    static constexpr int humLoop = complexLoops + complexWheelCount + 1;
    static constexpr int classRowLoops = humLoop + 1; // the pitch classes' rows (block rendering), eight loops each
    static constexpr int loopCount = classRowLoops + 12 * 8;

    struct FreeWaveMemory
    {
        void operator() (float* memory) const;
    };

    std::unique_ptr<float[], FreeWaveMemory> waveMemory;

    float* loop (int index) { return waveMemory.get() + static_cast<std::size_t> (index) * loopCapacity; }
    const float* loop (int index) const { return waveMemory.get() + static_cast<std::size_t> (index) * loopCapacity; }
    int humLength = 0;
    int humIndex = 0;
    int keyToWheel[keyCount][drawbarCount] {};
    float contactGain[keyCount][drawbarCount] {};
    double noiseSeed = 1900.0 / 99.0;

    //==========================================================================
    // Keys, contacts and busbars
    bool keyDown[manualCount][keyCount] {};
    bool releasedWhileHeld[manualCount][keyCount] {};
    bool hold[manualCount] {};
    ManualKeys upper;
    ManualKeys lower;
    std::uint8_t keyPairsPressed[keyCount] {}; // bit p: pair p of upper key j has its partner pressed (keys 0..35 have pairs)
    float upperBus[drawbarCount] {};
    float lowerBus[drawbarCount] {};
    float contactRamp;
    int secondCounter = 0;
    int secondCounterLimit;
    float trim[drawbarCount] {};
    float savedOneFoot = 0.0f;
    float outGainTarget = 0.9f;
    float keyPairLeakGain = 1.0f;
    float keyPairLeak = 0.0f;
    float leakBus = 0.0f;
    float leakage = 0.0f;
    float crosstalk = 0.0f;
    float crosstalkUsed = 0.0f;
    float crosstalkShapeTop = 0.0f;
    float crosstalkShapeBottom = 0.0f;
    float swell = 0.9f;                   // swell pedal fully open until the engine sends its value
    float outGain = 0.0f;
    float driftTarget = 0.0f;
    OnePoleFilter driftFilter;
    ModulatedDelayLine driftLine;
    TwoPoleFilter bassFilter;
    TwoPoleFilter trebleFilter;
    int pedalsToLower = 0;
    int pedalManual = pedalManualWhenAlone;

    //==========================================================================
    // Key click and bursts
    TwoPoleFilter clickFilter;
    float keyClick = 0.05f;
    float clickNoise = 0.0f;
    float releaseClickLevel = 0.0f;
    float bounce = 50.0f;
    float clickLength = 0.5f;
    int pedalBurstLength;
    Burst percussionOnBurst;
    Burst upperBounceBurst;
    Burst lowerBounceBurst;
    bool pedalPressBurst = false;
    bool pedalReleaseBurst = false;
    int pedalBurstCounter = 0;
    float percussionOnBurstGain = 0.0f;
    float upperBounceGain = 0.0f;
    float lowerBounceGain = 0.0f;
    float pedalPressGain = 0.0f;
    float pedalReleaseGain = 0.0f;

    //==========================================================================
    // Percussion
    bool percOn = false;
    bool percSoft = true;
    bool percFast = true;
    int percHarmonic = 3;
    float percCharge = 1.0f;
    float percDecayRate = 0.0f;
    float percRecharge;
    float percGain = 0.0f;
    float upperDropout = 1.0f;
    float softLevel = 1.3f;
    float normLevel = 2.6f;
    float fastTime = 0.35f;
    float slowTime = 0.95f;
    float percLevel = 1.0f;
    float dropoutLevel = 0.75f;
    bool anyUpperDown = false;
    bool paradise = false;
    float percInput = 0.0f;
    TwoPoleFilter percLowpass;
    TwoPoleFilter percHighpass;

    //==========================================================================
    // Scanner and vibrato routing
    ToneWheelScanner scanner;
    bool vibratoUpper = false;
    bool vibratoLower = false;
    float upperVibRamp = 0.0f;
    float lowerVibRamp = 0.0f;
    float vibRampRate;

    //==========================================================================
    // Pedals
    bool pedalDown[pedalCount] {};
    float pedalTravel[pedalCount] {};
    std::uint32_t soundingPedals = 0; // bit j: pedal j is pressed or still releasing (audio thread)
    float pedal16Level = 0.0f;
    float pedal8Level = 0.0f;
    float pedalActivity = 0.0f;
    float pedalAttack;
    float pedalRelease;
    float bassDecayRate = 0.0f;
    int lastPedal = noPedal;

    //==========================================================================
    // Block rendering (the setters only raise foldedWeightsDirty and
    // classTablesStale).

    // Each pitch class's seven wheels (k, k + 12, ... k + 72, and a spare
    // lane) side by side at one phase: row p holds wheel k + 12 m's loop at p
    // + classOffset[k + 12 m], so one read of a row gives the class's seven
    // samples. The offsets hold because the wheels of a class share their
    // period and advance together; they are taken again whenever the waves or
    // the phases are set anew.
    static constexpr int classCount = 12;
    static constexpr int classLanes = 8;
    float* classRows (int pitchClass) { return loop (classRowLoops + (pitchClass - 1) * classLanes); }
    int classOffset[wheelSlots] {};

    // What the fully-down keys contribute, per wheel: each manual's drawbar-
    // weighted sum, the percussion busbar's raw sum, and the leak bus (the
    // wheels' own leak weights plus the key pairs). The wheels 13..36 take
    // their leak-bus share from the previous sample of wheels 61..84.
    static constexpr int lateLeakFirst = 61;
    static constexpr int lateLeakCount = 24;
    struct alignas (32) WheelWeights
    {
        float weight[paddedWheelSlots]; // the padding stays 0
    };
    WheelWeights upperWeights {};
    WheelWeights lowerWeights {};
    WheelWeights percussionWeights {};
    WheelWeights leakWeights {};
    alignas (16) float lateLeakWeights[lateLeakCount] {};
    std::uint8_t keyPairCount[wheelSlots] {};
    std::uint64_t upperFolded = 0;        // same bit order as soundingKeys
    std::uint64_t lowerFolded = 0;
    std::atomic<bool> foldedWeightsDirty { true };
    std::atomic<bool> classTablesStale { true };

    // The wheel outputs and the leak bus were last left behind while the bank
    // rested: brought up to date before anything reads them again.
    bool wheelsStale = false;
};
