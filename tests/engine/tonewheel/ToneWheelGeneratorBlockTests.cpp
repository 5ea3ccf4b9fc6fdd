#include "engine/EngineRandom.h"
#include "engine/tonewheel/ToneWheelGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// renderBlock against renderSample, the plain renderer: two generators with
// the same seed play the same script, one sample by sample, one in blocks of
// changing sizes; every sample agrees within -120 dB of full scale. Where the
// signal goes beyond full scale the bound grows with its peak: at such levels
// the plain renderer's own sums (a busbar of 61 keys) carry rounding of about
// 1e-6 of the peak, so the bound is twice that.
namespace
{
    constexpr float tolerance = 1.0e-6f;
    constexpr int upperManual = 1;
    constexpr int lowerManual = 2;
    constexpr int pedalManual = 3;

    struct Pair
    {
        explicit Pair (float rate) : referenceRandom (777), fastRandom (777),
                                     reference (ToneWheelGenerator::create (rate, 440.0f, referenceRandom)),
                                     fast (ToneWheelGenerator::create (rate, 440.0f, fastRandom))
        {
        }

        // Applies the same change to both.
        void both (const std::function<void (ToneWheelGenerator&)>& change)
        {
            change (*reference);
            change (*fast);
        }

        // Renders `count` samples on both and returns the largest difference.
        float render (int count, unsigned& blockSizeSeed)
        {
            float worst = 0.0f;
            std::vector<float> block (static_cast<std::size_t> (count));
            int done = 0;
            while (done < count)
            {
                blockSizeSeed = blockSizeSeed * 1103515245u + 12345u;
                const int size = std::min (count - done, 1 + static_cast<int> ((blockSizeSeed >> 8) % 300u));
                fast->renderBlock (block.data(), size);
                for (int i = 0; i < size; ++i)
                {
                    const float expected = reference->renderSample();
                    worst = std::max (worst, std::fabs (block[static_cast<std::size_t> (i)] - expected));
                    peak = std::max (peak, std::fabs (expected));
                }
                done += size;
            }
            return worst;
        }

        EngineRandom referenceRandom;
        EngineRandom fastRandom;
        std::unique_ptr<ToneWheelGenerator> reference;
        std::unique_ptr<ToneWheelGenerator> fast;
        float peak = 0.0f;
    };
}

TEST (ToneWheelGeneratorBlock, MatchesTheSampleRendererThroughKeysRegistrationsAndRests)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        Pair pair (rate);
        unsigned seed = 1;
        auto play = [&] (int samples, const char* what)
        {
            pair.peak = 0.0f;
            const float worst = pair.render (samples, seed);
            EXPECT_LE (worst, tolerance * std::max (1.0f, 2.0f * pair.peak)) << what << " at " << rate << " Hz, peak " << pair.peak;
        };

        play (2000, "silence");
        pair.both ([] (ToneWheelGenerator& g) { g.keyOn (upperManual, 60); });
        play (6000, "one key");
        pair.both ([] (ToneWheelGenerator& g) {
            for (int note : { 48, 52, 55, 59, 62, 64, 67, 71, 74, 77 })
                g.keyOn (upperManual, note);
            g.keyOn (lowerManual, 48);
            g.keyOn (pedalManual, 36);
        });
        play (8000, "chord");
        pair.both ([] (ToneWheelGenerator& g) {
            for (int k = 0; k < 9; ++k)
                g.setUpperDrawbar (k, 1.0f);
            g.setPercussion (false);
            g.setPedalDrawbar16 (0.8f);
            g.setCrosstalk (1.0f);
            g.setCrosstalkShape (0.9f);
        });
        play (5000, "every drawbar");
        pair.both ([] (ToneWheelGenerator& g) {
            for (int note = 36; note <= 96; ++note)
                g.keyOn (upperManual, note);
            g.setPercussion (true);
            g.setPercussionHarmonic (false);
        });
        play (8000, "every key");
        pair.both ([] (ToneWheelGenerator& g) {
            for (int note = 40; note <= 90; note += 3)
                g.keyOff (upperManual, note, 90);
            g.setLeakage (0.6f);
        });
        play (5000, "some released, leakage");
        pair.both ([] (ToneWheelGenerator& g) {
            g.setLeakage (0.0f);
            for (int manual = 1; manual <= 3; ++manual)
                for (int note = 36; note <= 96; ++note)
                    g.keyOff (manual, note, 64);
        });
        play (20000, "release and rest");
        pair.both ([] (ToneWheelGenerator& g) {
            g.keyOn (upperManual, 61);
            g.keyOff (upperManual, 61, 127); // a short tap bounces
        });
        play (3000, "tap after rest");
        pair.both ([] (ToneWheelGenerator& g) {
            g.setGeneratorModel (5);
            g.setResistorWires (2);
            g.setTuning (442.0f);
            g.keyOn (upperManual, 36);
            g.keyOn (upperManual, 72);
        });
        play (6000, "new model and tuning");
        EXPECT_GT (pair.peak, 0.01f);
    }
}
