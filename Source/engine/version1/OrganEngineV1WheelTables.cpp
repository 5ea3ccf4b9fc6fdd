#include "engine/version1/OrganEngineV1WheelTables.h"

#include "engine/version1/OrganEngineV1Random.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // Note frequencies: semitone ratio applied from three semitones above the
    // pitch six octaves below the reference (C of MIDI note 0 for A = 440).
    constexpr double semitoneRatio = 1.059463094359;
    constexpr double sixOctavesDown = 0.015625;

    constexpr int lowestWheelNote = 24;       // wheels 1..12 sound MIDI notes 24..35
    constexpr int octaveCount = 7;            // wheels 1..84 in seven octaves
    constexpr int cyclesPerLoop = 8;          // the lowest octave loops after 8 cycles
    constexpr int firstTopWheel = 85;         // wheels 85..91 sit on detuned shafts
    constexpr std::array<double, 7> topWheelLengthFactor { 1.003, 1.003, 1.008, 1.008, 1.012, 1.012, 0.993 };
    constexpr double topWheelOctaveFactor = 128.0;

    // Level profile across the wheels: rising to wheel 65, falling above it.
    constexpr float firstLevel = 0.5f;
    constexpr int levelPeakWheel = 65;
    constexpr float levelRisePerWheel = 0.2f / 65.0f;
    constexpr float levelFallPerWheel = 0.2f / 26.0f;

    constexpr double leakageDraw = 0.0025;    // a = leakageDraw * u per wheel
    constexpr double tableScale = 0.115;

    constexpr double shaftDraw = 0.3 * 0.0025;
    constexpr double shaftCoupling = 0.015;
    constexpr double shaftFlutterDepth = 0.015;
    constexpr double shaftFlutterHz = 170.0;

    constexpr int humPeriodsPerLoop = 46;

    // The wheels are built on up to this many threads (never the audio thread).
    constexpr int maxBuildThreads = 4;
    constexpr double mainsHz = 60.0;
    constexpr double backgroundScale = 0.052;

    // The build draws from its own generator with a fixed seed: a set depends
    // only on rate and pitch, so engines can share it.
    constexpr std::uint32_t buildSeed = 0x0b5e55edu;

    // sin ((perSample * i) * scale) for i = 0, 1, 2, ... as the build
    // writes it, by turning a phasor one step per sample. Every 256th value
    // comes from std::sin and std::cos afresh, so rounding never builds up
    // past about 1e-13, far below what a float table keeps.
    class SineSequence
    {
    public:
        void start (double perSampleToUse, double scaleToUse)
        {
            perSample = perSampleToUse;
            scale = scaleToUse;
            const double step = perSample * scale;
            cosStep = std::cos (step);
            sinStep = std::sin (step);
            i = 0;
            resynchronise();
        }

        double getScale() const { return scale; }
        double value() const { return sine; }

        void advance()
        {
            if ((++i & (resyncInterval - 1)) == 0)
            {
                resynchronise();
                return;
            }

            const double nextSine = sine * cosStep + cosine * sinStep;
            cosine = cosine * cosStep - sine * sinStep;
            sine = nextSine;
        }

    private:
        static constexpr int resyncInterval = 256;

        void resynchronise()
        {
            const double x = perSample * i * scale;
            sine = std::sin (x);
            cosine = std::cos (x);
        }

        double perSample = 0.0, scale = 0.0, cosStep = 1.0, sinStep = 0.0, sine = 0.0, cosine = 1.0;
        int i = 0;
    };

    // The sines one wheel's formula asks for at a sample, in the order it
    // asks. The formula takes the same branches at every sample of a wheel,
    // so the n-th call always names the same frequency; a call that does not
    // (or one past the bank's size) is computed directly.
    class WheelSines
    {
    public:
        explicit WheelSines (double radiansPerSampleHzToUse) : radiansPerSampleHz (radiansPerSampleHzToUse) {}

        double operator() (int i, double hz)
        {
            if (next == used && used < capacity)
                sequences[static_cast<std::size_t> (used++)].start (radiansPerSampleHz, hz);

            if (next < used && sequences[static_cast<std::size_t> (next)].getScale() == hz)
                return sequences[static_cast<std::size_t> (next++)].value();

            ++next;
            return std::sin (radiansPerSampleHz * i * hz);
        }

        // After each sample.
        void advance()
        {
            for (int k = 0; k < used; ++k)
                sequences[static_cast<std::size_t> (k)].advance();
            next = 0;
        }

    private:
        static constexpr int capacity = 32;
        const double radiansPerSampleHz;
        std::array<SineSequence, capacity> sequences;
        int used = 0, next = 0;
    };

    struct CacheEntry
    {
        float sampleRate;
        float tuning;
        std::weak_ptr<const OrganEngineV1WheelTables> tables;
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
        partner[static_cast<std::size_t> (w)] = p;
    }
    return partner;
}();

// 85/104, 71/82, 67/73, 105/108, 103/100, 84/77, 74/64, 98/80, 96/74, 88/64,
// 67/46, 108/70, then 0.
const std::array<float, 13> v1GearRatioTable { 0.817308f, 0.865854f, 0.917808f, 0.972222f, 1.03f, 1.090909f,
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

float OrganEngineV1WheelTables::readNext (int w, std::array<int, tableCount>& readIndex) const
{
    auto& index = readIndex[static_cast<std::size_t> (w)];
    if (++index >= wheelLength[static_cast<std::size_t> (w)])
        index = 0;
    return wheel (w)[index];
}

void OrganEngineV1WheelTables::buildWheels (OrganEngineV1Random& random)
{
    constexpr float twoPiF = 6.28318530717959f;

    // Loop lengths: one period of each note class of the lowest octave; the
    // octaves above play 2, 4, ... 64 cycles in the same length.
    for (int j = 0; j < 12; ++j)
    {
        const float f = noteFrequencyTable[static_cast<std::size_t> (lowestWheelNote + j)];
        const int period = static_cast<int> (twoPiF / ((twoPiF / sampleRate) * f));
        double frequency = static_cast<double> (sampleRate) / period;
        for (int m = 0; m < octaveCount; ++m)
        {
            const auto w = static_cast<std::size_t> (1 + 12 * m + j);
            wheelLength[w] = period;
            wheelFrequency[w] = frequency;
            frequency += frequency;
        }
    }
    for (int w = firstTopWheel; w <= wheelCount; ++w)
    {
        const auto index = static_cast<std::size_t> (w);
        wheelLength[index] = static_cast<int> (wheelLength[index - 12] * topWheelLengthFactor[index - firstTopWheel]);
        wheelFrequency[index] = static_cast<double> (sampleRate) / wheelLength[index] * topWheelOctaveFactor;
    }

    std::size_t total = 1; // table 0: one silent sample
    for (int w = 1; w <= wheelCount; ++w)
    {
        auto& length = wheelLength[static_cast<std::size_t> (w)];
        length *= cyclesPerLoop;
        wheelOffset[static_cast<std::size_t> (w)] = static_cast<int> (total);
        total += static_cast<std::size_t> (length);
    }
    wheelSamples.assign (total, 0.0f);

    // Each wheel's level and leakage draw, in wheel order (the draws come
    // from one generator); the wheels themselves depend on nothing else, so
    // they are built side by side.
    std::array<float, tableCount> levels {};
    std::array<double, tableCount> draws {};
    float level = firstLevel;
    for (int w = 1; w <= wheelCount; ++w)
    {
        if (w < levelPeakWheel)
            level += levelRisePerWheel;
        else if (w > levelPeakWheel)
            level -= levelFallPerWheel;

        levels[static_cast<std::size_t> (w)] = level;
        draws[static_cast<std::size_t> (w)] = leakageDraw * random.uniform (0.0f, 1.0f);
    }

    std::atomic<int> nextWheel { 1 };
    auto buildRemainingWheels = [this, &nextWheel, &levels, &draws]
    {
        for (int w = nextWheel++; w <= wheelCount; w = nextWheel++)
            buildWheel (w, levels[static_cast<std::size_t> (w)], draws[static_cast<std::size_t> (w)]);
    };

    const int threadCount = std::clamp (static_cast<int> (std::thread::hardware_concurrency()), 1, maxBuildThreads);
    std::vector<std::thread> helpers;
    try
    {
        for (int t = 1; t < threadCount; ++t)
            helpers.emplace_back (buildRemainingWheels);
    }
    catch (const std::system_error&)
    {
        // Fewer helpers: this thread builds what they would have.
    }
    buildRemainingWheels();
    for (auto& helper : helpers)
        helper.join();
}

void OrganEngineV1WheelTables::buildWheel (int w, float level, double a)
{
    const auto& F = wheelFrequency;
    const double radiansPerSampleHz = twoPi / sampleRate;
    const auto W = static_cast<std::size_t> (w);
    float* table = wheelForBuild (w);

    WheelSines sines (radiansPerSampleHz);

    for (int i = 0; i < wheelLength[W]; ++i, sines.advance())
    {
        auto sine = [i, &sines] (double hz) { return sines (i, hz); };

        double s = sine (F[W]);
        if (w < 13)
            s = 1.6 * std::tanh (s);
        if (w > 73)
            s *= 1.0 - (w - 73) * 0.01667;

        // Partials and neighbours picked up by the wheel's pickup.
        if (w < 25)
            s += 0.01 * sine (F[W + 24]);
        if (w >= 13 && w <= 31)
            s += 0.02 * sine (F[W - 12]);
        if (w >= 49 && w <= 73)
            s += 0.01 * sine (F[W - 12]);
        if (w < 37)
            s += 0.05 * sine (F[W + 12]);
        if (w >= 36 && w <= 53)
            s += 0.03 * sine (F[W + 12]);
        if (w >= 54 && w <= 79)
            s += 0.02 * sine (F[W + 12]);
        if (w > 70)
            s += 0.02 * sine (2.0 * F[W]);

        if (w >= 35 && w <= 37)
        {
            constexpr std::array<double, 3> lowLeak { 0.035, 0.054, 0.043 };
            s += lowLeak[W - 35] * std::tanh (sine (F[W - 24]));
        }
        else
        {
            if (w >= 62 && w <= 66)
                s += 0.014 * sine (F[W - 7]);
            if (w >= 77 && w <= 91)
            {
                const double below = sine (F[W - 1]);
                s = (s + 0.01 * below) * (1.0 + 0.016 * below);
                if (w <= 90)
                {
                    const double above = sine (F[W + 1]);
                    s = (s + 0.01 * above) * (1.0 + 0.016 * above);
                }
            }
        }

        s *= level;

        // Crosstalk and hum that do not follow the wheel's level.
        if (w > 12 && w < 51)
            s += 0.0025 * std::tanh (sine (F[W - 12])) + 0.5 * a * sine (F[12]);
        if (w > 12 && w < 33)
            s += 0.5 * a * sine (F[W + 48]);
        if (w >= 37 && w <= 79)
            s += 0.00625 * sine (F[W - 36]) + 1.5 * a * sine (F[W - 26]) + a * sine (F[11]);
        if (w > 70)
            s += 0.0025 * sine (F[W - 48]);
        s += 0.2 * a * std::tanh (3.0 * sine (F[12]));

        table[i] = static_cast<float> (s * tableScale);
    }
}

void OrganEngineV1WheelTables::coupleShafts (OrganEngineV1Random& random, std::array<int, tableCount>& readIndex)
{
    const double radiansPerSampleHz = twoPi / sampleRate;

    for (int w = 1; w <= wheelCount; ++w)
    {
        const int partner = v1PartnerWheelTable[static_cast<std::size_t> (w)];
        const double b = shaftDraw * random.uniform (0.0f, 1.0f);
        const int ratioIndex = w > 84 ? (w % 12) + 5 : w % 12;
        const double flutterHz = static_cast<double> (v1GearRatioTable[static_cast<std::size_t> (ratioIndex)]) * shaftFlutterHz;
        float* table = wheelForBuild (w);
        SineSequence flutter;
        flutter.start (radiansPerSampleHz, flutterHz);

        for (int i = 0; i < wheelLength[static_cast<std::size_t> (w)]; ++i, flutter.advance())
        {
            double s = table[i];
            // A wheel without a partner (table 0 has no length) skips the coupling.
            if (partner != 0)
            {
                const double p = readNext (partner, readIndex);
                s = s * (1.0 + shaftCoupling * p) + b * p;
            }
            s *= 1.0 + shaftFlutterDepth * flutter.value();
            table[i] = static_cast<float> (s);
        }
    }
}

void OrganEngineV1WheelTables::buildBackground (std::array<int, tableCount>& readIndex)
{
    const int samplesPerMainsCycle = static_cast<int> (sampleRate / static_cast<float> (mainsHz));
    backgroundLength = humPeriodsPerLoop * samplesPerMainsCycle;
    backgroundTable.assign (static_cast<std::size_t> (backgroundLength), 0.0f);

    const double mainsFrequency = static_cast<double> (sampleRate) / samplesPerMainsCycle;
    const double mainsRadiansPerSample = twoPi * mainsFrequency / sampleRate;

    SineSequence mains, mainsSecond;
    mains.start (mainsRadiansPerSample, 1.0);
    mainsSecond.start (2.0 * mainsRadiansPerSample, 1.0);

    for (int i = 0; i < backgroundLength; ++i, mains.advance(), mainsSecond.advance())
    {
        double sum = 0.0;
        for (int w = 85; w <= 91; ++w)
            sum += 0.05 * readNext (w, readIndex);
        for (int w = 12; w <= 36; ++w)
            sum += 0.03 * readNext (w, readIndex);
        for (int w = 37; w <= 90; ++w)
            sum += 0.03 * readNext (w, readIndex);

        sum += 0.015 * std::tanh (10.0 * mainsSecond.value())
             + 0.0125 * std::tanh (10.0 * mains.value());
        backgroundTable[static_cast<std::size_t> (i)] = static_cast<float> (sum * backgroundScale);
    }
}

std::shared_ptr<const OrganEngineV1WheelTables> OrganEngineV1WheelTables::acquire (float sampleRate, float tuning)
{
    // Guards the cache only; the callers are construction and tuning changes,
    // never the audio thread. Building under the lock lets a second engine of
    // the same rate and pitch wait for the first build instead of repeating it.
    static std::mutex cacheLock;
    static std::vector<CacheEntry> cache;

    const std::lock_guard<std::mutex> lock (cacheLock);

    std::shared_ptr<const OrganEngineV1WheelTables> found;
    for (auto it = cache.begin(); it != cache.end();)
    {
        auto held = it->tables.lock();
        if (held == nullptr)
        {
            it = cache.erase (it);
            continue;
        }
        if (it->sampleRate == sampleRate && it->tuning == tuning)
            found = std::move (held);
        ++it;
    }
    if (found != nullptr)
        return found;

    auto built = std::make_shared<const OrganEngineV1WheelTables> (sampleRate, tuning);
    cache.push_back ({ sampleRate, tuning, built });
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
