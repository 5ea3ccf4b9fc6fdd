/*
 * Tests ToneWheelGenerator through its public getters: wheel loop lengths and seams, tapers and
 * model levels, crosstalk and the leak bus, key contacts and busbar gains, percussion, vibrato
 * ramps and pedals. Each test builds an Organ, which owns a seeded EngineRandom and the generator
 * created from it, changes settings or keys, advances time with renderSample, then reads internal
 * state back. Results depend on that seed, so tests that compare draws or outputs build fresh
 * Organs. Several expectations are exact float equalities and hold only while the generator keeps
 * the same arithmetic order the tests reproduce.
 */
#include "engine/EngineRandom.h"
#include "engine/tonewheel/ToneWheelGenerator.h"
#include "engine/tonewheel/ToneWheelModels.h"
#include "engine/tonewheel/ToneWheelWiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
    // Default rate for Organ and the only rate samples() converts with, so sample counts such as
    // 441 for 10 ms assume 44100 Hz.
    constexpr float sampleRate = 44100.0f;
    constexpr int upperManual = 1;
    constexpr int lowerManual = 2;
    constexpr int pedalManual = 3;

    // Rounds to the nearest sample: samples (0.02) gives 882, samples (0.003) gives 132 (from
    // 132.3), samples (0.004) gives 176.
    int samples (double seconds) { return static_cast<int> (std::lround (seconds * sampleRate)); }

    // A generator with its own seeded random generator (which must outlive it).
    struct Organ
    {
        // Members initialise in declaration order, so random exists before create receives it and
        // is destroyed after generator.
        explicit Organ (float rate = sampleRate, unsigned seed = 12345) : random (seed), generator (ToneWheelGenerator::create (rate, 440.0f, random)) {}

        // Lets tests call generator methods as organ->name, keeping the helpers on Organ itself
        // reached with a dot.
        ToneWheelGenerator* operator->() { return generator.get(); }
        ToneWheelGenerator& operator*() { return *generator; }

        // Advances the generator one renderSample at a time; callers that only need time to pass
        // discard the returned vector.
        std::vector<float> render (int count)
        {
            std::vector<float> output;
            output.reserve (static_cast<std::size_t> (count));
            for (int n = 0; n < count; ++n)
                output.push_back (generator->renderSample());
            return output;
        }

        // Sets drawbars from index 0 in list order; a shorter list leaves the remaining drawbars
        // as they were.
        void setUpperDrawbars (std::initializer_list<float> values)
        {
            int k = 0;
            for (float x : values)
                generator->setUpperDrawbar (k++, x);
        }

        // Same as setUpperDrawbars, for the lower manual.
        void setLowerDrawbars (std::initializer_list<float> values)
        {
            int k = 0;
            for (float x : values)
                generator->setLowerDrawbar (k++, x);
        }

        // Percussion off and the vibrato tabs off and settled: the manuals
        // reach the output directly.
        void makeDry()
        {
            generator->setPercussion (false);
            generator->setVibratoUpper (false);
            generator->setVibratoLower (false);
            // Renders 882 samples so the vibrato crossfades, which take 441 samples per the
            // vibrato test, have finished before a test listens.
            render (samples (0.02));
        }

        EngineRandom random;
        std::unique_ptr<ToneWheelGenerator> generator;
    };

    // Counts transitions from at most zero to above zero; the first sample only serves as the
    // previous value, and tests read the count as cycles.
    int risingCrossings (const std::vector<float>& signal)
    {
        int count = 0;
        for (std::size_t n = 1; n < signal.size(); ++n)
            if (signal[n - 1] <= 0.0f && signal[n] > 0.0f)
                ++count;
        return count;
    }

    // Sums squares in double; callers always pass a positive count, since zero would divide by
    // zero.
    double rms (const float* signal, int count)
    {
        double sum = 0.0;
        for (int n = 0; n < count; ++n)
            sum += static_cast<double> (signal[n]) * signal[n];
        return std::sqrt (sum / count);
    }

    // Taper t of wheel w for a generator shape, summed in double.
    double taperOf (int shape, int wheel)
    {
        // Shapes 1 to 3 rise by up until wheel limit and fall by down after it; 4 to 6 mirror them
        // and shape 0 stays at 1. Shape 1, wheel 24: twenty-four steps of 0.02 give 1.48; wheel 91
        // adds 67 steps of -0.0075, giving 0.9775.
        struct Taper { int limit; double up; double down; };
        const Taper tapers[7] = { { 0, 0, 0 },        { 25, 0.02, -0.0075 }, { 52, 0.009, -0.0128 }, { 72, 0.006, -0.0263 },
                                  { 25, -0.02, 0.0075 }, { 52, -0.009, 0.0128 }, { 72, -0.006, 0.0263 } };
        double t = 1.0;
        for (int w = 1; w <= wheel; ++w)
            t += w < tapers[shape].limit ? tapers[shape].up : tapers[shape].down;
        return t;
    }
}

//==============================================================================
// Wheels, models and tuning

TEST (ToneWheelGenerator, WheelPeriodsHoldWholeCyclesOfTheTunedPitch)
{
    struct Case { float rate; int lowestPeriod; int topPeriod; };
    // Lowest and top periods for each rate: 1348 * 0.998 = 1345.3 truncates to 1345, and 1467 *
    // 0.998 = 1464.07 to 1464.
    const Case cases[] = { { 44100.0f, 1348, 1345 }, { 48000.0f, 1467, 1464 } };

    for (const auto& c : cases)
    {
        Organ organ (c.rate);
        EXPECT_NEAR (organ->getNoteFrequency (69), 440.0f, 1.0e-3f);
        EXPECT_NEAR (organ->getNoteFrequency (24), 32.7032f, 1.0e-3f);

        // Wheel 1 and its octaves share one loop; the top wheel of the
        // class is 0.998 times as long and holds 128 cycles.
        for (int wheel = 1; wheel <= 73; wheel += 12)
            EXPECT_EQ (organ->getWheelPeriod (wheel), c.lowestPeriod) << "wheel " << wheel << " at " << c.rate;
        EXPECT_EQ (organ->getWheelPeriod (85), c.topPeriod);

        for (int k = 1; k <= 12; ++k)
        {
            // Periods truncate: 44100 / 32.7032 = 1348.5 gives 1348 for pitch class 1, and wheel k
            // + 72 must share that loop.
            const int period = static_cast<int> (c.rate / organ->getNoteFrequency (23 + k));
            EXPECT_EQ (organ->getWheelPeriod (k), period) << "pitch class " << k;
            EXPECT_EQ (organ->getWheelPeriod (k + 72), period);
        }
        for (int wheel = 85; wheel <= 91; ++wheel)
            EXPECT_EQ (organ->getWheelPeriod (wheel), static_cast<int> (static_cast<float> (organ->getWheelPeriod (wheel - 12)) * 0.998)) << "wheel " << wheel;
    }
}

// Checks every wheel's loop holds its whole number of cycles and that wrapping from the last
// sample to the first is no larger a step than any inside the loop.
TEST (ToneWheelGenerator, EveryLoopJoinsWithoutASeam)
{
    Organ organ;
    for (int wheel = 1; wheel <= 91; ++wheel)
    {
        const int period = organ->getWheelPeriod (wheel);
        const float* wave = organ->getSineWave (wheel);
        // Cycles double each octave: wheel 46 gives (46 - 1) / 12 = 3, so 8 cycles; wheels 85 and
        // up hold 128.
        const int cycles = wheel >= 85 ? 128 : 1 << ((wheel - 1) / 12);

        double mean = 0.0;
        for (int j = 0; j < period; ++j)
            mean += wave[j];
        // Crossings are counted about the mean so an offset in the wave cannot add or hide one.
        mean /= period;

        // Rising zero crossings around the loop, the seam included.
        int crossings = 0;
        float largestStep = 0.0f;
        for (int j = 0; j < period; ++j)
        {
            // At j = 0 the previous sample wraps to the end, so a crossing across the seam is
            // counted too.
            const float previous = wave[(j + period - 1) % period];
            if (previous - mean <= 0.0 && wave[j] - mean > 0.0)
                ++crossings;
            // The seam step at j = 0 is left out of largestStep so the seam is judged against the
            // interior steps only, with 0.1 % slack.
            if (j > 0)
                largestStep = std::max (largestStep, std::abs (wave[j] - previous));
        }

        EXPECT_EQ (crossings, cycles) << "wheel " << wheel;
        EXPECT_LE (std::abs (wave[0] - wave[period - 1]), largestStep * 1.001f) << "seam of wheel " << wheel;
    }
}

TEST (ToneWheelGenerator, BassWheelRepeatsExactlyAtItsLoopLength)
{
    // Wheel 1 sounds 44100 / 1348 = 32.715 Hz: its output repeats after
    // exactly 1348 samples (the bass wheels carry no crosstalk).
    Organ organ;
    std::vector<float> wheel1;
    std::vector<float> wheel13;
    for (int n = 0; n < 3 * 1348; ++n)
    {
        organ->renderSample();
        // Wheel outputs are read after each renderSample, so they are that sample's values.
        wheel1.push_back (organ->getWheelOutput (1));
        wheel13.push_back (organ->getWheelOutput (13));
    }

    // Exact equality: any drift, noise or crosstalk on wheel 1 would break the 1348-sample repeat.
    for (std::size_t n = 0; n + 1348 < wheel1.size(); ++n)
        ASSERT_EQ (wheel1[n], wheel1[n + 1348]) << "sample " << n;

    // Wheel 13 runs the same loop with two cycles in it.
    EXPECT_EQ (risingCrossings (std::vector<float> (wheel13.begin(), wheel13.begin() + 1348)), 2);
}

TEST (ToneWheelGenerator, TaperScalesEachWheelByItsShape)
{
    Organ organ;
    // Sine waves on wheels 1 to 12 so every played wave can be compared with getSineWave.
    organ->setComplexWheels (false);
    const auto& levels = generatorModelTable[0].level;

    for (int shape = 0; shape <= 6; ++shape)
    {
        organ->setGeneratorShape (shape);
        for (int wheel : { 1, 12, 24, 25, 44, 48, 51, 52, 71, 72, 91 })
        {
            // The played waves of wheels 44 to 48 are expected negated.
            const double polarity = (wheel >= 44 && wheel <= 48) ? -1.0 : 1.0;
            const double expected = taperOf (shape, wheel) * levels[wheel] * polarity;
            const float* raw = organ->getSineWave (wheel);
            const float* played = organ->getActiveWave (wheel);
            for (int j = 0; j < organ->getWheelPeriod (wheel); j += 7)
                ASSERT_NEAR (played[j], expected * raw[j], 2.0e-5 * std::abs (expected * raw[j]) + 1.0e-9) << "shape " << shape << ", wheel " << wheel << ", sample " << j;
        }
    }

    // The values the shapes are known by.
    EXPECT_NEAR (taperOf (1, 24), 1.48, 1.0e-9);
    EXPECT_NEAR (taperOf (1, 91), 0.9775, 1.0e-9);
    organ->setGeneratorShape (1);
    // Shape 1 on wheel 24 scales the raw wave by the 1.48 taper times a model 0 level of 20.
    EXPECT_NEAR (organ->getActiveWave (24)[100] / organ->getSineWave (24)[100], 1.48f * 20.0f, 1.0e-3f);

    // Shape 0 leaves level x raw wave; any other number counts as shape 0.
    organ->setGeneratorShape (9);
    // Exact equality: an unknown shape multiplies by the level alone, with no taper factor.
    EXPECT_EQ (organ->getActiveWave (30)[50], levels[30] * organ->getSineWave (30)[50]);
}

TEST (ToneWheelGenerator, ComplexWheelsReplaceTheBassWaves)
{
    Organ organ;
    const float level = generatorModelTable[0].level[5];

    // Complex wheels are on by default, so wheel 5 plays its complex wave times the model level.
    for (int j = 0; j < organ->getWheelPeriod (5); j += 11)
        ASSERT_EQ (organ->getActiveWave (5)[j], level * organ->getComplexWave (5)[j]);

    organ->setComplexWheels (false);
    for (int j = 0; j < organ->getWheelPeriod (5); j += 11)
        ASSERT_EQ (organ->getActiveWave (5)[j], level * organ->getSineWave (5)[j]);

    // Wheels above 12 never take a complex wave.
    organ->setComplexWheels (true);
    EXPECT_EQ (organ->getActiveWave (13)[40], generatorModelTable[0].level[13] * organ->getSineWave (13)[40]);
}

TEST (ToneWheelGenerator, ModelsKeepTheReferenceLevelsAndRefuseUnknownNumbers)
{
    struct Case { int model; int wheel; float level; };
    const Case cases[] = {
        { 0, 1, 70.0f }, { 0, 12, 55.0f }, { 0, 13, 22.0f }, { 0, 49, 14.0f }, { 0, 59, 12.0f }, { 0, 91, 19.0f },
        { 1, 1, 55.0f }, { 1, 12, 55.0f }, { 1, 15, 16.0f }, { 1, 28, 15.0f }, { 1, 45, 17.5f }, { 1, 49, 18.0f },
        { 1, 60, 17.5f }, { 1, 62, 19.0f }, { 1, 84, 21.0f }, { 1, 91, 24.0f },
    };
    // Spot checks of model 0 and model 1 levels, read straight from the table.
    for (const auto& c : cases)
        EXPECT_EQ (generatorModelTable[c.model].level[c.wheel], c.level) << "model " << c.model << ", wheel " << c.wheel;

    Organ organ;
    // The model count is 23 and indexes 0 to 22 are valid; 23 and -1 both name "ERROR!".
    ASSERT_EQ (organ->getModelCount(), 23);
    EXPECT_STREQ (organ->getModelName (0), "MRVKD2 Standard");
    EXPECT_STREQ (organ->getModelName (23), "ERROR!");
    EXPECT_STREQ (organ->getModelName (-1), "ERROR!");

    std::set<std::string> names;
    for (int n = 0; n < organ->getModelCount(); ++n)
    {
        const std::string name = organ->getModelName (n);
        EXPECT_FALSE (name.empty());
        names.insert (name);
        // Wheels are numbered from 1, so slot 0 of each level table is unused and holds 0.
        EXPECT_EQ (generatorModelTable[n].level[0], 0.0f);
        for (int wheel = 1; wheel <= 91; ++wheel)
        {
            EXPECT_GE (generatorModelTable[n].level[wheel], 3.0f) << "model " << n << ", wheel " << wheel;
            EXPECT_LE (generatorModelTable[n].level[wheel], 105.0f) << "model " << n << ", wheel " << wheel;
        }
    }
    // Every model name is distinct: the set keeps only unique strings.
    EXPECT_EQ (names.size(), 23u);

    organ->setGeneratorModel (1);
    // Applying model 1 rescales wheel 13 to that model's level of 15.
    EXPECT_EQ (organ->getActiveWave (13)[40], 15.0f * organ->getSineWave (13)[40]);
    organ->setGeneratorModel (23);
    organ->setGeneratorModel (-1);
    // Out-of-range model numbers are ignored and the index stays at the last valid model.
    EXPECT_EQ (organ->getModelIndex(), 1);
}

TEST (ToneWheelGenerator, CrosstalkFollowsTheWheelOrderExactly)
{
    // The wheels and the leak bus, recomputed one wheel at a time as the
    // wiring describes them, must match the rendered values bit for bit.
    Organ organ;
    // Full crosstalk and a shape of 0.3; key 96 is held so the crosstalk gain used follows the
    // one-key compensation.
    organ->setCrosstalk (1.0f);
    organ->setCrosstalkShape (0.3f);
    organ->keyOn (upperManual, 96); // a key without key-pair leaks
    // With shape 0.3: top factor 0.14 * 0.3 + 0.01 = 0.052, bottom factor 0.075 * 0.7 + 0.005 =
    // 0.0575.
    const float shapeTop = 0.14f * 0.3f + 0.01f;
    const float shapeBottom = 0.075f * (1.0f - 0.3f) + 0.005f;

    for (int n = 0; n < 3000; ++n)
    {
        // Starts from the previous sample's outputs; index 0 stays unused.
        float expected[92] {};
        for (int wheel = 1; wheel <= 91; ++wheel)
            expected[wheel] = organ->getWheelOutput (wheel);
        const float leakBus = organ->getLeakBus();
        // Leak bus and crosstalk gain are captured before rendering: the new sample uses the
        // previous sample's values.
        const float crosstalk = organ->getCrosstalkUsed();

        organ->renderSample();

        // After renderSample each phase already points at the sample this step played.
        auto loopSample = [&] (int wheel) { return organ->getActiveWave (wheel)[organ->getWheelPhase (wheel)]; };
        float lowSum = 0.0f;
        float topSum = 0.0f;
        // Wheels 1 to 12 carry no crosstalk and feed the low sum unchanged.
        for (int wheel = 1; wheel <= 12; ++wheel)
        {
            expected[wheel] = loopSample (wheel);
            lowSum += expected[wheel];
        }
        for (int wheel = 13; wheel <= 91; ++wheel)
        {
            // Rows start at wheel 13. Wheels update in ascending order, so a neighbour below the
            // current wheel contributes its new value and one above it its previous value.
            const auto& row = ToneWheelWiring::wheelCrosstalkTable[wheel - 13];
            float neighbours = 0.0f;
            for (int neighbour : row.neighbours)
                neighbours += expected[neighbour];
            expected[wheel] = loopSample (wheel) + crosstalk * (neighbours + leakBus);
            // The source wheel may sit above the current wheel, in which case its previous value
            // is weighted.
            lowSum += expected[row.source] * row.weight;
            if (wheel >= 61)
                topSum += expected[wheel];
        }

        // Bit-for-bit comparison: a change in summation order inside the generator would fail here
        // even with the same maths.
        for (int wheel = 1; wheel <= 91; ++wheel)
            ASSERT_EQ (organ->getWheelOutput (wheel), expected[wheel]) << "wheel " << wheel << ", sample " << n;

        const float* w = expected;
        // Six fixed wheels join wheels 61 to 91 on the top factor of the leak bus.
        const float six = w[8] + w[11] + w[15] + w[25] + w[59] + w[82];
        ASSERT_EQ (organ->getLeakBus(), (six + topSum) * shapeTop + lowSum * shapeBottom) << "sample " << n;
    }
}

TEST (ToneWheelGenerator, ApplyingAModelSetsTheInvertedAndUpperWheelPhases)
{
    Organ organ;
    for (int wheel = 1; wheel <= 91; ++wheel)
    {
        const int period = organ->getWheelPeriod (wheel);
        // After construction: phase 0 below wheel 44, one third of the period for wheels 44 to 48
        // and one half from 49; integer division truncates.
        const int expected = wheel < 44 ? 0 : wheel <= 48 ? period / 3 : period / 2;
        EXPECT_EQ (organ->getWheelPhase (wheel), expected) << "wheel " << wheel;
    }
}

TEST (ToneWheelGenerator, HumLoopKeepsItsLevelWhenRebuilt)
{
    Organ organ;
    // 16 * 882 = 14112 samples at 44100 Hz.
    ASSERT_EQ (organ->getHumLength(), 16 * 882);
    const double first = rms (organ->getHumWave(), organ->getHumLength());
    EXPECT_GT (first, 0.3);

    // Rebuilding the hum loop, even at the same pitch, must keep its RMS within 1 % of the first
    // build.
    organ->setTuning (440.0f);
    const double second = rms (organ->getHumWave(), organ->getHumLength());
    organ->setTuning (440.0f);
    const double third = rms (organ->getHumWave(), organ->getHumLength());

    EXPECT_NEAR (second / first, 1.0, 0.01);
    EXPECT_NEAR (third / second, 1.0, 0.01);
}

TEST (ToneWheelGenerator, TuningChangesWhilePlayingKeepEveryWheelInsideItsLoop)
{
    Organ organ;
    for (int key : { 36, 48, 60, 72, 84, 96 })
        organ->keyOn (upperManual, key);

    int step = 0;
    // Each pitch switches model at sample 1000 (models 1 to 4 in turn), so phases must stay in
    // range through both a retune and a model change.
    for (float pitch : { 450.0f, 430.0f, 445.5f, 440.0f })
    {
        organ->setTuning (pitch);
        for (int n = 0; n < 3000; ++n)
        {
            if (n == 1000)
                organ->setGeneratorModel (++step);
            const float y = organ->renderSample();
            ASSERT_TRUE (std::isfinite (y));
            // Output must stay finite and below 4 in magnitude with six keys held.
            ASSERT_LT (std::abs (y), 4.0f);
            for (int wheel = 1; wheel <= 91; ++wheel)
            {
                const int phase = organ->getWheelPhase (wheel);
                ASSERT_TRUE (phase >= 0 && phase < organ->getWheelPeriod (wheel)) << "wheel " << wheel << " at " << pitch << " Hz";
            }
        }
    }
}

TEST (ToneWheelGenerator, HeldNoteSoundsAtItsWheelFrequency)
{
    // Key 69 on the 8' drawbar alone reads wheel 46: eight cycles in the
    // 801-sample loop of its pitch class, 8 * 44100 / 801 = 440.45 Hz.
    Organ organ;
    organ.makeDry();
    organ.setUpperDrawbars ({ 0, 0, 1, 0, 0, 0, 0, 0, 0 });
    organ->setCrosstalk (0.0f);
    ASSERT_EQ (organ->getWheelPeriod (10), 801);

    organ->keyOn (upperManual, 69);
    organ.render (samples (0.1));
    const auto second = organ.render (samples (1.0));

    // Crossings in one second approximate the frequency; 1.5 covers a partial cycle at either end.
    EXPECT_NEAR (risingCrossings (second), 440.45, 1.5);
    EXPECT_GT (rms (second.data(), static_cast<int> (second.size())), 1.0e-3);
}

TEST (ToneWheelGenerator, SameSeedRendersTheSameSamples)
{
    auto play = [] (unsigned seed)
    {
        Organ organ (sampleRate, seed);
        organ->setPedalDrawbar16 (0.7f);
        organ->setLeakage (1.0f);
        std::vector<float> output;
        for (int n = 0; n < 6000; ++n)
        {
            if (n % 1000 == 0)
            {
                // At each thousandth sample: upper key 50 + n / 500 (50, 52, ... 60) and pedal 36
                // + n / 1000; each upper key is released 500 samples later.
                organ->keyOn (upperManual, 50 + n / 500);
                organ->keyOn (pedalManual, 36 + n / 1000);
            }
            if (n % 1000 == 500)
                organ->keyOff (upperManual, 50 + (n - 500) / 500, 90);
            output.push_back (organ->renderSample());
        }
        return output;
    };

    const auto first = play (99);
    EXPECT_EQ (first, play (99));
    // A different seed changes the output, so the random stream reaches the rendered samples.
    EXPECT_NE (first, play (100));
}

//==============================================================================
// Keys, contacts and busbars

TEST (ToneWheelGenerator, KeysOutsideTheKeyboardAndManualsChangeNothing)
{
    Organ organ;
    organ->setPedalDrawbar16 (1.0f);
    // Neither the gain target nor the sounding-key counts may move for keys 35 and 97, keys 0 and
    // 127, or manuals 4 and -1.
    const float gainTarget = organ->getOutGainTarget();

    for (int manual : { 1, 2, 3, 4, -1 })
        for (int key : { 35, 97, 0, 127 })
            organ->keyOn (manual, key);
    organ->keyOn (4, 60);
    organ->keyOn (-1, 60);

    EXPECT_EQ (organ->getOutGainTarget(), gainTarget);
    EXPECT_EQ (organ->getUpperKeys().soundingKeys, 0u);
    EXPECT_EQ (organ->getLowerKeys().soundingKeys, 0u);

    // Pedal notes above the pedalboard register as keys but reach no pedal.
    organ->keyOn (pedalManual, 61);
    organ->keyOn (pedalManual, 96);
    // Pedal key 61 is recorded as down although it maps to no pedal.
    EXPECT_TRUE (organ->isKeyDown (pedalManual, 61));
    organ.render (500);
    for (int pedal = 0; pedal < ToneWheelGenerator::pedalCount; ++pedal)
    {
        EXPECT_FALSE (organ->isPedalDown (pedal));
        EXPECT_EQ (organ->getPedalTravel (pedal), 0.0f);
    }
    organ->keyOff (pedalManual, 96, 64);
    EXPECT_FALSE (organ->isKeyDown (pedalManual, 96));
    EXPECT_EQ (organ->getOutGainTarget(), gainTarget);
}

// Key 60 is index 24 (note - 36); its travel reaches 1 after 210 samples (1/210 s) with the
// drawbars in and 490 (1/90 s) with all nine out.
TEST (ToneWheelGenerator, KeyTravelSlowsWithThePulledDrawbars)
{
    struct Case { float drawbar; int expectedSamples; };
    // 1/210 s with every drawbar in, 1/90 s with all nine out.
    const Case cases[] = { { 0.0f, 210 }, { 1.0f, 490 } };

    for (const auto& c : cases)
    {
        Organ organ;
        organ->setPercussion (false);
        organ.setUpperDrawbars ({ c.drawbar, c.drawbar, c.drawbar, c.drawbar, c.drawbar, c.drawbar, c.drawbar, c.drawbar, c.drawbar });
        organ->keyOn (upperManual, 60);

        int count = 0;
        // The 1000-sample cap ends the loop if travel never reaches 1.
        while (organ->getUpperKeys().travel[24] < 1.0f && count < 1000)
        {
            organ->renderSample();
            ++count;
        }
        EXPECT_NEAR (count, c.expectedSamples, 1) << "drawbars at " << c.drawbar;
    }
}

TEST (ToneWheelGenerator, OneFootContactClosesFirst)
{
    Organ organ;
    for (const auto* keys : { &organ->getUpperKeys(), &organ->getLowerKeys() })
        for (int j = 0; j < ToneWheelGenerator::keyCount; ++j)
        {
            // Contact 8 (1') has the lowest threshold, 0.1, so it closes first; the other eight
            // lie in [0.1, 0.9).
            EXPECT_EQ (keys->threshold[j][8], 0.1f);
            for (int k = 0; k < 8; ++k)
            {
                EXPECT_GE (keys->threshold[j][k], 0.1f);
                EXPECT_LT (keys->threshold[j][k], 0.9f);
            }
        }

    // The manuals draw their own thresholds.
    EXPECT_NE (std::memcmp (organ->getUpperKeys().threshold, organ->getLowerKeys().threshold, sizeof (organ->getUpperKeys().threshold)), 0);
}

TEST (ToneWheelGenerator, ShortTapsBounceAndLongerOnesDoNot)
{
    struct Case { double heldSeconds; bool bounces; };
    // 0.04 s is 1764 samples held and bounces; 0.06 s is 2646 and does not.
    const Case cases[] = { { 0.04, true }, { 0.06, false } };

    for (const auto& c : cases)
    {
        Organ organ;
        organ->keyOn (upperManual, 60);
        organ->keyOn (lowerManual, 60);
        organ.render (samples (c.heldSeconds));
        organ->keyOff (upperManual, 60, 64);
        organ->keyOff (lowerManual, 60, 64);
        EXPECT_EQ (organ->getUpperBounceBurst().active, c.bounces) << c.heldSeconds << " s";
        EXPECT_EQ (organ->getLowerBounceBurst().active, c.bounces) << c.heldSeconds << " s";
    }
}

TEST (ToneWheelGenerator, CompensationCountsAtMostTenKeys)
{
    struct Case { int upperKeys; int lowerKeys; float gainTarget; float pairLeakGain; };
    // Gain target 0.9 with no keys, 0.72 for nine and 0.7 from ten on; the key-pair leak gain is
    // 1, 0.37 and 0.3, so keys past ten change nothing.
    const Case cases[] = { { 0, 0, 0.9f, 1.0f }, { 5, 4, 0.72f, 0.37f }, { 6, 4, 0.7f, 0.3f }, { 6, 5, 0.7f, 0.3f }, { 20, 20, 0.7f, 0.3f } };

    for (const auto& c : cases)
    {
        Organ organ;
        for (int k = 0; k < c.upperKeys; ++k)
            organ->keyOn (upperManual, 40 + k);
        for (int k = 0; k < c.lowerKeys; ++k)
            organ->keyOn (lowerManual, 70 + k);
        EXPECT_FLOAT_EQ (organ->getOutGainTarget(), c.gainTarget) << c.upperKeys << " + " << c.lowerKeys << " keys";
        EXPECT_FLOAT_EQ (organ->getKeyPairLeakGain(), c.pairLeakGain);
        // The crosstalk gain used is the gain target times 0.002375.
        EXPECT_NEAR (organ->getCrosstalkUsed(), c.gainTarget * 0.002375f, 1.0e-9f);
    }
}

TEST (ToneWheelGenerator, SoundingKeyIsNotRestartedAndHoldDefersTheRelease)
{
    Organ organ;
    organ->keyOn (upperManual, 60);
    organ.render (100);
    const float travel = organ->getUpperKeys().travel[24];
    // Compares the next draw of a copy of organ.random before and after the repeated keyOn; equal
    // draws mean the repeat drew nothing.
    const unsigned stateBefore = static_cast<unsigned> (EngineRandom (organ.random).next());
    organ->keyOn (upperManual, 60);
    EXPECT_EQ (organ->getUpperKeys().travel[24], travel);
    EXPECT_EQ (static_cast<unsigned> (EngineRandom (organ.random).next()), stateBefore) << "no new burst length was drawn";

    organ->setSustain (upperManual, true);
    // Under the hold the key stays down through keyOff and 100 rendered samples.
    organ->keyOff (upperManual, 60, 100);
    organ.render (100);
    EXPECT_TRUE (organ->getUpperKeys().down[24]);
    EXPECT_TRUE (organ->isKeyDown (upperManual, 60));

    // Releasing the hold releases the deferred key at once and sets its release click then, not at
    // keyOff.
    organ->setSustain (upperManual, false);
    EXPECT_FALSE (organ->getUpperKeys().down[24]);
    EXPECT_FALSE (organ->isKeyDown (upperManual, 60));
    EXPECT_FLOAT_EQ (organ->getUpperKeys().releaseClick[24], (32.0f / 127.0f) * (32.0f / 127.0f) * 0.425f);

    // The lower hold releases its keys, pedals played from the lower manual
    // included; keys above the pedalboard have no pedal to ask about.
    organ->setPedalsToLower (1);
    organ->setSustain (lowerManual, true);
    organ->keyOn (lowerManual, 40);
    organ->keyOn (lowerManual, 90);
    organ->keyOff (lowerManual, 40, 10);
    organ->keyOff (lowerManual, 90, 10);
    EXPECT_TRUE (organ->isPedalDown (4));
    EXPECT_TRUE (organ->getLowerKeys().down[54]);
    organ->setSustain (lowerManual, false);
    EXPECT_FALSE (organ->isPedalDown (4));
    EXPECT_FALSE (organ->getLowerKeys().down[4]);
    EXPECT_FALSE (organ->getLowerKeys().down[54]);
}

TEST (ToneWheelGenerator, SplitLowerKeysPlayOnlyThePedals)
{
    Organ organ;
    organ.makeDry();
    // Mode 2 splits the lower manual: keys on the pedalboard range play only the pedal.
    organ->setPedalsToLower (2);

    organ->keyOn (lowerManual, 40);
    EXPECT_FALSE (organ->getLowerKeys().down[4]);
    EXPECT_TRUE (organ->isPedalDown (4));

    // With no pedal drawbar the pedal stays silent, and the split key gives
    // no lower-manual sound at all.
    for (float y : organ.render (2000))
        ASSERT_EQ (y, 0.0f);

    organ->setPedalDrawbar16 (1.0f);
    // 200 samples exceed the 132-sample (3 ms) pedal rise.
    organ.render (200);
    EXPECT_GE (organ->getPedalTravel (4), 1.0f);

    // Above the pedalboard the lower manual plays as usual.
    organ->keyOn (lowerManual, 61);
    EXPECT_TRUE (organ->getLowerKeys().down[25]);
    EXPECT_FALSE (organ->isPedalDown (24));

    // The pedal manual itself is not the pedalboard while it is on the lower manual.
    organ->keyOn (pedalManual, 36);
    EXPECT_FALSE (organ->isPedalDown (0));
}

TEST (ToneWheelGenerator, ContactsWithoutAResistorAreSilent)
{
    Organ organ;
    organ.makeDry();
    organ.setUpperDrawbars ({ 0, 0, 0, 0, 0, 0, 0, 0, 1 });
    organ->setResistorWires (2);
    // Wiring set 2 gives key 60 no 1' resistor (gain 0) and key 42 a gain of 15 / 24.
    EXPECT_EQ (organ->getContactGain (60, 8), 0.0f);
    EXPECT_FLOAT_EQ (organ->getContactGain (42, 8), 15.0f / 24.0f);

    // Key 96 on the 1' drawbar alone: the spinet has no contact there.
    organ->keyOn (upperManual, 96);
    // Exact silence: the only drawn contact on key 96 has no resistor in set 2.
    for (float y : organ.render (2000))
        ASSERT_EQ (y, 0.0f);

    organ->setResistorWires (0);
    EXPECT_FLOAT_EQ (organ->getContactGain (60, 8), 15.0f / 50.0f);
    const auto output = organ.render (2000);
    // The first 1000 samples are skipped so key travel has finished before the level is measured.
    EXPECT_GT (rms (output.data() + 1000, 1000), 1.0e-4);

    // An unknown set leaves the gains alone.
    organ->setResistorWires (3);
    EXPECT_FLOAT_EQ (organ->getContactGain (60, 8), 15.0f / 50.0f);
}

TEST (ToneWheelGenerator, FoldbackSwitchMovesTheLowestSixteenFoot)
{
    Organ organ;
    // With the default foldback the lowest twelve keys read wheels 13 to 24 on contact 0 (16').
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ (organ->getKeyToWheel (j, 0), j + 13);

    organ->setFoldback16 (false);
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ (organ->getKeyToWheel (j, 0), j + 1);
    // Key 12 reads wheel 13 whether or not foldback is on.
    EXPECT_EQ (organ->getKeyToWheel (12, 0), 13);

    organ->setFoldback16 (true);
    EXPECT_EQ (organ->getKeyToWheel (0, 0), 13);
}

//==============================================================================
// Percussion, scanner routing and pedals

TEST (ToneWheelGenerator, PercussionTriggersOncePerLegatoPhraseAndRechargesInEightyMilliseconds)
{
    Organ organ;
    ASSERT_EQ (organ->getPercussionCharge(), 1.0f);

    organ->keyOn (upperManual, 60);
    organ.render (samples (0.1));
    const float afterFirst = organ->getPercussionCharge();
    // Charge falls linearly from 1 over 0.35 s: after 0.1 s it is 1 - 0.1 / 0.35 = 0.714.
    EXPECT_NEAR (afterFirst, 1.0f - 0.1f / 0.35f, 1.0e-3f);

    // A second key while the first is held: no new attack, the charge goes on falling.
    organ->keyOn (upperManual, 64);
    organ.render (samples (0.1));
    EXPECT_NEAR (organ->getPercussionCharge(), 1.0f - 0.2f / 0.35f, 1.0e-3f);

    organ.render (samples (0.2));
    EXPECT_LE (organ->getPercussionCharge(), 0.0f);

    organ->keyOff (upperManual, 60, 64);
    organ.render (samples (0.05));
    // No recharge while any upper key is down, even with the charge spent.
    EXPECT_LE (organ->getPercussionCharge(), 0.0f) << "no recharge while a key is still down";

    organ->keyOff (upperManual, 64, 64);
    // Recharge takes about 80 ms after the last key up: below full at 79 ms, full by 81 ms.
    organ.render (samples (0.079));
    EXPECT_LT (organ->getPercussionCharge(), 1.0f);
    organ.render (samples (0.002));
    EXPECT_GE (organ->getPercussionCharge(), 1.0f);
}

TEST (ToneWheelGenerator, PercussionDecaysLinearlyAndSoundsWithTheCubeOfItsCharge)
{
    // Two generators alike but for the envelope: the paradise one holds full
    // charge, so the ratio of their outputs is the envelope alone.
    auto play = [] (bool paradise, std::vector<float>& charge)
    {
        Organ organ;
        // All drawbars in and vibrato off so only percussion reaches the output.
        organ->setVibratoUpper (false);
        organ.setUpperDrawbars ({ 0, 0, 0, 0, 0, 0, 0, 0, 0 });
        organ->setParadiseMod (paradise);
        organ.render (samples (0.05));
        organ->keyOn (upperManual, 69);

        std::vector<float> output;
        for (int n = 0; n < samples (0.3); ++n)
        {
            output.push_back (organ->renderSample());
            charge.push_back (organ->getPercussionCharge());
        }
        return output;
    };

    std::vector<float> charge;
    std::vector<float> heldCharge;
    const auto decaying = play (false, charge);
    const auto held = play (true, heldCharge);

    // Expected charge: 0.75 at 0.0875 s, 0.5 at 0.175 s, 0.25 at 0.2625 s.
    for (double t : { 0.0875, 0.175, 0.2625 })
        EXPECT_NEAR (charge[static_cast<std::size_t> (samples (t))], 1.0 - t / 0.35, 2.0e-3) << t << " s";
    EXPECT_EQ (*std::min_element (heldCharge.begin(), heldCharge.end()), 1.0f);

    for (double t : { 0.1, 0.2 })
    {
        const int window = samples (0.004);
        const int start = samples (t) - window / 2;
        // RMS over a 176-sample window centred on t in both outputs; their ratio is the envelope,
        // expected as the cube of the charge within 5 %.
        const double ratio = rms (decaying.data() + start, window) / rms (held.data() + start, window);
        EXPECT_NEAR (ratio, std::pow (1.0 - t / 0.35, 3.0), 0.05 * std::pow (1.0 - t / 0.35, 3.0)) << t << " s";
    }
}

TEST (ToneWheelGenerator, PercussionBorrowsTheOneFootDrawbar)
{
    Organ organ;
    organ->setPercussion (false);
    organ->setUpperDrawbar (8, 0.5f);
    // The busbar value is the drawbar squared: 0.5 gives 0.25.
    EXPECT_FLOAT_EQ (organ->getUpperKeys().raw[8], 0.25f);

    organ->setPercussion (true);
    // With percussion on, both the 1' busbar value and its gain are zero.
    EXPECT_EQ (organ->getUpperKeys().raw[8], 0.0f);
    EXPECT_EQ (organ->getUpperKeys().gain[8], 0.0f);

    // The new drawbar is stored but not applied while percussion holds the 1' busbar.
    organ->setUpperDrawbar (8, 0.8f);
    EXPECT_EQ (organ->getUpperKeys().gain[8], 0.0f);

    organ->setPercussion (false);
    EXPECT_FLOAT_EQ (organ->getUpperKeys().raw[8], 0.64f);
    // On release 0.8 squared is 0.64, and the gain is that times 0.3.
    EXPECT_FLOAT_EQ (organ->getUpperKeys().gain[8], 0.64f * 0.3f);

    // Harmonic tab: 4' (contact 3) or 2 2/3' (contact 4).
    organ->setPercussionHarmonic (false);
    EXPECT_EQ (organ->getPercussionHarmonic(), 3);
    organ->setPercussionHarmonic (true);
    EXPECT_EQ (organ->getPercussionHarmonic(), 4);
}

TEST (ToneWheelGenerator, VibratoTabsCrossfadeInTenMilliseconds)
{
    Organ organ;
    organ->setVibratoUpper (false);
    organ->setVibratoLower (true);
    organ.render (samples (0.05));
    // After 50 ms the upper ramp is at 0 and the lower at 1, giving known starting points.
    ASSERT_LE (organ->getUpperVibratoRamp(), 0.0f);
    ASSERT_GE (organ->getLowerVibratoRamp(), 1.0f);

    organ->setVibratoUpper (true);
    organ->setVibratoLower (false);
    int upperCount = 0;
    int lowerCount = 0;
    for (int n = 1; n <= 600; ++n)
    {
        organ->renderSample();
        if (upperCount == 0 && organ->getUpperVibratoRamp() >= 1.0f)
            upperCount = n;
        if (lowerCount == 0 && organ->getLowerVibratoRamp() <= 0.0f)
            lowerCount = n;
    }

    // Both ramps cross in 441 samples, 10 ms at 44100 Hz.
    EXPECT_NEAR (upperCount, 441, 1);
    EXPECT_NEAR (lowerCount, 441, 1);
}

TEST (ToneWheelGenerator, BassDecaySustainsOnlyTheLastPedal)
{
    Organ organ;
    organ->setPedalDrawbar16 (1.0f);
    organ->setBassDecay (1.0f); // a 2 s release

    organ->keyOn (pedalManual, 36);
    organ.render (200);
    organ->keyOff (pedalManual, 36, 64);
    organ->keyOn (pedalManual, 38);
    organ.render (200);
    organ->keyOff (pedalManual, 38, 64);
    // Pedal 2 (key 38 - 36) was released last and is the only one kept sounding.
    EXPECT_EQ (organ->getLastPedal(), 2);

    organ.render (samples (0.5));
    // With a 2 s release, 0.5 s brings pedal 2 down to 1 - 0.5 / 2 = 0.75; pedal 0 has already
    // dropped.
    EXPECT_NEAR (organ->getPedalTravel (2), 0.75f, 0.01f);
    EXPECT_EQ (organ->getPedalTravel (0), 0.0f);

    organ.render (samples (1.6));
    EXPECT_EQ (organ->getPedalTravel (2), 0.0f);

    // Without bass decay every released pedal stops within 10 ms.
    organ->setBassDecay (0.0f);
    // Turning bass decay off clears the last pedal.
    EXPECT_EQ (organ->getLastPedal(), ToneWheelGenerator::noPedal);
    organ->keyOn (pedalManual, 40);
    organ.render (200);
    organ->keyOff (pedalManual, 40, 64);
    // 463 samples (10.5 ms) suffice for a released pedal to stop.
    organ.render (samples (0.0105));
    EXPECT_EQ (organ->getPedalTravel (4), 0.0f);
}

TEST (ToneWheelGenerator, PedalsRestWhileBothPedalDrawbarsAreIn)
{
    Organ organ;
    organ->keyOn (pedalManual, 40);
    organ.render (500);
    // Both pedal drawbars start in, so a held pedal never moves.
    EXPECT_EQ (organ->getPedalTravel (4), 0.0f);

    // Drawn out, the pedal rises over 3 ms.
    organ->setPedalDrawbar8 (0.5f);
    // 130 samples leave the pedal short of full travel; three more pass the 132-sample (3 ms)
    // rise.
    organ.render (samples (0.003) - 2);
    EXPECT_LT (organ->getPedalTravel (4), 1.0f);
    organ.render (3);
    EXPECT_GE (organ->getPedalTravel (4), 1.0f);
}
