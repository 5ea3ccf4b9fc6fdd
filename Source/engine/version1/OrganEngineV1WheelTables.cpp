#include "engine/version1/OrganEngineV1WheelTables.h"

#include "engine/dsp/HotLoop.h"
#include "engine/version1/OrganEngineV1Random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <utility>

namespace
{
    using TableSamples = OrganEngineV1WheelTables::TableSamples;

    constexpr double twoPi = 6.283185307179586;

    // Note frequencies: semitone ratio applied from three semitones above the
    // pitch six octaves below the reference (C of MIDI note 0 for A = 440).
    constexpr double semitoneRatio = 1.059463094359;
    constexpr double sixOctavesDown = 0.015625;

    constexpr int noteClasses = 12;
    constexpr int lowestWheelNote = 24;       // wheels 1..12 sound MIDI notes 24..35
    constexpr int octaveCount = 7;            // wheels 1..84 in seven octaves
    constexpr int cyclesPerLoop = 8;          // the lowest octave loops after 8 cycles
    constexpr int firstTopWheel = 85;         // wheels 85..91 sit on detuned shafts
    constexpr int topWheelCount = 7;
    constexpr std::array<double, topWheelCount> topWheelLengthFactor { 1.003, 1.003, 1.008, 1.008, 1.012, 1.012, 0.993 };
    constexpr int topWheelCycles = 128;       // cycles of a top wheel in its unscaled loop

    // Level profile across the wheels: rising to wheel 65, falling above it.
    constexpr float firstLevel = 0.5f;
    constexpr int levelPeakWheel = 65;
    constexpr float levelRisePerWheel = 0.2f / 65.0f;
    constexpr float levelFallPerWheel = 0.2f / 26.0f;

    constexpr float leakageDraw = 0.0025f;    // a = leakageDraw * u per wheel
    constexpr float tableScale = 0.115f;

    constexpr float shaftDraw = 0.3f * 0.0025f;
    constexpr float shaftCoupling = 0.015f;
    constexpr float shaftFlutterDepth = 0.015f;
    constexpr double shaftFlutterHz = 170.0;
    constexpr int gearRatioCount = 13;

    constexpr double mainsHz = 60.0;
    constexpr int humPeriodsPerLoop = 46;
    constexpr double humDrive = 10.0;
    constexpr double humLevel = 0.0125;
    constexpr double humSecondLevel = 0.015;
    constexpr float topWheelLeak = 0.05f;     // wheels 85..91 in the background
    constexpr float wheelLeak = 0.03f;        // wheels 12..90
    constexpr float backgroundScale = 0.052f;

    // The tables are worked out this many samples at a time, each step of a
    // wheel's formula over the whole run before the next: short loops over
    // contiguous samples, which the compiler turns into vector code. They are
    // worked in single precision, as the tables keep them: within about 1e-8
    // of the formulas worked in double.
    constexpr int runLength = 256;

    std::size_t at (int i)
    {
        return static_cast<std::size_t> (i);
    }

    // out[i] = sin (radiansPerSample x i) for i below count, by turning four
    // phasors (samples i .. i + 3) four steps at a time; every 256 samples
    // they start afresh from std::sin and std::cos, so rounding never builds
    // up past about 1e-13, far below what a float keeps.
    template <typename Sample>
    inline void fillSineBody (Sample* out, int count, double radiansPerSample)
    {
        constexpr int lanes = 4;
        constexpr int resyncInterval = 256;
        const double stepCos = std::cos (radiansPerSample), stepSin = std::sin (radiansPerSample);
        const double laneStepCos = std::cos (lanes * radiansPerSample), laneStepSin = std::sin (lanes * radiansPerSample);

        for (int first = 0; first < count; first += resyncInterval)
        {
            double sine[lanes], cosine[lanes];
            sine[0] = std::sin (radiansPerSample * first);
            cosine[0] = std::cos (radiansPerSample * first);
            for (int l = 1; l < lanes; ++l)
            {
                sine[l] = sine[l - 1] * stepCos + cosine[l - 1] * stepSin;
                cosine[l] = cosine[l - 1] * stepCos - sine[l - 1] * stepSin;
            }

            const int end = std::min (count, first + resyncInterval);
            int i = first;
            for (; i + lanes <= end; i += lanes)
            {
                for (int l = 0; l < lanes; ++l)
                    out[i + l] = static_cast<Sample> (sine[l]);
                for (int l = 0; l < lanes; ++l)
                {
                    const double nextSine = sine[l] * laneStepCos + cosine[l] * laneStepSin;
                    cosine[l] = cosine[l] * laneStepCos - sine[l] * laneStepSin;
                    sine[l] = nextSine;
                }
            }
            for (int l = 0; i + l < end; ++l)
                out[i + l] = static_cast<Sample> (sine[l]);
        }
    }

    MRV_HOT_LOOP void fillSine (double* out, int count, double radiansPerSample) { fillSineBody (out, count, radiansPerSample); }
    MRV_HOT_LOOP void fillSine (float* out, int count, double radiansPerSample) { fillSineBody (out, count, radiansPerSample); }

    // What the wheel formulas read of a wheel frequency: its sine, tanh of its
    // sine, or tanh of three times its sine.
    enum class Shape { sine, tanhSine, tanhTripleSine };
    constexpr int shapeCount = 3;
    constexpr int maxMultiple = 2;            // a wheel's own second harmonic

    // out[k] = in[k x stride] for k below count.
    MRV_HOT_LOOP void gatherEvery (float* __restrict out, const double* __restrict in, int stride, int count)
    {
        for (int k = 0; k < count; ++k)
            out[k] = static_cast<float> (in[k * stride]);
    }

    // Every wheel frequency is a whole number of cycles over a whole number
    // of samples (F = sampleRate / samples x cycles): wheel 1 + 12 m + j plays
    // 2^m cycles over note class j's period, a top wheel 128 over its own
    // period. At sample i its angle is 2 pi (i x cycles mod samples) / samples,
    // so every value the formulas ask for is a shape of one period's sine at
    // a whole index (more exact than the sine of the ever-growing angle), and
    // the values of one frequency repeat after `samples` samples.
    //
    // A Sequence holds such a repetition laid out so that the values of any
    // run of samples are contiguous: index (i mod samples) + k holds the value
    // at sample i + k for every k below runLength.
    struct Sequence
    {
        int samples = 0;
        TableSamples values;

        const float* from (int firstSample) const { return values.data() + firstSample % samples; }
    };

    class WheelSequences
    {
    public:
        // Period p, of `samples` samples: sin (2 pi k / samples) for every k.
        void addPeriod (int p, int samples)
        {
            auto& sine = periods[at (p)][0];
            sine.resize (at (samples));
            fillSine (sine.data(), samples, twoPi / samples);
        }

        void setPitch (int wheel, int period, int cycles) { pitches[at (wheel)] = { period, cycles }; }

        // The shape of sin (theta (multiple x F[wheel])), built at its first use.
        const Sequence& get (Shape shape, int wheel, int multiple = 1)
        {
            auto& sequence = sequences[at ((wheel * maxMultiple + multiple - 1) * shapeCount + static_cast<int> (shape))];
            if (sequence.samples == 0)
                build (sequence, shapedPeriod (shape, pitches[at (wheel)].period), pitches[at (wheel)].cycles * multiple);
            return sequence;
        }

    private:
        struct Pitch
        {
            int period = 0;   // index into periods
            int cycles = 0;
        };

        // One period of the shape, worked out at its first use. tanh is odd
        // and the second half of a period mirrors the first, so half of the
        // values are the others negated.
        const std::vector<double>& shapedPeriod (Shape shape, int p)
        {
            auto& period = periods[at (p)];
            auto& shaped = period[at (static_cast<int> (shape))];
            if (! shaped.empty())
                return shaped;

            const auto& sine = period[0];
            const int samples = static_cast<int> (sine.size());
            const double drive = shape == Shape::tanhSine ? 1.0 : 3.0;
            shaped.resize (sine.size());
            for (int k = 0; k <= samples / 2; ++k)
                shaped[at (k)] = std::tanh (drive * sine[at (k)]);
            for (int k = samples / 2 + 1; k < samples; ++k)
                shaped[at (k)] = -shaped[at (samples - k)];
            return shaped;
        }

        static void build (Sequence& sequence, const std::vector<double>& period, int cycles)
        {
            const int samples = static_cast<int> (period.size());
            const int step = cycles % samples;

            sequence.samples = samples;
            sequence.values.resize (at (samples + runLength));
            float* values = sequence.values.data();

            // The index climbs by `step` and wraps: a strided run of the
            // period between two wraps at a time.
            for (int n = 0, index = 0; n < samples;)
            {
                const int run = step == 0 ? samples - n : std::min (samples - n, (samples - index + step - 1) / step);
                gatherEvery (values + n, period.data() + index, step, run);
                n += run;
                index += run * step - samples;
            }
            for (int n = samples; n < samples + runLength; ++n)
                values[n] = values[n - samples];
        }

        // Per period: the sine, then its other shapes.
        std::array<std::array<std::vector<double>, shapeCount>, noteClasses + topWheelCount> periods;
        std::array<Pitch, OrganEngineV1WheelTables::tableCount> pitches {};
        std::array<Sequence, OrganEngineV1WheelTables::tableCount * maxMultiple * shapeCount> sequences;
    };

    // One wheel's formula as steps over runs of samples.
    struct Term
    {
        float gain;
        const Sequence* sequence;
    };

    struct WheelRecipe
    {
        Term fundamental { 1.0f, nullptr };
        std::vector<Term> partials;                // added before the level
        std::vector<const Sequence*> neighbours;   // s = (s + 0.01 n) (1 + 0.016 n), in turn
        float level = 0.0f;
        std::vector<Term> crosstalk;               // added after the level
    };

    // The wheel's formula, term by term: its fundamental with the partials
    // and neighbours its pickup hears, at its level, plus crosstalk and hum
    // that do not follow the level; `a` is the wheel's leakage draw.
    WheelRecipe recipeFor (int w, float level, float a, WheelSequences& sequences)
    {
        auto sine = [&sequences] (int wheel, int multiple = 1) { return &sequences.get (Shape::sine, wheel, multiple); };
        auto tanhSine = [&sequences] (int wheel) { return &sequences.get (Shape::tanhSine, wheel); };

        WheelRecipe recipe;
        recipe.level = level;

        if (w < 13)
            recipe.fundamental = { 1.6f, tanhSine (w) };
        else
            recipe.fundamental = { w > 73 ? 1.0f - static_cast<float> (w - 73) * 0.01667f : 1.0f, sine (w) };

        auto& p = recipe.partials;
        if (w < 25)
            p.push_back ({ 0.01f, sine (w + 24) });
        if (w >= 13 && w <= 31)
            p.push_back ({ 0.02f, sine (w - 12) });
        if (w >= 49 && w <= 73)
            p.push_back ({ 0.01f, sine (w - 12) });
        if (w < 37)
            p.push_back ({ 0.05f, sine (w + 12) });
        if (w >= 36 && w <= 53)
            p.push_back ({ 0.03f, sine (w + 12) });
        if (w >= 54 && w <= 79)
            p.push_back ({ 0.02f, sine (w + 12) });
        if (w > 70)
            p.push_back ({ 0.02f, sine (w, 2) });

        if (w >= 35 && w <= 37)
        {
            constexpr std::array<float, 3> lowLeak { 0.035f, 0.054f, 0.043f };
            p.push_back ({ lowLeak[at (w - 35)], tanhSine (w - 24) });
        }
        else
        {
            if (w >= 62 && w <= 66)
                p.push_back ({ 0.014f, sine (w - 7) });
            if (w >= 77)
                recipe.neighbours.push_back (sine (w - 1));
            if (w >= 77 && w <= 90)
                recipe.neighbours.push_back (sine (w + 1));
        }

        auto& c = recipe.crosstalk;
        if (w > 12 && w < 51)
        {
            c.push_back ({ 0.0025f, tanhSine (w - 12) });
            c.push_back ({ 0.5f * a, sine (12) });
        }
        if (w > 12 && w < 33)
            c.push_back ({ 0.5f * a, sine (w + 48) });
        if (w >= 37 && w <= 79)
        {
            c.push_back ({ 0.00625f, sine (w - 36) });
            c.push_back ({ 1.5f * a, sine (w - 26) });
            c.push_back ({ a, sine (11) });
        }
        if (w > 70)
            c.push_back ({ 0.0025f, sine (w - 48) });
        c.push_back ({ 0.2f * a, &sequences.get (Shape::tanhTripleSine, 12) });
        return recipe;
    }

    // out = ga a + gb b (b may be null: out = ga a).
    MRV_HOT_LOOP void startSum (float* __restrict out, const float* __restrict a, float ga, const float* __restrict b, float gb,
                                int count)
    {
        if (b == nullptr)
            for (int k = 0; k < count; ++k)
                out[k] = ga * a[k];
        else
            for (int k = 0; k < count; ++k)
                out[k] = ga * a[k] + gb * b[k];
    }

    // out = ((out x keep + ga a) + gb b) x after (b may be null). Scaling by
    // 1 changes no value, so the steps between need no loops of their own.
    MRV_HOT_LOOP void addToSum (float* __restrict out, float keep, const float* __restrict a, float ga, const float* __restrict b,
                                float gb, float after, int count)
    {
        if (b == nullptr)
            for (int k = 0; k < count; ++k)
                out[k] = (out[k] * keep + ga * a[k]) * after;
        else
            for (int k = 0; k < count; ++k)
                out[k] = ((out[k] * keep + ga * a[k]) + gb * b[k]) * after;
    }

    MRV_HOT_LOOP void addScaled (float* __restrict out, const float* __restrict in, float gain, int count)
    {
        for (int k = 0; k < count; ++k)
            out[k] += gain * in[k];
    }

    // out[i] (+)= gain x in[2 i]: every other sample of a wheel read twice a sample.
    MRV_HOT_LOOP void addEveryOther (float* __restrict out, const float* __restrict in, float gain, bool first, int count)
    {
        if (first)
            for (int k = 0; k < count; ++k)
                out[k] = gain * in[2 * k];
        else
            for (int k = 0; k < count; ++k)
                out[k] += gain * in[2 * k];
    }

    MRV_HOT_LOOP void modulateByNeighbour (float* __restrict out, const float* __restrict neighbour, int count)
    {
        for (int k = 0; k < count; ++k)
            out[k] = (out[k] + 0.01f * neighbour[k]) * (1.0f + 0.016f * neighbour[k]);
    }

    // One wheel's samples from firstSample on, count of them (at most
    // runLength), two terms a pass.
    void renderRecipe (const WheelRecipe& recipe, float* out, int firstSample, int count)
    {
        auto values = [firstSample] (const Term& term) { return term.sequence->from (firstSample); };

        const auto& partials = recipe.partials;
        std::size_t t = 0;
        if (partials.empty())
            startSum (out, values (recipe.fundamental), recipe.fundamental.gain, nullptr, 0.0f, count);
        else
            startSum (out, values (recipe.fundamental), recipe.fundamental.gain, values (partials[t]), partials[t].gain, count), ++t;
        for (; t < partials.size(); t += 2)
        {
            const bool pair = t + 1 < partials.size();
            addToSum (out, 1.0f, values (partials[t]), partials[t].gain, pair ? values (partials[t + 1]) : nullptr,
                      pair ? partials[t + 1].gain : 0.0f, 1.0f, count);
        }

        for (const auto* neighbour : recipe.neighbours)
            modulateByNeighbour (out, neighbour->from (firstSample), count);

        // The level scales what is there before the first crosstalk term is
        // added; the table scale follows the last one.
        const auto& crosstalk = recipe.crosstalk;
        for (std::size_t c = 0; c < crosstalk.size(); c += 2)
        {
            const bool pair = c + 1 < crosstalk.size();
            addToSum (out, c == 0 ? recipe.level : 1.0f, values (crosstalk[c]), crosstalk[c].gain,
                      pair ? values (crosstalk[c + 1]) : nullptr, pair ? crosstalk[c + 1].gain : 0.0f,
                      c + 2 >= crosstalk.size() ? tableScale : 1.0f, count);
        }
    }

    // Shaft coupling of a run: the partner's samples modulate and leak into
    // the wheel, then the shaft's flutter modulates the sum.
    MRV_HOT_LOOP void coupleRun (float* __restrict out, const float* __restrict partner, const float* __restrict flutter,
                                 float leak, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            const float s = out[k] * (1.0f + shaftCoupling * partner[k]) + leak * partner[k];
            out[k] = s * (1.0f + shaftFlutterDepth * flutter[k]);
        }
    }

    MRV_HOT_LOOP void flutterRun (float* __restrict out, const float* __restrict flutter, int count)
    {
        for (int k = 0; k < count; ++k)
            out[k] *= 1.0f + shaftFlutterDepth * flutter[k];
    }

    struct CacheEntry
    {
        std::weak_ptr<const OrganEngineV1WheelTables> tables;
        std::shared_ptr<const OrganEngineV1WheelTables> kept; // the latest set of its rate
    };
}

const std::array<int, OrganEngineV1WheelTables::tableCount> v1PartnerWheelTable = []
{
    std::array<int, OrganEngineV1WheelTables::tableCount> partner {};
    for (int w = 1; w <= 91; ++w)
    {
        int p = 0;
        if (w <= 36)
            p = w + 48;
        else if (w >= 42 && w <= 47)
            p = w + 43;
        else if (w >= 49 && w <= 84)
            p = w - 48;
        else if (w >= 85)
            p = w - 43;
        partner[at (w)] = p;
    }
    return partner;
}();

// 85/104, 71/82, 67/73, 105/108, 103/100, 84/77, 74/64, 98/80, 96/74, 88/64,
// 67/46, 108/70, then 0.
const std::array<float, gearRatioCount> v1GearRatioTable { 0.817308f, 0.865854f, 0.917808f, 0.972222f, 1.03f, 1.090909f,
                                                           1.15625f, 1.225f, 1.297297f, 1.375f, 1.456522f, 1.542857f, 0.0f };

OrganEngineV1WheelTables::OrganEngineV1WheelTables (float sampleRateToUse, float tuningToUse)
    : sampleRate (sampleRateToUse), tuning (tuningToUse)
{
    OrganEngineV1Random random (buildSeed);
    fillNoteFrequencies();
    buildWheels (random);

    // One running index per table, shared by the shaft pass and the
    // background loop.
    std::array<int, tableCount> readIndex {};
    coupleShafts (random, readIndex);
    buildBackground (readIndex);
}

void OrganEngineV1WheelTables::fillNoteFrequencies()
{
    double c = tuning * sixOctavesDown * semitoneRatio * semitoneRatio * semitoneRatio;
    for (auto& frequency : noteFrequencyTable)
    {
        frequency = static_cast<float> (c);
        c *= semitoneRatio;
    }
}

void OrganEngineV1WheelTables::buildWheels (OrganEngineV1Random& random)
{
    constexpr float twoPiF = 6.28318530717959f;
    WheelSequences sequences;

    // Loop lengths: one period of each note class of the lowest octave; the
    // octaves above play 2, 4, ... 64 cycles in the same length.
    for (int j = 0; j < noteClasses; ++j)
    {
        const float f = noteFrequencyTable[at (lowestWheelNote + j)];
        const int period = static_cast<int> (twoPiF / ((twoPiF / sampleRate) * f));
        sequences.addPeriod (j, period);

        for (int m = 0; m < octaveCount; ++m)
        {
            const int w = 1 + noteClasses * m + j;
            wheelLength[at (w)] = period;
            sequences.setPitch (w, j, 1 << m);
        }
    }
    for (int w = firstTopWheel; w <= wheelCount; ++w)
    {
        const int t = w - firstTopWheel;
        wheelLength[at (w)] = static_cast<int> (wheelLength[at (w - noteClasses)] * topWheelLengthFactor[at (t)]);
        sequences.addPeriod (noteClasses + t, wheelLength[at (w)]);
        sequences.setPitch (w, noteClasses + t, topWheelCycles);
    }

    std::size_t total = 1; // table 0: one silent sample
    for (int w = 1; w <= wheelCount; ++w)
    {
        auto& length = wheelLength[at (w)];
        length *= cyclesPerLoop;
        wheelOffset[at (w)] = static_cast<int> (total);
        total += static_cast<std::size_t> (length);
    }
    wheelSamples.resize (total);
    wheelSamples[0] = 0.0f;

    float level = firstLevel;
    for (int w = 1; w <= wheelCount; ++w)
    {
        if (w < levelPeakWheel)
            level += levelRisePerWheel;
        else if (w > levelPeakWheel)
            level -= levelFallPerWheel;

        const auto recipe = recipeFor (w, level, leakageDraw * random.uniform (0.0f, 1.0f), sequences);
        float* table = wheelForBuild (w);
        const int length = wheelLength[at (w)];
        for (int first = 0; first < length; first += runLength)
            renderRecipe (recipe, table + first, first, std::min (runLength, length - first));
    }
}

void OrganEngineV1WheelTables::coupleShafts (OrganEngineV1Random& random, std::array<int, tableCount>& readIndex)
{
    // Each gear ratio's flutter, from the first sample of a loop to the end
    // of the longest loop that uses it.
    const double radiansPerSampleHz = twoPi / sampleRate;
    auto ratioIndexOf = [] (int w) { return w > 84 ? (w % 12) + 5 : w % 12; };

    std::array<TableSamples, gearRatioCount> flutter;
    for (int w = 1; w <= wheelCount; ++w)
    {
        auto& values = flutter[at (ratioIndexOf (w))];
        if (static_cast<int> (values.size()) < wheelLength[at (w)])
            values.resize (at (wheelLength[at (w)]));
    }
    for (int r = 0; r < gearRatioCount; ++r)
        fillSine (flutter[at (r)].data(), static_cast<int> (flutter[at (r)].size()),
                  radiansPerSampleHz * static_cast<double> (v1GearRatioTable[at (r)]) * shaftFlutterHz);

    // In wheel order: a wheel above 48 reads its partner as already coupled.
    for (int w = 1; w <= wheelCount; ++w)
    {
        const int partner = v1PartnerWheelTable[at (w)];
        const float b = shaftDraw * random.uniform (0.0f, 1.0f);
        const float* shaftFlutter = flutter[at (ratioIndexOf (w))].data();
        float* table = wheelForBuild (w);
        const int length = wheelLength[at (w)];

        // A wheel without a partner (table 0 has no length) only flutters.
        if (partner == 0)
        {
            flutterRun (table, shaftFlutter, length);
            continue;
        }

        // The partner is read from its running index on, a run at a time
        // between the ends of its loop.
        const float* partnerSamples = wheel (partner);
        const int partnerLength = wheelLength[at (partner)];
        int& index = readIndex[at (partner)];
        for (int i = 0; i < length;)
        {
            if (++index >= partnerLength)
                index = 0;
            const int run = std::min (length - i, partnerLength - index);
            coupleRun (table + i, partnerSamples + index, shaftFlutter + i, b, run);
            i += run;
            index += run - 1;
        }
    }
}

void OrganEngineV1WheelTables::buildBackground (std::array<int, tableCount>& readIndex)
{
    // The mains hum repeats every mains cycle of whole samples.
    const int samplesPerMainsCycle = static_cast<int> (sampleRate / static_cast<float> (mainsHz));
    backgroundLength = humPeriodsPerLoop * samplesPerMainsCycle;

    TableSamples hum (at (samplesPerMainsCycle));
    for (int k = 0; k < samplesPerMainsCycle; ++k)
    {
        const double phase = twoPi * k / samplesPerMainsCycle;
        hum[at (k)] = static_cast<float> (humSecondLevel * std::tanh (humDrive * std::sin (2.0 * phase))
                                          + humLevel * std::tanh (humDrive * std::sin (phase)));
    }

    // Each sample reads the next sample of wheels 85..91, 12..36 and 37..90
    // in turn, so wheels 85..90 twice: first for the top wheels' leak, then
    // for the wheels' leak. Wheel by wheel over the whole loop the sums are
    // the same as sample by sample, and each wheel's samples are read in
    // runs between the ends of its loop.
    backgroundTable.resize (at (backgroundLength));
    float* sum = backgroundTable.data();

    auto addWheel = [this, &readIndex, sum] (int w, float gain, bool first)
    {
        const float* samples = wheel (w);
        const int length = wheelLength[at (w)];
        int& index = readIndex[at (w)];

        for (int i = 0; i < backgroundLength;)
        {
            if (++index >= length)
                index = 0;
            const int run = std::min (backgroundLength - i, length - index);
            if (first)
                startSum (sum + i, samples + index, gain, nullptr, 0.0f, run);
            else
                addScaled (sum + i, samples + index, gain, run);
            i += run;
            index += run - 1;
        }
    };

    // A wheel read twice a sample: the read `which` (1 the first, 2 the
    // second) of sample i takes the sample 2 i + which after its index, a run
    // at a time between the ends of its loop.
    auto addTwiceReadWheel = [this, &readIndex, sum] (int w, int which, float gain, bool first)
    {
        const float* samples = wheel (w);
        const int length = wheelLength[at (w)];
        long position = readIndex[at (w)] + which;

        for (int i = 0; i < backgroundLength;)
        {
            const int index = static_cast<int> (position % length);
            const int run = std::min (backgroundLength - i, (length - index + 1) / 2);
            addEveryOther (sum + i, samples + index, gain, first, run);
            i += run;
            position += 2L * run;
        }
    };

    constexpr int firstTwiceRead = 85;
    constexpr int lastTwiceRead = 90;
    for (int w = firstTopWheel; w <= wheelCount; ++w)
    {
        if (w <= lastTwiceRead)
            addTwiceReadWheel (w, 1, topWheelLeak, w == firstTopWheel);
        else
            addWheel (w, topWheelLeak, false);
    }
    for (int w = 12; w <= 84; ++w)
        addWheel (w, wheelLeak, false);
    for (int w = firstTwiceRead; w <= lastTwiceRead; ++w)
    {
        addTwiceReadWheel (w, 2, wheelLeak, false);
        readIndex[at (w)] = static_cast<int> ((readIndex[at (w)] + 2L * backgroundLength) % wheelLength[at (w)]);
    }

    for (int i = 0; i < backgroundLength; ++i)
        backgroundTable[at (i)] = (backgroundTable[at (i)] + hum[at (i % samplesPerMainsCycle)]) * backgroundScale;
}

std::shared_ptr<const OrganEngineV1WheelTables> OrganEngineV1WheelTables::acquire (float sampleRate, float tuning)
{
    // Guards the cache only; the callers are the engine's construction and
    // tuning changes, never the audio thread. Building under the lock lets a
    // second engine of the same rate and pitch wait for the first build
    // instead of repeating it.
    static std::mutex cacheLock;
    static std::vector<CacheEntry> cache;

    const std::lock_guard<std::mutex> lock (cacheLock);

    for (auto it = cache.begin(); it != cache.end();)
    {
        auto held = it->tables.lock();
        if (held == nullptr)
        {
            it = cache.erase (it);
            continue;
        }
        if (held->sampleRate == sampleRate && held->tuning == tuning)
            return held;
        ++it;
    }

    auto built = std::make_shared<const OrganEngineV1WheelTables> (sampleRate, tuning);

    // The latest set of each rate stays for later engines (the next instance
    // of a process starts without building); an older set of that rate lives
    // only as long as an engine holds it.
    for (auto& entry : cache)
        if (entry.kept != nullptr && entry.kept->sampleRate == sampleRate)
            entry.kept.reset();
    cache.push_back ({ built, built });
    return built;
}

void OrganEngineV1TableHandOver::publish (std::shared_ptr<const OrganEngineV1WheelTables> tables)
{
    const auto* untaken = pending.exchange (tables.get(), std::memory_order_acq_rel);

    // Nothing pending any more: the audio thread took the last set at the
    // start of a sample and has not read the set before it since.
    if (untaken == nullptr && publishedSet != nullptr)
        activeSet = std::move (publishedSet);

    publishedSet = std::move (tables);
}
