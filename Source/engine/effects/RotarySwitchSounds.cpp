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

    // One impact's decaying terms, stepped from sample to sample: each
    // exponential by its ratio per sample and each sine by a rotation, taken
    // afresh from the closed forms every `exactEvery` samples so the steps'
    // rounding never builds up (it stays far below the 16-bit steps the
    // sound is kept in). The closed forms for every sample cost the first
    // instance of the program tens of milliseconds.
    class ImpactTerms
    {
    public:
        ImpactTerms (const Impact& impactToUse, double msPerSample) : impact (impactToUse), stepMs (msPerSample) {}

        // The impact's ring at `since` ms after it, the noise sample given.
        double ringAt (double since, double noise)
        {
            if (stepsSinceExact == 0)
                startAt (since);

            double ring = noise * noiseEnvelope;
            for (std::size_t r = 0; r < impact.resonances.size(); ++r)
                ring += impact.resonances[r].gain * envelope[r] * sine[r];

            if (++stepsSinceExact == exactEvery)
                stepsSinceExact = 0;
            else
                advance();
            return ring;
        }

    private:
        static constexpr int exactEvery = 256;

        void startAt (double since)
        {
            noiseEnvelope = std::exp (-since / impact.noiseDecayMs);
            noiseRatio = std::exp (-stepMs / impact.noiseDecayMs);
            for (std::size_t r = 0; r < impact.resonances.size(); ++r)
            {
                const auto& resonance = impact.resonances[r];
                const double phase = 2.0 * pi * resonance.hz * since / 1000.0;
                const double turn = 2.0 * pi * resonance.hz * stepMs / 1000.0;
                envelope[r] = std::exp (-since / resonance.decayMs);
                ratio[r] = std::exp (-stepMs / resonance.decayMs);
                sine[r] = std::sin (phase);
                cosine[r] = std::cos (phase);
                turnSine[r] = std::sin (turn);
                turnCosine[r] = std::cos (turn);
            }
        }

        void advance()
        {
            noiseEnvelope *= noiseRatio;
            for (std::size_t r = 0; r < impact.resonances.size(); ++r)
            {
                envelope[r] *= ratio[r];
                const double s = sine[r] * turnCosine[r] + cosine[r] * turnSine[r];
                cosine[r] = cosine[r] * turnCosine[r] - sine[r] * turnSine[r];
                sine[r] = s;
            }
        }

        const Impact& impact;
        double stepMs;
        int stepsSinceExact = 0;
        double noiseEnvelope = 0.0, noiseRatio = 0.0;
        std::array<double, 3> envelope {}, ratio {}, sine {}, cosine {}, turnSine {}, turnCosine {};
    };

    template <std::size_t impactCount>
    std::vector<float> synthesise (const std::array<Impact, impactCount>& impacts, int length, unsigned seed)
    {
        const double rate = RotarySwitchSounds::sourceSampleRate;
        std::vector<double> sound (static_cast<std::size_t> (length), 0.0);

        // A fixed seed of its own: the sound is content, not a random draw of the engine.
        EngineRandom random (seed);
        double previousNoise = 0.0;

        std::vector<ImpactTerms> terms;
        for (const auto& impact : impacts)
            terms.emplace_back (impact, 1000.0 / rate);

        for (int n = 0; n < length; ++n)
        {
            // Differenced white noise: the dull half of a click carries no snap.
            const double white = static_cast<double> (random.next()) / EngineRandom::maxValue * 2.0 - 1.0;
            const double noise = white - previousNoise;
            previousNoise = white;

            const double tMs = 1000.0 * n / rate;
            double sample = 0.0;

            for (std::size_t i = 0; i < impacts.size(); ++i)
            {
                const double since = tMs - impacts[i].startMs;
                if (since < 0.0)
                    continue;

                const double attack = std::min (1.0, since / attackMs);
                sample += impacts[i].level * attack * terms[i].ringAt (since, noise);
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
