#include "engine/tonewheel/ToneWheelGenerator.h"

#include "engine/tonewheel/ToneWheelCrosstalk.h"
#include "engine/tonewheel/ToneWheelGeneratorSteps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace
{
    using namespace ToneWheelCrosstalk;
    using ToneWheelWiring::crosstalkNeighbourCount;
    using ToneWheelWiring::drawbarLoading;
    using ToneWheelWiring::drawbarTrimTable;
    using ToneWheelWiring::firstCrosstalkWheel;
    using ToneWheelWiring::keyPairKeyCount;
    using ToneWheelWiring::keyPairTable;
    using ToneWheelWiring::pedalTapCount;
    using ToneWheelWiring::resistorSetCount;
    using ToneWheelWiring::resistorWireTable;
    using ToneWheelWiring::wheelCrosstalkTable;

    constexpr float referenceRate = 44100.0f; // filter coefficients are given at this rate

    // Wheel waves
    constexpr double semitoneRatio = 1.059463094359;
    constexpr float wheelOffsetRange = 0.0003f;
    constexpr int firstInvertedWheel = 44;     // wheels 44..48 are wired with inverted polarity
    constexpr int lastInvertedWheel = 48;
    constexpr int firstTopWheel = 61;          // wheels 61.. feed the top part of the leak bus

    // Contacts and keys
    constexpr float contactRampSeconds = 0.00095f;
    constexpr float thresholdSpread = 0.79999995f;
    constexpr float lowestThreshold = 0.1f;    // the 1' contact closes first, at this travel
    constexpr float fullKeySpeed = 210.0f;     // 1/s with no drawbar pulled
    constexpr float shortTapSeconds = 0.05f;
    constexpr int maxCompensatedKeys = 10;
    constexpr float bounceClickScale = 0.25f;

    // Pedals and bursts
    constexpr float pedalBurstSeconds = 0.004f;
    constexpr float pedalAttackSeconds = 0.003f;
    constexpr float pedalReleaseSeconds = 0.01f;
    constexpr float pedalReleaseClickScale = 0.2f;
    constexpr float pedalActivityScale = 0.2f;

    // Percussion, vibrato and output
    constexpr float percRechargeSeconds = 0.08f;
    constexpr float vibratoRampSeconds = 0.01f;
    constexpr float driftCutoffHz = 0.4f;
    constexpr float driftLineSeconds = 0.0007f;

    float clampCutoff (float c) { return std::clamp (c, 0.0001f, 0.9999f); }

    // Pedal taps as offsets from the pedal number: only the second tap
    // depends on the octave, so a voice reads fixed offsets.
    constexpr int pedalTapOffset[ToneWheelWiring::pedalTapCount] = { 1, 0, 13, 25, 32, 37, 41, 44 };
    constexpr int lowPedalSecondTap = 13;
    constexpr int highPedalSecondTap = 20;
    constexpr int lowPedalCount = 12;

    constexpr bool pedalOffsetsMatchTheWiring()
    {
        for (int j = 0; j < ToneWheelWiring::pedalCount; ++j)
            for (int t = 0; t < pedalTapCount; ++t)
            {
                const int offset = t == 1 ? (j < lowPedalCount ? lowPedalSecondTap : highPedalSecondTap) : pedalTapOffset[t];
                if (ToneWheelWiring::pedalWheel (j, t) != j + offset)
                    return false;
            }
        return true;
    }

    static_assert (pedalOffsetsMatchTheWiring(), "pedal voices must read the wheels of the wiring rule");


    struct CrosstalkPass
    {
        float* output;
        const int* phase;
        const float* waves;
        float leakBus;
        float crosstalk;
        float lowSum;
        float topSum;
    };

    template <int wheel>
    inline float loopSample (const CrosstalkPass& pass)
    {
        return pass.waves[static_cast<std::size_t> (wheel) * ToneWheelGenerator::loopCapacity + static_cast<std::size_t> (pass.phase[wheel])];
    }

    // The leak-bus sums run wheel by wheel, in order, after the wheels are set.
    template <int wheel>
    inline void addToTopSum (CrosstalkPass& pass)
    {
        if constexpr (wheel >= firstTopWheel)
            pass.topSum += pass.output[wheel];
    }

    template <int wheel>
    inline void addToLeakSums (CrosstalkPass& pass)
    {
        constexpr const auto& entry = wheelCrosstalkTable[wheel - firstCrosstalkWheel];
        pass.lowSum += pass.output[entry.source] * entry.weight;
        addToTopSum<wheel> (pass);
    }


    template <int first>
    inline Float4 sourceColumn (const float* output)
    {
        constexpr bool consecutive = sourceOf (first + 1) == sourceOf (first) + 1 && sourceOf (first + 2) == sourceOf (first) + 2
                                     && sourceOf (first + 3) == sourceOf (first) + 3;
        if constexpr (consecutive)
            return load4 (output + sourceOf (first));
        else
            return Float4 { output[sourceOf (first)], output[sourceOf (first + 1)], output[sourceOf (first + 2)], output[sourceOf (first + 3)] };
    }

    template <int first>
    constexpr Float4 sourceWeights()
    {
        return Float4 { weightOf (first), weightOf (first + 1), weightOf (first + 2), weightOf (first + 3) };
    }

    template <int first>
    inline void crosstalkGroup (CrosstalkPass& pass)
    {
        static_assert (groupIsIndependent (first), "a wheel of the group reads a new value of another");

        const Float4 neighbours = groupNeighbourSum<first> (pass.output, std::make_index_sequence<crosstalkNeighbourCount - 1>());
        const Float4 loops { loopSample<first> (pass), loopSample<first + 1> (pass), loopSample<first + 2> (pass), loopSample<first + 3> (pass) };
        const Float4 leakBus { pass.leakBus, pass.leakBus, pass.leakBus, pass.leakBus };
        const Float4 crosstalk { pass.crosstalk, pass.crosstalk, pass.crosstalk, pass.crosstalk };
        store4 (pass.output + first, loops + crosstalk * (neighbours + leakBus));

        // The low sum takes the products in wheel order, straight from memory
        // (cheaper than taking the lanes apart).
        alignas (16) float products[groupSize];
        store4 (products, sourceColumn<first> (pass.output) * sourceWeights<first>());
        compilerBarrier();
        pass.lowSum += products[0];
        pass.lowSum += products[1];
        pass.lowSum += products[2];
        pass.lowSum += products[3];

        addToTopSum<first> (pass);
        addToTopSum<first + 1> (pass);
        addToTopSum<first + 2> (pass);
        addToTopSum<first + 3> (pass);
    }

    template <int wheel>
    inline void crosstalkWheel (CrosstalkPass& pass)
    {
        const float neighbours = neighbourSum<wheel> (pass.output, std::make_index_sequence<crosstalkNeighbourCount - 1>());
        pass.output[wheel] = loopSample<wheel> (pass) + pass.crosstalk * (neighbours + pass.leakBus);
        addToLeakSums<wheel> (pass);
    }

    // The 79 crosstalk wheels: 19 groups of four from wheel 13 (where most
    // neighbour columns are consecutive wheels), then the top three alone.
    constexpr int crosstalkGroupCount = (ToneWheelWiring::wheelCount - firstCrosstalkWheel + 1) / groupSize;
    constexpr int firstSingleWheel = firstCrosstalkWheel + groupSize * crosstalkGroupCount;

    template <std::size_t... groups>
    inline void crosstalkGroups (CrosstalkPass& pass, std::index_sequence<groups...>)
    {
        (crosstalkGroup<firstCrosstalkWheel + groupSize * static_cast<int> (groups)> (pass), ...);
    }

    template <int wheel>
    inline void crosstalkWheelsFrom (CrosstalkPass& pass)
    {
        if constexpr (wheel <= ToneWheelWiring::wheelCount)
        {
            crosstalkWheel<wheel> (pass);
            crosstalkWheelsFrom<wheel + 1> (pass);
        }
    }

    inline void crosstalkAllWheels (CrosstalkPass& pass)
    {
        crosstalkGroups (pass, std::make_index_sequence<crosstalkGroupCount>());
        crosstalkWheelsFrom<firstSingleWheel> (pass);
    }

    // Sounding keys are kept top key first: the lowest set bit is the
    // highest sounding key, the order in which the key pass visits them.
    constexpr int topKey = ToneWheelWiring::keyCount - 1;
    inline std::uint64_t keyBit (int key) { return std::uint64_t { 1 } << (topKey - key); }
}

//==============================================================================
void ToneWheelGenerator::FreeWaveMemory::operator() (float* memory) const
{
    std::free (memory);
}

std::unique_ptr<ToneWheelGenerator> ToneWheelGenerator::create (float sampleRate, float referencePitch, EngineRandom& random)
{
    return std::make_unique<ToneWheelGenerator> (sampleRate, referencePitch, random);
}

ToneWheelGenerator::ToneWheelGenerator (float rate, float referencePitch, EngineRandom& randomToUse)
    : sampleRate (rate),
      invSampleRate (1.0f / rate),
      random (randomToUse),
      models (std::begin (generatorModelTable), std::end (generatorModelTable)),
      contactRamp (1.0f / (rate * contactRampSeconds)),
      secondCounterLimit (static_cast<int> (rate)),
      driftFilter (driftCutoffHz, rate),
      pedalBurstLength (static_cast<int> (rate * pedalBurstSeconds)),
      percRecharge (1.0f / (rate * percRechargeSeconds)),
      scanner (rate),
      vibRampRate (1.0f / (rate * vibratoRampSeconds)),
      pedalAttack (1.0f / (rate * pedalAttackSeconds)),
      pedalRelease (1.0f / (rate * pedalReleaseSeconds))
{
    buildFrequencyTable (referencePitch);

    // Every loop keeps its full capacity for life, so rebuilds never
    // reallocate under the audio thread.
    waveMemory.reset (static_cast<float*> (std::calloc (static_cast<std::size_t> (loopCount) * loopCapacity, sizeof (float))));
    if (waveMemory == nullptr)
        throw std::bad_alloc();

    for (int j = 0; j < keyCount; ++j)
        for (int k = 0; k < drawbarCount; ++k)
            keyToWheel[j][k] = ToneWheelWiring::keyToWheelTable[static_cast<std::size_t> (j)][static_cast<std::size_t> (k)];

    complexWheels = true;

    for (auto* manual : { &upper, &lower })
        for (int j = 0; j < keyCount; ++j)
        {
            for (int k = 0; k < drawbarCount - 1; ++k)
                manual->threshold[j][k] = nextUniform() * thresholdSpread + lowestThreshold;
            manual->threshold[j][drawbarCount - 1] = lowestThreshold;
        }

    for (int k = 0; k < drawbarCount; ++k)
        trim[k] = drawbarTrimTable[k];

    percDecayRate = 1.0f / (sampleRate * fastTime);

    driftLine.resize (static_cast<int> (sampleRate * driftLineSeconds));
    bassFilter.set (clampCutoff (0.006f * referenceRate / sampleRate), 0.3f);
    trebleFilter.set (clampCutoff (0.55f * referenceRate / sampleRate), 0.3f);
    percLowpass.set (clampCutoff (0.44f * referenceRate / sampleRate), 0.2f);
    percHighpass.set (clampCutoff (0.08f * referenceRate / sampleRate), 0.2f);

    buildWheelWaves();
    buildHumWave();
    setResistorWires (1);
    reset();
}

//==============================================================================
// Tuning and wheels

void ToneWheelGenerator::setTuning (float referencePitch)
{
    buildFrequencyTable (referencePitch);
    buildWheelWaves();
    buildHumWave();
    applyGeneratorModel();
}

std::array<float, ToneWheelWaveTables::noteCount> ToneWheelGenerator::frequenciesFor (float referencePitch)
{
    std::array<float, ToneWheelWaveTables::noteCount> frequencies {};
    double frequency = referencePitch * (1.0 / 64.0) * (semitoneRatio * semitoneRatio * semitoneRatio);
    for (auto& note : frequencies)
    {
        note = static_cast<float> (frequency);
        frequency *= semitoneRatio;
    }
    return frequencies;
}

void ToneWheelGenerator::buildFrequencyTable (float referencePitch)
{
    noteFrequency = frequenciesFor (referencePitch);
}

void ToneWheelGenerator::buildWheelWaves()
{
    // Periods and the bare loops come from the set shared by every generator
    // of this rate and tuning; each generator adds its own small offsets.
    waveTables = ToneWheelWaveTables::acquire (sampleRate, noteFrequency, loopCapacity);
    copyWheelWaves (*waveTables);
}

void ToneWheelGenerator::offerTuning (float referencePitch)
{
    tuningOffer.offer (ToneWheelWaveTables::acquire (sampleRate, frequenciesFor (referencePitch), loopCapacity));
}

bool ToneWheelGenerator::adoptOfferedTuning()
{
    return tuningOffer.takeOffered ([this] (const ToneWheelWaveTables& tables)
    {
        noteFrequency = tables.noteFrequency;
        copyWheelWaves (tables);
        copyHumWave (tables);
        applyGeneratorModel();
    });
}

void ToneWheelGenerator::copyWheelWaves (const ToneWheelWaveTables& tables)
{
    // A bank at rest first catches up with the waves it was playing.
    if (wheelsStale)
        bringWheelsUpToDate();

    for (int wheel = 1; wheel <= wheelCount; ++wheel)
        wheelPeriod[wheel] = tables.period[static_cast<std::size_t> (wheel)];

    for (auto& phase : wheelPhase)
        phase = 0;

    for (int wheel = 1; wheel <= wheelCount; ++wheel)
    {
        const auto& bare = tables.wave[static_cast<std::size_t> (wheel)];
        float* sine = loop (sineLoops + wheel);

        if (wheel <= complexWheelCount)
        {
            const auto& complex = tables.complex[static_cast<std::size_t> (wheel)];
            std::copy (bare.begin(), bare.end(), sine);
            std::copy (complex.begin(), complex.end(), loop (complexLoops + wheel));
        }
        else
        {
            const float offset = nextUniform() * wheelOffsetRange;
            for (std::size_t j = 0; j < bare.size(); ++j)
                sine[j] = bare[j] + offset;
        }
    }

    classTablesStale.store (true, std::memory_order_release);
}

void ToneWheelGenerator::buildHumWave()
{
    copyHumWave (*waveTables);
}

void ToneWheelGenerator::copyHumWave (const ToneWheelWaveTables& tables)
{
    humIndex = 0;
    const auto& bare = tables.hum;
    humLength = static_cast<int> (bare.size());
    float* hum = loop (humLoop);

    // The noise runs through the key-click filter, so the hum carries the
    // click colour of the moment it is built.
    for (int j = 0; j < humLength; ++j)
    {
        const double u = nextChaoticNoise();
        const float noise = clickFilter.lowpassWithoutGuard (static_cast<float> (0.1 * u));
        hum[j] = bare[static_cast<std::size_t> (j)] + noise;
    }
}

void ToneWheelGenerator::applyGeneratorModel()
{
    struct Taper
    {
        int limit;
        float up;
        float down;
    };

    // Boost 1..3 and Cut 1..3: the taper changes slope at wheel 25, 52 or 72.
    constexpr Taper tapers[7] = {
        { 0, 0.0f, 0.0f },
        { 25, 0.02f, -0.0075f },  { 52, 0.009f, -0.0128f },  { 72, 0.006f, -0.0263f },
        { 25, -0.02f, 0.0075f },  { 52, -0.009f, 0.0128f },  { 72, -0.006f, 0.0263f },
    };

    if (wheelsStale)
        bringWheelsUpToDate();

    const Taper taper = (shapeIndex >= 0 && shapeIndex < 7) ? tapers[shapeIndex] : tapers[0];
    const auto& level = models[static_cast<std::size_t> (modelIndex)].level;

    float t = 1.0f;
    for (int wheel = 1; wheel <= wheelCount; ++wheel)
    {
        t += wheel < taper.limit ? taper.up : taper.down;

        const bool inverted = wheel >= firstInvertedWheel && wheel <= lastInvertedWheel;
        const float polarity = inverted ? -1.0f : 1.0f;

        if (inverted)
            wheelPhase[wheel] = wheelPeriod[wheel] / 3;
        else if (wheel > lastInvertedWheel)
            wheelPhase[wheel] = wheelPeriod[wheel] / 2;

        const float gain = t * level[wheel];
        const int period = wheelPeriod[wheel];
        float* active = loop (activeLoops + wheel);
        const float* sine = loop (sineLoops + wheel);

        if (wheel <= complexWheelCount && complexWheels)
        {
            const float* complex = loop (complexLoops + wheel);
            for (std::size_t j = 0; j < static_cast<std::size_t> (period); ++j)
                active[j] = gain * complex[j];
        }
        else
        {
            for (std::size_t j = 0; j < static_cast<std::size_t> (period); ++j)
                active[j] = gain * (polarity * sine[j]);
        }
    }

    classTablesStale.store (true, std::memory_order_release);
}

//==============================================================================
// Models and wiring

int ToneWheelGenerator::getModelCount() const
{
    return static_cast<int> (models.size());
}

const char* ToneWheelGenerator::getModelName (int n) const
{
    if (n < 0 || n >= getModelCount())
        return "ERROR!";
    return models[static_cast<std::size_t> (n)].name;
}

void ToneWheelGenerator::setGeneratorModel (int n)
{
    if (n < 0 || n >= getModelCount())
        return;

    modelIndex = n;
    applyGeneratorModel();
}

void ToneWheelGenerator::setGeneratorShape (int shape)
{
    shapeIndex = shape;
    applyGeneratorModel();
}

void ToneWheelGenerator::setComplexWheels (bool on)
{
    complexWheels = on;
    applyGeneratorModel();
}

void ToneWheelGenerator::setResistorWires (int set)
{
    if (set < 0 || set >= resistorSetCount)
        return;

    const auto& wires = resistorWireTable[static_cast<std::size_t> (set)];
    for (int j = 0; j < keyCount; ++j)
        for (int k = 0; k < drawbarCount; ++k)
        {
            const int ohms = wires[static_cast<std::size_t> (j)][static_cast<std::size_t> (k)];
            contactGain[j][k] = ohms > 0 ? 15.0f / static_cast<float> (ohms) : 0.0f;
        }
    markFoldedWeightsDirty();
}

void ToneWheelGenerator::setFoldback16 (bool on)
{
    for (int j = 0; j < 12; ++j)
        keyToWheel[j][0] = ToneWheelWiring::keyContactWheel (j, 0, on);
    markFoldedWeightsDirty();
}

const char* ToneWheelGenerator::getVersionText()
{
    return "MRV-II v.2.2 - 23-OCT-2023";
}

//==============================================================================
// Keys

void ToneWheelGenerator::pressKey (ManualKeys& manual, int key)
{
    manual.down[key] = true;
    manual.attack[key] = manual.keySpeed / sampleRate;
    manual.burstLength = static_cast<int> ((nextUniform() * 50.0f + 50.0f) * clickLength);
    manual.pressTime[key] = secondCounter;
    manual.soundingKeys |= keyBit (key);
}

void ToneWheelGenerator::releaseKey (ManualKeys& manual, int key, int releaseVelocity, Burst& bounceBurst)
{
    // A release of 14..20 ms.
    manual.release[key] = (50.0f + 20.0f * static_cast<float> (random.next()) / 32768.0f) / sampleRate;

    const float velocity = static_cast<float> (releaseVelocity) / 127.0f;
    manual.releaseClick[key] = velocity * velocity * releaseClickLevel;

    // A short tap lets the contacts bounce.
    const int sincePress = std::abs (secondCounter - manual.pressTime[key]);
    if (manual.down[key] && sincePress < static_cast<int> (sampleRate * shortTapSeconds))
    {
        manual.burstLength = static_cast<int> ((bounce - 25.0f) * static_cast<float> (random.next()) / 32768.0f + 25.0f);
        bounceBurst.active = true;
        bounceBurst.counter = 0;
    }

    manual.down[key] = false;
}

void ToneWheelGenerator::updateKeyPairs()
{
    // Which key pairs touch changes only when an upper key goes up or down.
    for (int j = 0; j < keyPairKeyCount; ++j)
    {
        std::uint8_t pressed = 0;
        const auto& pairs = keyPairTable[static_cast<std::size_t> (j)];
        for (int p = 0; p < ToneWheelWiring::maxKeyPairsPerKey; ++p)
        {
            const int partner = pairs[static_cast<std::size_t> (p)].partner;
            if (partner >= 0 && upper.down[partner])
                pressed = static_cast<std::uint8_t> (pressed | (1u << p));
        }
        keyPairsPressed[j] = pressed;
    }
}

void ToneWheelGenerator::startPedalPressBurst()
{
    pedalPressBurst = true;
    pedalBurstCounter = 0;
}

void ToneWheelGenerator::startPedalReleaseBurst()
{
    pedalReleaseBurst = true;
    pedalBurstCounter = 0;
}

void ToneWheelGenerator::keyOn (int manual, int key)
{
    if (key < lowestKey || key > highestKey || manual < 0 || manual >= manualCount)
        return;

    const int j = key - lowestKey;
    releasedWhileHeld[manual][j] = false;
    if (keyDown[manual][j])
        return;

    if (manual == 1)
    {
        anyUpperDown = true;
        pressKey (upper, j);
        updateKeyPairs();
    }

    // In split mode the lowest 25 lower keys play only the pedals.
    if (manual == 2 && ! (pedalsToLower == 2 && j < pedalCount))
        pressKey (lower, j);

    if (manual == pedalManual && j < pedalCount)
    {
        pedalDown[j] = true;
        soundingPedals |= 1u << j;
        startPedalPressBurst();
        if (bassDecayRate > 0.0f)
            lastPedal = j;
    }

    updateKeyCountCompensation();
    keyDown[manual][j] = true;
    markFoldedWeightsDirty();
}

void ToneWheelGenerator::keyOff (int manual, int key, int releaseVelocity)
{
    if (key < lowestKey || key > highestKey || manual < 0 || manual >= manualCount)
        return;

    const int j = key - lowestKey;
    releasedWhileHeld[manual][j] = true;
    if (hold[manual])
        return;

    if (manual == 1)
    {
        releaseKey (upper, j, releaseVelocity, upperBounceBurst);
        anyUpperDown = std::any_of (std::begin (upper.down), std::end (upper.down), [] (bool down) { return down; });
        updateKeyPairs();
    }

    if (manual == 2)
        releaseKey (lower, j, releaseVelocity, lowerBounceBurst);

    if (manual == pedalManual && j < pedalCount)
    {
        if (bassDecayRate > 0.0f)
            lastPedal = j;
        pedalDown[j] = false;
        if (keyDown[manual][j])
            startPedalReleaseBurst();
    }

    updateKeyCountCompensation();
    keyDown[manual][j] = false;
    markFoldedWeightsDirty();
}

void ToneWheelGenerator::setSustain (int manual, bool on)
{
    if (manual < 0 || manual >= manualCount)
        return;

    hold[manual] = on;
    if (on)
        return;

    // Keys let go while the hold was on release now, softly.
    constexpr int heldReleaseVelocity = 32;

    if (manual == 1)
    {
        for (int j = 0; j < keyCount; ++j)
            if (upper.down[j] && releasedWhileHeld[1][j])
                keyOff (1, lowestKey + j, heldReleaseVelocity);
    }
    else if (manual == 2)
    {
        // Pedals played from the lower manual are held by its hold, too;
        // only the first 25 keys have a pedal.
        for (int j = 0; j < keyCount; ++j)
        {
            const bool pedalHeld = j < pedalCount && pedalDown[j];
            if ((lower.down[j] || pedalHeld) && releasedWhileHeld[2][j])
                keyOff (2, lowestKey + j, heldReleaseVelocity);
        }
    }
}

void ToneWheelGenerator::setPedalsToLower (int mode)
{
    if (mode < 0 || mode > 2)
        return;

    pedalsToLower = mode;
    pedalManual = mode == 0 ? pedalManualWhenAlone : pedalManualOnLower;

    if (mode == 0)
        releasePedalsFromPedalManual();

    updateDrawbarLoading();
}

void ToneWheelGenerator::releasePedalsFromPedalManual()
{
    constexpr int manual = pedalManualWhenAlone;

    for (int u = pedalCount - 1; u >= 0; --u)
    {
        releasedWhileHeld[manual][u] = true;
        if (hold[manual])
            continue;

        if (bassDecayRate > 0.0f)
            lastPedal = u;
        pedalDown[u] = false;
        if (keyDown[manual][u])
            startPedalReleaseBurst();
        updateKeyCountCompensation();
        keyDown[manual][u] = false;
    }
}

//==============================================================================
// Drawbars and settings

void ToneWheelGenerator::setDrawbar (ManualKeys& manual, int drawbar, float x)
{
    manual.raw[drawbar] = x * x;
    manual.gain[drawbar] = x * x * trim[drawbar];
    markFoldedWeightsDirty();
}

void ToneWheelGenerator::setUpperDrawbar (int drawbar, float x)
{
    if (drawbar < 0 || drawbar >= drawbarCount)
        return;

    // The percussion borrows the 1' drawbar: while it is on, the value is only kept.
    constexpr int oneFoot = drawbarCount - 1;
    if (drawbar == oneFoot)
    {
        savedOneFoot = x;
        if (! percOn)
            setDrawbar (upper, drawbar, x);
    }
    else
    {
        setDrawbar (upper, drawbar, x);
    }

    updateDrawbarLoading();
}

void ToneWheelGenerator::setLowerDrawbar (int drawbar, float x)
{
    if (drawbar < 0 || drawbar >= drawbarCount)
        return;

    setDrawbar (lower, drawbar, x);
    updateDrawbarLoading();
}

void ToneWheelGenerator::setDrawbarTrim (int drawbar, float factor)
{
    if (drawbar < 0 || drawbar >= drawbarCount)
        return;

    trim[drawbar] = factor * drawbarTrimTable[drawbar];
}

void ToneWheelGenerator::updateDrawbarLoading()
{
    pedalActivity = (pedal16Level + pedal8Level) * pedalActivityScale;

    float upperSum = 0.0f;
    float lowerSum = 0.0f;
    int upperLoad = 0;
    int lowerLoad = 0;
    for (int k = 0; k < drawbarCount; ++k)
    {
        upperSum += upper.raw[k];
        lowerSum += lower.raw[k];
        if (upper.raw[k] > 0.0f)
            upperLoad += drawbarLoading[k];
        if (lower.raw[k] > 0.0f)
            lowerLoad += drawbarLoading[k];
    }

    upper.keySpeed = fullKeySpeed - static_cast<float> (upperLoad);
    lower.keySpeed = fullKeySpeed - static_cast<float> (lowerLoad);

    const float upperLevel = std::min (1.0f, upperSum);
    const float lowerLevel = std::min (1.0f, lowerSum);

    upperBounceGain = keyClick * upperLevel * bounceClickScale;
    lowerBounceGain = keyClick * lowerLevel * bounceClickScale;
    pedalPressGain = pedalActivity * keyClick;
    pedalReleaseGain = pedalPressGain * pedalReleaseClickScale;

    upper.comp = 1.0f - 0.25f * upperLevel;
    lower.comp = 1.0f - 0.25f * lowerLevel;
}

void ToneWheelGenerator::updateKeyCountCompensation()
{
    int count = 0;
    for (int j = keyCount - 1; j >= 0 && count < maxCompensatedKeys; --j)
        if (upper.down[j] || lower.down[j])
            ++count;

    outGainTarget = 0.9f - 0.02f * static_cast<float> (count);
    keyPairLeakGain = 1.0f - 0.07f * static_cast<float> (count);
    crosstalkUsed = outGainTarget * crosstalk;
    markFoldedWeightsDirty();
}

void ToneWheelGenerator::setKeyClick (float x)
{
    keyClick = 0.25f * x + 0.05f;
    percussionOnBurstGain = keyClick * 0.25f;
    updateDrawbarLoading();
}

void ToneWheelGenerator::setLeakage (float x)
{
    leakage = 0.004f * x;
}

void ToneWheelGenerator::setCrosstalk (float x)
{
    crosstalk = 0.0075f * x * x + 0.0005f;
    crosstalkUsed = crosstalk * outGainTarget;
}

void ToneWheelGenerator::setCrosstalkShape (float x)
{
    crosstalkShapeTop = 0.14f * x + 0.01f;
    crosstalkShapeBottom = 0.075f * (1.0f - x) + 0.005f;
    markFoldedWeightsDirty();
}

void ToneWheelGenerator::setSwell (float gain)
{
    swell = gain * 0.87f + 0.03f;
}

void ToneWheelGenerator::reset()
{
    // Every setting at its middle; the engine sends the real values next.
    constexpr float middle = 0.5f;

    modelIndex = 0;
    shapeIndex = 0;
    applyGeneratorModel();

    setLeakage (0.0f);
    setCrosstalk (middle);
    setCrosstalkShape (middle);

    setPercussionFastDecay (middle);
    setPercussionSlowDecay (middle);
    setPercussionNormLevel (middle);
    setPercussionSoftLevel (middle);
    setPercussionDropOut (middle);
    setPercussionLevel (middle);

    setVibratoDepth (middle);
    setVibratoMix (middle);
    setKeyClickLength (middle);
    setKeyClickColor (middle);
    setKeyClickRelease (middle);
    setKeyClickBounce (middle);
    setPedalsToLower (0);
    setComplexWheels (true);
    setParadiseMod (false);
    setPercussion (true);

    for (int k = 0; k < drawbarCount; ++k)
        setUpperDrawbar (k, k <= 2 ? 1.0f : 0.0f);
    for (int k = 0; k < drawbarCount; ++k)
        setLowerDrawbar (k, (k == 0 || k == 2) ? 1.0f : 0.0f);

    setPedalDrawbar16 (0.0f);
    setPedalDrawbar8 (0.0f);
    setBassDecay (0.0f);
    setKeyClick (middle);

    setPercussionVolume (true);
    setPercussionDecay (true);
    setPercussionHarmonic (true);
    setVibratoUpper (true);
    setVibratoLower (true);
    setVibratoChorus (5);
}

//==============================================================================
// Key click, percussion, scanner and pedals

void ToneWheelGenerator::setKeyClickColor (float x)
{
    const float b = referenceRate / sampleRate * (0.4f * x + 0.8f);
    clickFilter.set (clampCutoff (0.38f * b), 0.0f);
}

void ToneWheelGenerator::setKeyClickRelease (float x)
{
    releaseClickLevel = 0.85f * x;
}

void ToneWheelGenerator::setKeyClickBounce (float x)
{
    bounce = 900.0f * x + 50.0f;
}

void ToneWheelGenerator::setKeyClickLength (float x)
{
    clickLength = x + 0.5f;
}

void ToneWheelGenerator::setPercussion (bool on)
{
    percOn = on;
    constexpr int oneFoot = drawbarCount - 1;

    if (on)
    {
        percCharge = 1.0f;
        upper.raw[oneFoot] = 0.0f;
        upper.gain[oneFoot] = 0.0f;
        markFoldedWeightsDirty();

        if (anyUpperDown)
        {
            upper.burstLength = static_cast<int> ((50.0f + 50.0f * static_cast<float> (random.next()) / 32768.0f) * clickLength);
            percussionOnBurst.active = true;
            percussionOnBurst.counter = 0;
        }
    }
    else
    {
        setDrawbar (upper, oneFoot, savedOneFoot);
        updateDrawbarLoading();
        percLowpass.s1 = percLowpass.s2 = 0.0f;
        percHighpass.s1 = percHighpass.s2 = 0.0f;
    }

    updateDrawbarLoading();
    setPercussionVolume (percSoft);
}

void ToneWheelGenerator::setPercussionVolume (bool soft)
{
    percSoft = soft;
    if (! percOn)
    {
        upperDropout = 1.0f;
        return;
    }

    percGain = percLevel * (soft ? softLevel : normLevel);
    upperDropout = soft ? 1.0f : dropoutLevel;
}

void ToneWheelGenerator::setPercussionDecay (bool fast)
{
    percFast = fast;
    percDecayRate = 1.0f / (sampleRate * (fast ? fastTime : slowTime));
}

void ToneWheelGenerator::setPercussionHarmonic (bool third)
{
    percHarmonic = 3 + (third ? 1 : 0);
    markFoldedWeightsDirty();
}

void ToneWheelGenerator::setPercussionFastDecay (float x)
{
    fastTime = (x + 0.5f) * 0.35f;
    setPercussionDecay (percFast);
}

void ToneWheelGenerator::setPercussionSlowDecay (float x)
{
    slowTime = (x + 0.5f) * 0.95f;
    setPercussionDecay (percFast);
}

void ToneWheelGenerator::setPercussionNormLevel (float x)
{
    normLevel = (x + 0.5f) * 2.6f;
    setPercussionVolume (percSoft);
}

void ToneWheelGenerator::setPercussionSoftLevel (float x)
{
    softLevel = (x + 0.5f) * 1.3f;
    setPercussionVolume (percSoft);
}

void ToneWheelGenerator::setPercussionDropOut (float x)
{
    dropoutLevel = 0.5f * x + 0.5f;
    setPercussionVolume (percSoft);
}

void ToneWheelGenerator::setPercussionLevel (float x)
{
    percLevel = 1.6f * x + 0.2f;
    setPercussionVolume (percSoft);
}

void ToneWheelGenerator::setParadiseMod (bool on)
{
    paradise = on;
    percCharge = 1.0f;
}

void ToneWheelGenerator::setVibratoChorus (int mode)
{
    scanner.setVibratoChorus (mode);
}

void ToneWheelGenerator::setVibratoDepth (float x)
{
    scanner.setVibratoDepth (x);
}

void ToneWheelGenerator::setVibratoMix (float x)
{
    scanner.setVibratoMix (x);
}

void ToneWheelGenerator::setVibratoUpper (bool on)
{
    vibratoUpper = on;
}

void ToneWheelGenerator::setVibratoLower (bool on)
{
    vibratoLower = on;
}

void ToneWheelGenerator::setPedalDrawbar16 (float x)
{
    pedal16Level = x * x * 0.65f;
    updateDrawbarLoading();
}

void ToneWheelGenerator::setPedalDrawbar8 (float x)
{
    pedal8Level = x * x * 0.6f;
    updateDrawbarLoading();
}

void ToneWheelGenerator::setBassDecay (float x)
{
    if (x > 0.0f)
    {
        bassDecayRate = 1.0f / (x * sampleRate * 2.0f);
    }
    else
    {
        bassDecayRate = 0.0f;
        lastPedal = noPedal;
    }
}

//==============================================================================
// Rendering

double ToneWheelGenerator::nextChaoticNoise()
{
    // x = frac (seed^2), seed = x + 19: cheap, deterministic noise in -1..1.
    double x = noiseSeed * noiseSeed;
    x -= static_cast<double> (static_cast<int> (x));
    noiseSeed = x + 19.0;
    return 2.0 * (x - 0.5);
}

void ToneWheelGenerator::advanceWheels (float& lowSum, float& topSum)
{
    // Phases first, four wheels at a time: a phase that reaches its period,
    // or lies beyond it because a rebuild shortened the loop, returns to 0
    // (the silent slot 0 has period 0 and stays at 0).
    static_assert (wheelSlots % groupSize == 0, "the phases advance four at a time");
#pragma GCC unroll 23
    for (int wheel = 0; wheel < wheelSlots; wheel += groupSize)
    {
        const Int4 next = loadInt4 (wheelPhase + wheel) + 1;
        storeInt4 (wheelPhase + wheel, next & (next < loadInt4 (wheelPeriod + wheel)));
    }
    compilerBarrier(); // the reads below take the phases from memory, not from vector lanes

    const float* waves = loop (activeLoops);
    float low = waves[loopCapacity + wheelPhase[1]];
    wheelOutput[1] = low;
    for (int wheel = 2; wheel <= complexWheelCount; ++wheel)
    {
        const float value = waves[wheel * loopCapacity + wheelPhase[wheel]];
        wheelOutput[wheel] = value;
        low += value;
    }

    // Wheels above 12 pick up their neighbours; neighbours above the wheel
    // still hold the previous sample, as does the leak bus.
    CrosstalkPass pass { wheelOutput, wheelPhase, waves, leakBus, crosstalkUsed, low, 0.0f };
    crosstalkAllWheels (pass);

    lowSum = pass.lowSum;
    topSum = pass.topSum;
}

template <bool isUpper>
void ToneWheelGenerator::renderManualKeys (ManualKeys& manual, float (&bus)[drawbarCount])
{
    // The busbars live in registers across the keys: drawbars 16'..4', 2 2/3'..1 1/3'
    // and 1' apart. Every lane adds exactly what the busbar alone would.
    Float4 busLow {};
    Float4 busHigh {};
    float busTop = 0.0f;
    float percussionInput = percInput;
    const int harmonic = percHarmonic;

    // Only keys that sound are visited, from the top key down.
    std::uint64_t pending = manual.soundingKeys;
    while (pending != 0)
    {
        const int j = topKey - __builtin_ctzll (pending);
        pending &= pending - 1;

        float& travel = manual.travel[j];

        if (manual.down[j] && travel >= 1.0f)
        {
            // Fully down: every contact at full gain.
            const int* wheels = keyToWheel[j];
            const float* gains = contactGain[j];
            const float* w = wheelOutput;

            busLow += Float4 { w[wheels[0]], w[wheels[1]], w[wheels[2]], w[wheels[3]] } * load4 (gains);
            busHigh += Float4 { w[wheels[4]], w[wheels[5]], w[wheels[6]], w[wheels[7]] } * load4 (gains + 4);
            busTop += w[wheels[8]] * gains[8];

            if constexpr (isUpper)
            {
                if (keyPairsPressed[j] != 0)
                    addKeyPairLeaks (j);

                percussionInput = harmonic == 3 ? busLow[3] : busHigh[0];
            }
        }
        else if (manual.down[j] || travel > 0.0f)
        {
            // Moving: the contacts ramp and click one by one.
            float busbar[drawbarCount];
            store4 (busbar, busLow);
            store4 (busbar + 4, busHigh);
            busbar[drawbarCount - 1] = busTop;

            if (manual.down[j])
                percussionInput = closeContacts<isUpper> (manual, j, busbar, percussionInput);
            else
                percussionInput = openContacts<isUpper> (manual, j, busbar, percussionInput);

            busLow = load4 (busbar);
            busHigh = load4 (busbar + 4);
            busTop = busbar[drawbarCount - 1];
        }
        else
        {
            travel = 0.0f;
            manual.soundingKeys &= ~keyBit (j);
        }
    }

    store4 (bus, busLow);
    store4 (bus + 4, busHigh);
    bus[drawbarCount - 1] = busTop;
    percInput = percussionInput;
}

void ToneWheelGenerator::addKeyPairLeaks (int key)
{
    const auto& pairs = keyPairTable[static_cast<std::size_t> (key)];
    for (int p = 0; p < ToneWheelWiring::maxKeyPairsPerKey; ++p)
        if ((keyPairsPressed[key] & (1u << p)) != 0)
            keyPairLeak += wheelOutput[pairs[static_cast<std::size_t> (p)].wheel];
}

template <bool isUpper>
float ToneWheelGenerator::closeContacts (ManualKeys& manual, int j, float (&busbar)[drawbarCount], float percussionInput)
{
    const int* wheels = keyToWheel[j];
    const float* gains = contactGain[j];
    const float* thresholds = manual.threshold[j];
    float* levels = manual.contact[j];
    const float noise = clickNoise;
    const int harmonic = percHarmonic;

    const float travel = manual.travel[j] += manual.attack[j];
    for (int k = 0; k < drawbarCount; ++k)
    {
        if (travel > thresholds[k] && levels[k] < 1.0f)
        {
            levels[k] += contactRamp;
            busbar[k] += noise * gains[k];
            if constexpr (isUpper)
                percussionInput = noise * gains[harmonic];
        }
        busbar[k] += wheelOutput[wheels[k]] * gains[k] * levels[k];
    }

    if constexpr (isUpper)
    {
        percussionInput += wheelOutput[wheels[harmonic]] * gains[harmonic] * levels[harmonic];
        if (percOn)
            percussionInput += gains[drawbarCount - 1] * noise;
    }

    return percussionInput;
}

template <bool isUpper>
float ToneWheelGenerator::openContacts (ManualKeys& manual, int j, float (&busbar)[drawbarCount], float percussionInput)
{
    const int* wheels = keyToWheel[j];
    const float* gains = contactGain[j];
    const float* thresholds = manual.threshold[j];
    float* levels = manual.contact[j];

    const float travel = manual.travel[j] -= manual.release[j];
    const float click = manual.releaseClick[j] * clickNoise;
    for (int k = 0; k < drawbarCount; ++k)
    {
        if (travel < thresholds[k] && levels[k] > 0.0f)
        {
            levels[k] -= contactRamp;
            busbar[k] += click;
            if constexpr (isUpper)
                percussionInput += click;
        }
        busbar[k] += wheelOutput[wheels[k]] * gains[k] * levels[k];
    }

    return percussionInput;
}

inline float ToneWheelGenerator::renderPedals (int pedal) const
{
    const float* w = wheelOutput + pedal;
    const float second = w[pedal < lowPedalCount ? lowPedalSecondTap : highPedalSecondTap];

    return (w[pedalTapOffset[0]] + 0.8f * second + 0.4f * w[pedalTapOffset[2]] + 0.4f * w[pedalTapOffset[3]]) * pedal16Level
           + (0.65f * w[pedalTapOffset[2]] + 0.65f * w[pedalTapOffset[3]] + 0.55f * w[pedalTapOffset[4]] + 0.3f * w[pedalTapOffset[5]]
              + 0.25f * w[pedalTapOffset[6]] + 0.2f * w[pedalTapOffset[7]])
                 * pedal8Level;
}

float ToneWheelGenerator::renderPedalVoices()
{
    float sum = 0.0f;

    // Only sounding pedals are visited, lowest first.
    std::uint32_t pending = soundingPedals;
    while (pending != 0)
    {
        const int j = __builtin_ctz (pending);
        const std::uint32_t bit = 1u << j;
        pending ^= bit;

        float& travel = pedalTravel[j];
        if (pedalDown[j])
        {
            if (travel >= 1.0f)
            {
                sum += renderPedals (j);
            }
            else
            {
                travel += pedalAttack;
                sum += renderPedals (j) * travel;
            }
        }
        else if (travel > 0.0f)
        {
            // Only the last pedal played sustains with the bass decay.
            travel -= j == lastPedal ? bassDecayRate : pedalRelease;
            sum += renderPedals (j) * travel;
        }
        else
        {
            travel = 0.0f;
            soundingPedals &= ~bit;
        }
    }

    return sum;
}

float ToneWheelGenerator::renderSample()
{
    if (wheelsStale)
        bringWheelsUpToDate();
    markFoldedWeightsDirty(); // keys may reach the bottom here: the block renderer folds them afresh

    // 1. Counters.
    if (++secondCounter > secondCounterLimit)
        secondCounter = 0;
    keyPairLeak = 0.0f;

    // 2.-5. Wheels, crosstalk and the leak bus for the next sample.
    float lowSum = 0.0f;
    float topSum = 0.0f;
    advanceWheels (lowSum, topSum);

    const float* w = wheelOutput;
    const float six = w[8] + w[11] + w[15] + w[25] + w[59] + w[82];
    leakBus = (six + topSum) * crosstalkShapeTop + lowSum * crosstalkShapeBottom;

    // 6.-7. Mains hum, click noise and click bursts.
    const float hum = nextHumSample();
    float upperBounce, lowerBounce, pedalClick;
    renderClickBursts (six, upperBounce, lowerBounce, pedalClick);

    // 8.-9. Keys onto the busbars; key-pair leaks join the leak bus.
    renderManualKeys<true> (upper, upperBus);
    renderManualKeys<false> (lower, lowerBus);
    leakBus += keyPairLeakGain * keyPairLeak;

    // 10. Pedals, only while a pedal drawbar is out.
    const float pedals = pedalActivity > 0.0f ? renderPedalVoices() : 0.0f;

    // 11.-19. Manual signals, percussion and the output stage.
    float upperSum = upperBus[0] * upper.gain[0];
    float lowerSum = lowerBus[0] * lower.gain[0];
    for (int k = 1; k < drawbarCount; ++k)
    {
        upperSum += upperBus[k] * upper.gain[k];
        lowerSum += lowerBus[k] * lower.gain[k];
    }

    const auto parts = splitOutput (upperSum, upperBounce, lowerSum, lowerBounce, pedals, pedalClick, six, hum);
    return finishOutput (scanner.process (parts.scannerInput), parts);
}
