#include "SoundEngineTestSupport.h"

#include "parameters/NamedResources.h"
#include "parameters/StoredFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// processBlock, the engine's fast path (block renderers, fully-down keys
// folded into wheel weights, units resting once their tails have died away),
// against processSample, the plain path (every unit, sample by sample, as
// described). Both engines play all 100 factory programs in turn, with notes,
// pedals and sustain, the program changes' switch fades, tails, and rests long
// enough for every quiet unit to stop, at both engine rates.
//
// How close: the folded keys' busbars are summed in another order than the
// plain path sums them key by key. The fast path's sums are the closer to the
// exact ones (summed in double they give the same differences); the plain
// path's own float rounding, a few steps of the float format, is what shows,
// raised by the chorus filter's resonance and by the drive. It grows with the
// level: the dense chords here take the programs close to full scale. The
// wheels keep turning from one program to the next (a program with the same
// generator model does not restart them), so the leakage and crosstalk of
// every wheel meet the chords at ever other phases: the worst measured is
// 4.7e-6 on the main output and 4.4e-6 on the dry organ. Both are held to
// 6e-6 of full scale (-104 dBFS), the dry organ beyond full scale (it is not
// clipped) to twice that of its own level. The version-1 organ,
// the same in both paths, draws from a generator seeded from the system; both
// engines' are seeded alike here.
namespace
{
    using namespace soundEngineTest;

    constexpr float mainTolerance = 6.0e-6f;
    constexpr float dryTolerance = 6.0e-6f;

    using ProgramValues = std::vector<std::pair<int, float>>;



    std::vector<ProgramValues> factoryPrograms()
    {
        int size = 0;
        const char* data = getNamedResource ("MRVII_FactoryBank_xml", size);
        const auto bank = StoredFiles::parseXmlData (data, static_cast<size_t> (size));

        std::vector<ProgramValues> programs;
        if (bank == nullptr)
            return programs;

        for (const auto* program : bank->getChildWithTagNameIterator ("Program"))
        {
            ProgramValues values;
            for (const auto* parameter : program->getChildWithTagNameIterator ("Parameter"))
            {
                const int index = findParameterIndex (parameter->getStringAttribute ("ID").toRawUTF8());
                if (index >= 0)
                    values.emplace_back (index, static_cast<float> (parameter->getDoubleAttribute ("Value")));
            }
            programs.push_back (std::move (values));
        }
        return programs;
    }

    // The two engines side by side: every event goes to both, every stretch
    // of samples is rendered by both and compared.
    struct EnginePair
    {
        explicit EnginePair (float rate) : plain (std::make_unique<SoundEngine> (rate)), fast (std::make_unique<SoundEngine> (rate))
        {
            both ([] (SoundEngine& e) {
                e.setTuning (440.0f);
                e.setSwellCurve (1);
                e.getOrganV1().seedRandom (20231023);
            });
        }

        void both (const std::function<void (SoundEngine&)>& event)
        {
            event (*plain);
            event (*fast);
        }

        void render (int samples)
        {
            static constexpr int blockSizes[] { 256, 1, 37, 512, 100, 7, 1024, 64, 255 };
            std::vector<float> left, right, dry;
            while (samples > 0)
            {
                const int size = std::min (samples, blockSizes[nextBlock++ % std::size (blockSizes)]);
                left.assign (static_cast<std::size_t> (size), 0.0f);
                right.assign (static_cast<std::size_t> (size), 0.0f);
                dry.assign (static_cast<std::size_t> (size), 0.0f);
                fast->processBlock (left.data(), right.data(), dry.data(), size);

                for (std::size_t i = 0; i < left.size(); ++i)
                {
                    float l = 0.0f;
                    float r = 0.0f;
                    plain->processSample (l, r);
                    const float plainDry = plain->getDryOrganSample();
                    worstMain = std::max ({ worstMain, std::fabs (left[i] - l), std::fabs (right[i] - r) });

                    worstDry = std::max (worstDry, std::fabs (dry[i] - plainDry) / std::max (1.0f, 2.0f * std::fabs (plainDry)));
                    loudest = std::max (loudest, std::fabs (l));
                }
                samples -= size;
            }
        }

        std::unique_ptr<SoundEngine> plain;
        std::unique_ptr<SoundEngine> fast;
        std::size_t nextBlock = 0;
        float worstMain = 0.0f;
        float worstDry = 0.0f;
        float loudest = 0.0f;
    };

    int seconds (float rate, float s) { return static_cast<int> (rate * s); }
}

TEST (SoundEngineFastPath, AgreesWithThePlainPathThroughEveryFactoryProgram)
{
    const auto programs = factoryPrograms();
    ASSERT_EQ (programs.size(), 100u);

    for (float rate : { 44100.0f, 48000.0f })
    {
        keepVersion1TablesAlive();
        EnginePair engines (rate);

        for (std::size_t p = 0; p < programs.size(); ++p)
        {
            const int shift = static_cast<int> (p % 7);
            engines.both ([&] (SoundEngine& e) {
                for (const auto& [row, value] : programs[p])
                    e.setParameter (row, value);
                for (int note : { 48, 52, 55, 60, 64 })
                    e.noteOn (SoundEngine::upperManual, note + shift);
                e.noteOn (SoundEngine::upperManual, 72 + 2 * shift);
                e.noteOn (SoundEngine::lowerManual, 41 + shift);
                e.noteOn (SoundEngine::lowerManual, 53 + shift);
                e.noteOn (SoundEngine::pedalManual, 36 + shift);
            });
            engines.render (seconds (rate, 0.2f));

            // A legato line with the sustain pedal on the lower manual.
            engines.both ([&] (SoundEngine& e) {
                e.noteOff (SoundEngine::upperManual, 72 + 2 * shift, 100);
                e.noteOn (SoundEngine::upperManual, 74 + 2 * shift);
                e.setSustain (SoundEngine::lowerManual, true);
                e.noteOff (SoundEngine::lowerManual, 41 + shift, 64);
            });
            engines.render (seconds (rate, 0.12f));

            engines.both ([&] (SoundEngine& e) {
                e.setSustain (SoundEngine::lowerManual, false);
                e.allNotesOff();
            });
            engines.render (seconds (rate, 0.12f));

            // Now and then a rest long enough for the quiet units to stop, and
            // once one long enough for every unit and the wheels to stop
            // (the longest tails are the delay's and the room's); the next
            // program wakes them.
            if (p % 10 == 9)
                engines.render (seconds (rate, p == 49 ? 25.0f : 1.5f));
            if (p == 49)
            {
                auto& fast = *engines.fast;
                EXPECT_TRUE (fast.getPreamp().isResting() && fast.getStereoDelay().isResting() && fast.getSpringReverb().isResting()
                             && fast.getRotary().isResting() && fast.getDigitalReverb().isResting() && fast.getMasterEq().isResting())
                    << rate;
            }
        }

        EXPECT_GT (engines.loudest, 0.1f) << rate;
        EXPECT_LE (engines.worstMain, mainTolerance) << rate;
        EXPECT_LE (engines.worstDry, dryTolerance) << rate;
    }
}
