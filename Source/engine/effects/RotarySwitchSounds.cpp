#include "engine/effects/RotarySwitchSounds.h"

#include "engine/EngineRandom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // One decaying ring of the lever, the switch housing or the relay.
    struct Resonance
    {
        double hz;
        double decayMs; // time constant of the exponential decay
        double gain;
    };

    // One mechanical impact: a burst of noise and the resonances it excites.
    struct Impact
    {
        double startMs;
        double level;
        double noiseDecayMs;
        std::array<Resonance, 3> resonances; // unused ones have gain 0
    };

    constexpr double attackMs = 0.25;     // an impact is never a perfect step
    constexpr double endFadeMs = 40.0;    // the recording's tail is faded to silence
    constexpr double peakLevel = 0.8;     // normalised peak, headroom for the interpolation
    constexpr double fullScale16 = 32768.0;

    // Lever pushed to fast: light release click, a hard detent snap with its
    // contact bounce, then the relay.
    constexpr std::array<Impact, 5> fastImpacts { {
        { 4.0, 0.55, 0.8, { { { 3100.0, 4.0, 0.50 }, { 1250.0, 9.0, 0.35 }, { 0.0, 1.0, 0.0 } } } },
        { 26.0, 1.0, 1.2, { { { 2300.0, 6.0, 0.60 }, { 640.0, 18.0, 0.40 }, { 180.0, 45.0, 0.25 } } } },
        { 31.5, 0.25, 0.5, { { { 2300.0, 3.0, 0.30 }, { 0.0, 1.0, 0.0 }, { 0.0, 1.0, 0.0 } } } },
        { 122.0, 0.32, 0.7, { { { 1900.0, 5.0, 0.45 }, { 430.0, 22.0, 0.35 }, { 0.0, 1.0, 0.0 } } } },
        { 127.0, 0.10, 0.4, { { { 1900.0, 3.0, 0.30 }, { 0.0, 1.0, 0.0 }, { 0.0, 1.0, 0.0 } } } },
    } };

    // Lever pulled back to slow: a slower travel to the detent and a later,
    // softer relay with one bounce.
    constexpr std::array<Impact, 5> slowImpacts { {
        { 6.0, 0.50, 0.9, { { { 2900.0, 4.5, 0.50 }, { 1150.0, 10.0, 0.35 }, { 0.0, 1.0, 0.0 } } } },
        { 48.0, 0.90, 1.3, { { { 2100.0, 6.5, 0.60 }, { 590.0, 20.0, 0.40 }, { 170.0, 50.0, 0.25 } } } },
        { 55.0, 0.30, 0.5, { { { 2100.0, 3.0, 0.30 }, { 0.0, 1.0, 0.0 }, { 0.0, 1.0, 0.0 } } } },
        { 190.0, 0.26, 0.7, { { { 1800.0, 5.0, 0.45 }, { 420.0, 24.0, 0.35 }, { 0.0, 1.0, 0.0 } } } },
        { 215.0, 0.10, 0.4, { { { 1800.0, 3.0, 0.30 }, { 0.0, 1.0, 0.0 }, { 0.0, 1.0, 0.0 } } } },
    } };

    template <std::size_t impactCount>
    std::vector<float> synthesise (const std::array<Impact, impactCount>& impacts, int length, unsigned seed)
    {
        const double rate = RotarySwitchSounds::sourceSampleRate;
        std::vector<double> sound (static_cast<std::size_t> (length), 0.0);

        // A fixed seed of its own: the sound is content, not a random draw of the engine.
        EngineRandom random (seed);
        double previousNoise = 0.0;

        for (int n = 0; n < length; ++n)
        {
            // Differenced white noise: the dull half of a click carries no snap.
            const double white = static_cast<double> (random.next()) / EngineRandom::maxValue * 2.0 - 1.0;
            const double noise = white - previousNoise;
            previousNoise = white;

            const double tMs = 1000.0 * n / rate;
            double sample = 0.0;

            for (const auto& impact : impacts)
            {
                const double since = tMs - impact.startMs;
                if (since < 0.0)
                    continue;

                const double attack = std::min (1.0, since / attackMs);
                double ring = noise * std::exp (-since / impact.noiseDecayMs);
                for (const auto& resonance : impact.resonances)
                    ring += resonance.gain * std::exp (-since / resonance.decayMs)
                            * std::sin (2.0 * pi * resonance.hz * since / 1000.0);

                sample += impact.level * attack * ring;
            }

            const double untilEndMs = 1000.0 * (length - 1 - n) / rate;
            sample *= std::min (1.0, untilEndMs / endFadeMs);
            sound[static_cast<std::size_t> (n)] = sample;
        }

        double peak = 0.0;
        for (double s : sound)
            peak = std::max (peak, std::fabs (s));

        // Quantised to 16-bit steps; the extra entry (silence) serves the interpolation.
        std::vector<float> quantised (static_cast<std::size_t> (length) + 1, 0.0f);
        for (int n = 0; n < length; ++n)
        {
            const double scaled = sound[static_cast<std::size_t> (n)] / peak * peakLevel * fullScale16;
            const double step = std::clamp (std::round (scaled), -fullScale16, fullScale16 - 1.0);
            quantised[static_cast<std::size_t> (n)] = static_cast<float> (step / fullScale16);
        }
        return quantised;
    }

    struct BuiltSound
    {
        explicit BuiltSound (std::vector<float> data) : samples (std::move (data))
        {
            sound.samples = samples.data();
            sound.length = static_cast<int> (samples.size()) - 1;
        }

        std::vector<float> samples;
        RotarySwitchSound sound;
    };
}

const RotarySwitchSound& RotarySwitchSounds::getFast()
{
    static const BuiltSound built (synthesise (fastImpacts, fastLength, 0x51fa57u));
    return built.sound;
}

const RotarySwitchSound& RotarySwitchSounds::getSlow()
{
    static const BuiltSound built (synthesise (slowImpacts, slowLength, 0x5105u));
    return built.sound;
}
