// ToneWheelGenerator: rendering a block of samples. The same sound as
// renderSample, sample by sample, with three savings:
// - a busbar is linear in the wheel outputs, so the keys that are fully down
//   are folded into one weight per wheel (rebuilt when a key, a drawbar, the
//   wiring or the percussion harmonic changes), and a steady sample is one
//   dot product over the wheels per manual; only keys in travel take the
//   contact-by-contact path;
// - the wheels of a pitch class share their period, so their loops are kept
//   side by side and read one row per class;
// - while no key, pedal, click burst or leakage would let anyone hear them,
//   the wheels only count their phases; their outputs and the leak bus are
//   rebuilt before they are heard again, by running the bank over the last
//   few dozen samples (the crosstalk forgets where it started within a few
//   samples, so the rebuilt values agree with those of an uninterrupted bank
//   to rounding).
// Sums are taken in another order than renderSample takes them, so samples
// agree to rounding, not bit for bit.

#include "engine/tonewheel/ToneWheelGenerator.h"

#include "engine/dsp/HotLoop.h"
#include "engine/dsp/VectorLanes.h"
#include "engine/tonewheel/ToneWheelCrosstalk.h"
#include "engine/tonewheel/ToneWheelGeneratorSteps.h"

#include <algorithm>
#include <cstddef>

namespace
{
    using namespace ToneWheelCrosstalk;
    using ToneWheelWiring::keyPairKeyCount;
    using ToneWheelWiring::keyPairTable;
    using ToneWheelWiring::maxKeyPairsPerKey;

    constexpr int topKey = ToneWheelWiring::keyCount - 1;
    constexpr int firstTopWheel = 61;        // wheels 61.. feed the top part of the leak bus
    constexpr int firstOwnPeriodWheel = 85;  // wheels 85..91 each keep their own period
    constexpr int ownPeriodWheelCount = 7;
    constexpr int classWheels = 7;           // wheels k, k + 12, ... k + 72
    constexpr int classGroupCount = 21;      // wheels 1..84 as groups of four, from wheel 1
    constexpr int sixWheels[6] = { 8, 11, 15, 25, 59, 82 };

    // Samples of history that bring a resting wheel bank back to the values
    // an uninterrupted one holds: each sample the crosstalk passes on at most
    // about a quarter of what it held (at full crosstalk and the steepest
    // shape), so 48 samples leave nothing of where the rebuild started.
    constexpr int wheelWarmUpSamples = 48;

    std::uint64_t keyBit (int key) { return std::uint64_t { 1 } << (topKey - key); }

    using VectorLanes::Float8;
    using VectorLanes::load8;
    using VectorLanes::loadAligned4;

    float sumLanes (Float4 v)
    {
        alignas (16) float lanes[4];
        store4 (lanes, v);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }

    // Eight lanes: the sums over the wheels. They are one AVX register in the
    // wide build and two SSE registers in the baseline one, with the same
    // operations in the same order, so both builds give the same sums.
    float sumLanes (const Float8& v)
    {
        return ((v[0] + v[4]) + (v[1] + v[5])) + ((v[2] + v[6]) + (v[3] + v[7]));
    }

    // Groups of four wheels from wheel 13 to wheel 88: neighbours from
    // memory (below the group this sample's values, above it the previous
    // sample's), the loop samples from the class rows.
    template <int first>
    [[gnu::always_inline]] inline void crosstalkGroupFromLoops (float* output, Float4 loops, Float4 crosstalk, Float4 leakBus)
    {
        static_assert (groupIsIndependent (first), "a wheel of the group reads a new value of another");
        const Float4 neighbours = groupNeighbourSum<first> (output, std::make_index_sequence<crosstalkNeighbourCount - 1>());
        store4 (output + first, loops + crosstalk * (neighbours + leakBus));
    }

    template <std::size_t... groups>
    [[gnu::always_inline]] inline void crosstalkClassGroups (float* output, const Float4* loops, Float4 crosstalk, Float4 leakBus, std::index_sequence<groups...>)
    {
        // Group g (0-based from wheel 13) is loop group g + 3.
        (crosstalkGroupFromLoops<firstCrosstalkWheel + groupSize * static_cast<int> (groups)> (output, loops[groups + 3], crosstalk, leakBus), ...);
    }

    template <int wheel>
    inline void crosstalkSingle (float* output, float loopSample, float crosstalk, float leakBus)
    {
        const float neighbours = neighbourSum<wheel> (output, std::make_index_sequence<crosstalkNeighbourCount - 1>());
        output[wheel] = loopSample + crosstalk * (neighbours + leakBus);
    }
}

//==============================================================================
// Per-block state

struct ToneWheelGenerator::WheelSums
{
    Float8 leak {};
    Float8 upper {};
    Float8 lower {};
    Float8 percussion {};
};

struct ToneWheelGenerator::WheelPass
{
    // Phases and periods of the pitch classes (entry k - 1: wheel k's, the
    // class's), then of wheels 85..91, and a spare entry that stays at 0.
    // The periods are taken at the start of a block.
    static constexpr int phaseCount = 20;
    alignas (16) int phase[phaseCount] {};
    alignas (16) int period[phaseCount] {};
    int* classPhase = phase;
    int* ownPhase = phase + classCount;
    float upper = 0.0f;                         // the folded keys' share of this sample
    float lower = 0.0f;
    float percussion = 0.0f;
    float six = 0.0f;
    bool withUpper = false;
    bool withLower = false;
    bool withPercussion = false;
};

bool ToneWheelGenerator::wheelsHeard() const
{
    // Pedals read the wheels only while a pedal drawbar is out; every burst
    // and every key in travel hears the click noise, which carries six wheels.
    return (upper.soundingKeys | lower.soundingKeys) != 0
           || (soundingPedals != 0 && pedalActivity > 0.0f)
           || percussionOnBurst.active || upperBounceBurst.active || lowerBounceBurst.active
           || pedalPressBurst || pedalReleaseBurst
           || leakage != 0.0f;
}

void ToneWheelGenerator::buildWaitingTables()
{
    if (classTablesStale.exchange (false, std::memory_order_acquire))
        buildClassTables();
}

void ToneWheelGenerator::buildClassTables()
{
    for (int k = 1; k <= classCount; ++k)
    {
        const int period = wheelPeriod[k];
        float* rows = classRows (k);

        for (int m = 0; m < classWheels; ++m)
        {
            const int wheel = k + 12 * m;
            const int offset = ((wheelPhase[wheel] - wheelPhase[k]) % period + period) % period;
            classOffset[wheel] = offset;

            const float* wave = loop (activeLoops + wheel);
            for (int p = 0; p < period; ++p)
            {
                const int j = p + offset < period ? p + offset : p + offset - period;
                rows[static_cast<std::size_t> (p) * classLanes + static_cast<std::size_t> (m)] = wave[j];
            }
        }
    }
}

void ToneWheelGenerator::advanceWheelPhases (int samples)
{
    for (int wheel = 1; wheel <= wheelCount; ++wheel)
    {
        const int period = wheelPeriod[wheel];
        wheelPhase[wheel] = period > 0 ? (wheelPhase[wheel] + samples % period) % period : 0;
    }
}

//==============================================================================
// Folded keys

void ToneWheelGenerator::refreshLeakWeights()
{
    using ToneWheelWiring::wheelCrosstalkTable;

    // lowSum: wheels 1..12 themselves, and each crosstalk wheel's source
    // times its weight; wheels 13..36 read their sources (61..84) before
    // those are updated, so that share comes from the previous sample.
    float low[wheelSlots] {};
    for (int wheel = 1; wheel <= 12; ++wheel)
        low[wheel] = 1.0f;
    for (int wheel = 37; wheel <= wheelCount; ++wheel)
    {
        const auto& row = wheelCrosstalkTable[wheel - firstCrosstalkWheel];
        low[row.source] += row.weight;
    }

    for (int wheel = 0; wheel < wheelSlots; ++wheel)
    {
        float top = wheel >= firstTopWheel ? 1.0f : 0.0f;
        for (int six : sixWheels)
            if (six == wheel)
                top += 1.0f;
        leakWeights.weight[wheel] = low[wheel] * crosstalkShapeBottom + top * crosstalkShapeTop
                                    + static_cast<float> (keyPairCount[wheel]) * keyPairLeakGain;
    }

    for (int i = 0; i < lateLeakCount; ++i)
        lateLeakWeights[i] = wheelCrosstalkTable[lateLeakFirst - 48 - firstCrosstalkWheel + i].weight * crosstalkShapeBottom;
}

void ToneWheelGenerator::foldKey (ManualKeys& manual, int key)
{
    const bool isUpper = &manual == &upper;
    auto& weights = isUpper ? upperWeights : lowerWeights;

    for (int k = 0; k < drawbarCount; ++k)
        weights.weight[keyToWheel[key][k]] += manual.gain[k] * contactGain[key][k];

    if (isUpper)
    {
        percussionWeights.weight[keyToWheel[key][percHarmonic]] += contactGain[key][percHarmonic];

        if (key < keyPairKeyCount && keyPairsPressed[key] != 0)
        {
            const auto& pairs = keyPairTable[static_cast<std::size_t> (key)];
            for (int p = 0; p < maxKeyPairsPerKey; ++p)
                if ((keyPairsPressed[key] & (1u << p)) != 0)
                {
                    const int wheel = pairs[static_cast<std::size_t> (p)].wheel;
                    ++keyPairCount[wheel];
                    leakWeights.weight[wheel] += keyPairLeakGain;
                }
        }
        upperFolded |= keyBit (key);
    }
    else
    {
        lowerFolded |= keyBit (key);
    }
}

void ToneWheelGenerator::rebuildFoldedWeights()
{
    upperWeights = {};
    lowerWeights = {};
    percussionWeights = {};
    std::fill (std::begin (keyPairCount), std::end (keyPairCount), std::uint8_t { 0 });
    upperFolded = 0;
    lowerFolded = 0;
    refreshLeakWeights();

    for (auto* manual : { &upper, &lower })
        for (int j = topKey; j >= 0; --j)
            if ((manual->soundingKeys & keyBit (j)) != 0 && manual->down[j] && manual->travel[j] >= 1.0f)
                foldKey (*manual, j);
}

//==============================================================================
// The wheel bank, one sample

template <int products>
[[gnu::always_inline]] inline void ToneWheelGenerator::sumOverWheels (const float* out, const ToneWheelGenerator& g, WheelSums& sums)
{
    for (int v = 0; v < paddedWheelSlots; v += 8)
    {
        const Float8 o = load8 (out + v);
        sums.leak += o * load8 (g.leakWeights.weight + v);
        if constexpr ((products & upperProduct) != 0)
            sums.upper += o * load8 (g.upperWeights.weight + v);
        if constexpr ((products & lowerProduct) != 0)
            sums.lower += o * load8 (g.lowerWeights.weight + v);
        if constexpr ((products & percussionProduct) != 0)
            sums.percussion += o * load8 (g.percussionWeights.weight + v);
    }
}

MRV_HOT_LOOP void ToneWheelGenerator::runWheelPass (WheelPass& pass, bool withKeys)
{
    float* const out = wheelOutput;

    // Phases: each pitch class and each of the top wheels moves one step; a
    // phase at or past its period (a rebuild may shorten it) starts over.
    for (int i = 0; i < WheelPass::phaseCount; i += 4)
    {
        const Int4 next = VectorLanes::loadAlignedInt4 (pass.phase + i) + 1;
        storeInt4 (pass.phase + i, next & (next < VectorLanes::loadAlignedInt4 (pass.period + i)));
    }

    // Loop samples of wheels 1..84, turned from rows (one class, seven
    // octaves) into groups of four consecutive wheels (one octave, four
    // classes): wheels 12 m + 4 c + 1 .. + 4 land in loops[3 m + c].
    Float4 loops[classGroupCount];
    for (int c = 0; c < 3; ++c)
    {
        Float4 low[4], high[4];
        for (int i = 0; i < 4; ++i)
        {
            const int k = 4 * c + i + 1;
            const float* row = classRows (k) + static_cast<std::size_t> (pass.classPhase[k - 1]) * classLanes;
            low[i] = loadAligned4 (row);
            high[i] = loadAligned4 (row + 4);
        }
        VectorLanes::transpose4 (low[0], low[1], low[2], low[3]);
        VectorLanes::transpose4 (high[0], high[1], high[2], high[3]);
        for (int m = 0; m < 4; ++m)
            loops[3 * m + c] = low[m];
        for (int m = 4; m < classWheels; ++m)
            loops[3 * m + c] = high[m - 4];
    }

    const float* waves = loop (activeLoops);
    auto ownLoopSample = [&] (int t)
    {
        return waves[static_cast<std::size_t> (firstOwnPeriodWheel + t) * loopCapacity + static_cast<std::size_t> (pass.ownPhase[t])];
    };

    // The share of the leak bus that wheels 13..36 take from the previous
    // sample of wheels 61..84, read before those change.
    Float4 lateLeak {};
    for (int i = 0; i < lateLeakCount; i += 4)
        lateLeak = lateLeak + load4 (out + lateLeakFirst + i) * loadAligned4 (lateLeakWeights + i);

    // Wheels 1..12 carry no crosstalk.
    store4 (out + 1, loops[0]);
    store4 (out + 5, loops[1]);
    store4 (out + 9, loops[2]);

    const Float4 crosstalkGain = VectorLanes::broadcast (crosstalkUsed);
    const Float4 leak = VectorLanes::broadcast (leakBus);
    crosstalkClassGroups (out, loops, crosstalkGain, leak, std::make_index_sequence<classGroupCount - 3>());
    crosstalkGroupFromLoops<firstOwnPeriodWheel> (out, Float4 { ownLoopSample (0), ownLoopSample (1), ownLoopSample (2), ownLoopSample (3) },
                                                 crosstalkGain, leak);
    crosstalkSingle<89> (out, ownLoopSample (4), crosstalkUsed, leakBus);
    crosstalkSingle<90> (out, ownLoopSample (5), crosstalkUsed, leakBus);
    crosstalkSingle<91> (out, ownLoopSample (6), crosstalkUsed, leakBus);

    // Dot products over every wheel: the leak bus always, the folded keys'
    // shares while there are any.
    const int products = (withKeys && pass.withUpper ? upperProduct : 0) | (withKeys && pass.withLower ? lowerProduct : 0)
                         | (withKeys && pass.withPercussion ? percussionProduct : 0);
    WheelSums sums;
    switch (products)
    {
        case 0: sumOverWheels<0> (out, *this, sums); break;
        case 1: sumOverWheels<1> (out, *this, sums); break;
        case 2: sumOverWheels<2> (out, *this, sums); break;
        case 3: sumOverWheels<3> (out, *this, sums); break;
        case 4: sumOverWheels<4> (out, *this, sums); break;
        case 5: sumOverWheels<5> (out, *this, sums); break;
        case 6: sumOverWheels<6> (out, *this, sums); break;
        default: sumOverWheels<7> (out, *this, sums); break;
    }

    pass.six = out[8] + out[11] + out[15] + out[25] + out[59] + out[82];
    leakBus = sumLanes (sums.leak) + sumLanes (lateLeak);
    pass.upper = sumLanes (sums.upper);
    pass.lower = sumLanes (sums.lower);
    pass.percussion = sumLanes (sums.percussion);
}

void ToneWheelGenerator::bringWheelsUpToDate()
{
    buildWaitingTables();

    if (foldedWeightsDirty.exchange (false, std::memory_order_acquire))
        rebuildFoldedWeights();

    // Back to where the bank stood a few dozen samples ago, from its bare
    // loops and an empty leak bus, then forward to now.
    WheelPass pass;
    for (int k = 1; k <= classCount; ++k)
    {
        const int period = wheelPeriod[k];
        pass.period[k - 1] = period;
        pass.classPhase[k - 1] = ((wheelPhase[k] - wheelWarmUpSamples) % period + period) % period;
    }
    for (int t = 0; t < ownPeriodWheelCount; ++t)
    {
        const int period = wheelPeriod[firstOwnPeriodWheel + t];
        pass.period[classCount + t] = period;
        pass.ownPhase[t] = ((wheelPhase[firstOwnPeriodWheel + t] - wheelWarmUpSamples) % period + period) % period;
    }

    std::fill (std::begin (wheelOutput), std::end (wheelOutput), 0.0f);
    leakBus = 0.0f;
    for (int n = 0; n < wheelWarmUpSamples; ++n)
        runWheelPass (pass, false);

    wheelsStale = false;
}

//==============================================================================
// Keys in travel

template <bool isUpper>
float ToneWheelGenerator::renderMovingKeys (ManualKeys& manual, std::uint64_t folded, float (&bus)[drawbarCount], float foldedPercussion)
{
    // The percussion input ends as the lowest fully-down key left it (the
    // running percussion busbar there), changed by the keys in travel below it.
    float percussionInput = percInput;
    const int lowestFolded = folded != 0 ? topKey - (63 - __builtin_clzll (folded)) : -1;
    bool percussionFromFolded = ! isUpper || lowestFolded < 0;

    std::uint64_t pending = manual.soundingKeys & ~folded;
    std::uint64_t nowDown = 0;
    while (pending != 0)
    {
        const int j = topKey - __builtin_ctzll (pending);
        pending &= pending - 1;

        if (! percussionFromFolded && j < lowestFolded)
        {
            percussionInput = foldedPercussion + bus[percHarmonic];
            percussionFromFolded = true;
        }

        float& travel = manual.travel[j];
        if (manual.down[j])
        {
            percussionInput = closeContacts<isUpper> (manual, j, bus, percussionInput);
            if (travel >= 1.0f)
                nowDown |= keyBit (j);
        }
        else if (travel > 0.0f)
        {
            percussionInput = openContacts<isUpper> (manual, j, bus, percussionInput);
        }
        else
        {
            travel = 0.0f;
            manual.soundingKeys &= ~keyBit (j);
        }
    }

    if (! percussionFromFolded)
        percussionInput = foldedPercussion + bus[percHarmonic];

    // Keys that reached the bottom play through the weights from the next sample.
    while (nowDown != 0)
    {
        foldKey (manual, topKey - __builtin_ctzll (nowDown));
        nowDown &= nowDown - 1;
    }

    return percussionInput;
}

//==============================================================================
// The block

void ToneWheelGenerator::renderBlock (float* output, int count)
{
    for (; count > maxBlockLength; count -= maxBlockLength, output += maxBlockLength)
        renderBlock (output, maxBlockLength);
    if (count <= 0)
        return;

    if (foldedWeightsDirty.exchange (false, std::memory_order_acquire))
        rebuildFoldedWeights();

    buildWaitingTables();

    if (wheelsHeard())
    {
        if (wheelsStale)
            bringWheelsUpToDate();
        renderBlockWithWheels (output, count);
    }
    else
    {
        renderBlockWithWheelsResting (output, count);
        advanceWheelPhases (count);
        wheelsStale = true;
    }
}

// The two kinds of block, each built for the baseline and for AVX2.
MRV_HOT_LOOP void ToneWheelGenerator::renderBlockWithWheels (float* output, int count)
{
    renderBlockSamples<true> (output, count);
}

MRV_HOT_LOOP void ToneWheelGenerator::renderBlockWithWheelsResting (float* output, int count)
{
    renderBlockSamples<false> (output, count);
}

template <bool wheelsRun>
[[gnu::always_inline]] inline void ToneWheelGenerator::renderBlockSamples (float* output, int count)
{
    OutputParts parts[maxBlockLength];
    float scanned[maxBlockLength];
    WheelPass pass;
    if constexpr (wheelsRun)
    {
        for (int k = 1; k <= classCount; ++k)
        {
            pass.classPhase[k - 1] = wheelPhase[k];
            pass.period[k - 1] = wheelPeriod[k];
        }
        for (int t = 0; t < ownPeriodWheelCount; ++t)
        {
            pass.ownPhase[t] = wheelPhase[firstOwnPeriodWheel + t];
            pass.period[classCount + t] = wheelPeriod[firstOwnPeriodWheel + t];
        }
    }

    for (int n = 0; n < count; ++n)
    {
        // 1. Counters.
        if (++secondCounter > secondCounterLimit)
            secondCounter = 0;

        // 2.-5. Wheels, crosstalk, the leak bus and the folded keys.
        float six = 0.0f;
        if constexpr (wheelsRun)
        {
            pass.withUpper = upperFolded != 0;
            pass.withLower = lowerFolded != 0;
            pass.withPercussion = percOn && upperFolded != 0;
            runWheelPass (pass, true);
            six = pass.six;
        }

        // 6.-7. Mains hum, click noise and click bursts.
        const float hum = nextHumSample();
        float upperBounce, lowerBounce, pedalClick;
        renderClickBursts (six, upperBounce, lowerBounce, pedalClick);

        float pedals = 0.0f;
        float upperSum = 0.0f;
        float lowerSum = 0.0f;
        if constexpr (wheelsRun)
        {
            // 8.-9. Keys in travel onto their busbars; the folded keys and
            //       the key pairs came with the wheels.
            upperSum = pass.upper;
            lowerSum = pass.lower;
            if (upper.soundingKeys != upperFolded)
            {
                float moving[drawbarCount] {};
                percInput = renderMovingKeys<true> (upper, upperFolded, moving, pass.percussion);
                for (int k = 0; k < drawbarCount; ++k)
                    upperSum += moving[k] * upper.gain[k];
            }
            else if (upperFolded != 0)
            {
                percInput = pass.percussion;
            }
            if (lower.soundingKeys != lowerFolded)
            {
                float moving[drawbarCount] {};
                renderMovingKeys<false> (lower, lowerFolded, moving, 0.0f);
                for (int k = 0; k < drawbarCount; ++k)
                    lowerSum += moving[k] * lower.gain[k];
            }

            // 10. Pedals, only while a pedal drawbar is out.
            if (pedalActivity > 0.0f)
                pedals = renderPedalVoices();
        }

        // 11.-16. Manual signals, percussion, vibrato routing, output gain and drift.
        parts[n] = splitOutput (upperSum, upperBounce, lowerSum, lowerBounce, pedals, pedalClick, six, hum);
        scanned[n] = parts[n].scannerInput;
    }

    // The scanner over the whole block, then 17.-19. sample by sample.
    scanner.processBlock (scanned, count);
    for (int n = 0; n < count; ++n)
        output[n] = finishOutput (scanned[n], parts[n]);

    if constexpr (wheelsRun)
    {
        // The plain renderer and the next block go on from here.
        for (int k = 1; k <= classCount; ++k)
            for (int m = 0; m < classWheels; ++m)
            {
                const int wheel = k + 12 * m;
                const int period = pass.period[k - 1];
                const int phase = pass.classPhase[k - 1] + classOffset[wheel];
                wheelPhase[wheel] = phase < period ? phase : phase - period;
            }
        for (int t = 0; t < ownPeriodWheelCount; ++t)
            wheelPhase[firstOwnPeriodWheel + t] = pass.ownPhase[t];
    }
}
