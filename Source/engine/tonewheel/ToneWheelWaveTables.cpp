#include "engine/tonewheel/ToneWheelWaveTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>

namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr float twoPiFloat = 6.28318530717959f;

    constexpr int firstWheelNote = 24;         // wheel w is MIDI note w + 23
    constexpr int topWheelsFrom = 85;          // wheels 85..91 loop 128 cycles
    constexpr double topWheelPeriodFactor = 0.998;
    constexpr double topWheelCycles = 128.0;
    constexpr double waveScale = 0.005;
    constexpr double bassSecondHarmonic = 0.3;
    constexpr double complexOffset = 0.12;
    constexpr double harmonicWheelScale = 9000.0;
    constexpr int lastHarmonicWheel = 60;      // wheels 13..60 carry filter-leak harmonics
    constexpr int lastHarmonic = 11;

    constexpr float mainsHz = 50.0f;
    constexpr int humCycles = 16;

    struct CacheEntry
    {
        std::weak_ptr<const ToneWheelWaveTables> tables;
        std::shared_ptr<const ToneWheelWaveTables> kept; // the latest set of its rate
    };
}

ToneWheelWaveTables::ToneWheelWaveTables (float rate, const std::array<float, noteCount>& frequencies, int maxLoop)
    : sampleRate (rate), noteFrequency (frequencies)
{
    buildPeriods (maxLoop);
    buildWaves();
    buildHum (maxLoop);
}

void ToneWheelWaveTables::buildPeriods (int maxLoop)
{
    for (int k = 1; k <= 12; ++k)
    {
        float samples = sampleRate / noteFrequency[static_cast<std::size_t> (firstWheelNote - 1 + k)];
        if (! (samples >= 1.0f))
            samples = 1.0f;
        const int loopLength = static_cast<int> (std::min (samples, static_cast<float> (maxLoop)));

        for (int wheel = k; wheel < topWheelsFrom; wheel += 12)
            period[static_cast<std::size_t> (wheel)] = loopLength;
    }

    for (int wheel = topWheelsFrom; wheel < wheelSlots; ++wheel)
        period[static_cast<std::size_t> (wheel)] = std::max (1, static_cast<int> (static_cast<float> (period[static_cast<std::size_t> (wheel - 12)]) * topWheelPeriodFactor));
}

namespace
{
    // sin and cos of radiansPerSample x j for j = 0, 1, 2...: a rotation per
    // sample, taken afresh from sin and cos every `exactEvery` samples so its
    // rounding never builds up (it stays some eight orders below a float
    // step). sin and cos for every sample of every loop were most of the
    // tables' cost, which the first instance of the program pays.
    class Phasor
    {
    public:
        explicit Phasor (double radiansPerSampleToUse)
            : radiansPerSample (radiansPerSampleToUse),
              turnSine (std::sin (radiansPerSampleToUse)),
              turnCosine (std::cos (radiansPerSampleToUse))
        {
        }

        // Moves to sample j; calls come for j = 0, 1, 2... in turn.
        void moveTo (int j)
        {
            if (j % exactEvery == 0)
            {
                const double theta = radiansPerSample * j;
                sine = std::sin (theta);
                cosine = std::cos (theta);
                return;
            }
            const double s = sine * turnCosine + cosine * turnSine;
            cosine = cosine * turnCosine - sine * turnSine;
            sine = s;
        }

        double sine = 0.0;
        double cosine = 1.0;

    private:
        static constexpr int exactEvery = 64;

        double radiansPerSample;
        double turnSine;
        double turnCosine;
    };
}

// Every loop holds a whole number of cycles, so it joins without a seam.
void ToneWheelWaveTables::buildWaves()
{
    for (int wheel = 1; wheel < wheelSlots; ++wheel)
    {
        const int length = period[static_cast<std::size_t> (wheel)];
        const double cycles = wheel < topWheelsFrom ? std::ldexp (1.0, (wheel - 1) / 12) : topWheelCycles;
        const double radiansPerSample = twoPi * cycles / length;
        const double harmonicScale = harmonicWheelScale / (static_cast<double> (wheel) * wheel * wheel);

        auto& loop = wave[static_cast<std::size_t> (wheel)];
        loop.resize (static_cast<std::size_t> (length));
        if (wheel <= complexWheelCount)
            complex[static_cast<std::size_t> (wheel)].resize (static_cast<std::size_t> (length));

        Phasor phasor (radiansPerSample);
        for (int j = 0; j < length; ++j)
        {
            phasor.moveTo (j);
            const double sinTheta = phasor.sine;
            const auto index = static_cast<std::size_t> (j);

            if (wheel <= complexWheelCount)
            {
                const double sin2Theta = 2.0 * sinTheta * phasor.cosine;
                const double value = waveScale * (sinTheta + bassSecondHarmonic * sin2Theta);
                loop[index] = static_cast<float> (value);
                complex[static_cast<std::size_t> (wheel)][index]
                    = static_cast<float> (0.5 * waveScale * (std::tanh (2.0 * std::pow (sinTheta + complexOffset, 9)) + value));
            }
            else if (wheel <= lastHarmonicWheel)
            {
                // Odd harmonics in phase, even ones inverted, falling with h^4.
                // sin (h theta) by the Chebyshev recurrence from sin and cos
                // of theta: exact to rounding, and the 1/h^4 weights shrink
                // that far below a float step.
                const double fundamental = sinTheta;
                const double twoCos = 2.0 * phasor.cosine;
                double previous = 0.0, current = fundamental, harmonics = 0.0;
                for (int h = 2; h <= lastHarmonic; ++h)
                {
                    const double next = twoCos * current - previous;
                    previous = current;
                    current = next;
                    const double sign = (h % 2) != 0 ? 1.0 : -1.0;
                    const double h4 = static_cast<double> (h) * h * h * h;
                    harmonics += sign * current / h4;
                }
                loop[index] = static_cast<float> (waveScale * (fundamental + harmonicScale * harmonics));
            }
            else
            {
                loop[index] = static_cast<float> (waveScale * sinTheta);
            }
        }
    }
}

void ToneWheelWaveTables::buildHum (int maxLoop)
{
    humCycleSamples = std::max (1, static_cast<int> (sampleRate / mainsHz));
    const int length = std::min (humCycles * humCycleSamples, maxLoop);
    hum.resize (static_cast<std::size_t> (length));

    for (int j = 0; j < length; ++j)
    {
        const float m = static_cast<float> (j) * twoPiFloat / static_cast<float> (humCycleSamples);
        hum[static_cast<std::size_t> (j)] = 0.2f * std::tanh (3.0f * std::sin (2.0f * m)) + 0.5f * std::tanh (6.0f * std::sin (m));
    }
}

std::shared_ptr<const ToneWheelWaveTables> ToneWheelWaveTables::acquire (float sampleRate, const std::array<float, noteCount>& noteFrequency,
                                                                         int maxLoop)
{
    // Guards the cache; building under the lock lets a second generator wait
    // for the first build instead of repeating it.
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
        if (held->sampleRate == sampleRate && held->noteFrequency == noteFrequency && static_cast<int> (held->hum.size()) <= maxLoop)
            return held;
        ++it;
    }

    auto built = std::make_shared<const ToneWheelWaveTables> (sampleRate, noteFrequency, maxLoop);

    // The latest set of each rate stays for later generators; an older set
    // of that rate lives only as long as a generator holds it.
    for (auto& entry : cache)
        if (entry.kept != nullptr && entry.kept->sampleRate == sampleRate)
            entry.kept.reset();
    cache.push_back ({ built, built });
    return built;
}
