#include "processor/ProcessorTestSupport.h"

#include "parameters/StoredFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using processorTest::ProcessorFixture;

// The factory bank as a musician tries it on stage: a chord played through
// every program, the way a host plays the instrument, at an instrument's
// level, and the fullest chord with headroom left. The levels written here
// are what scripts/make_factory_bank.py balances the programs' volumes from.
namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int hostBlockSize = 512;
    constexpr int factoryPrograms = 100;

    // Silence first: a program change queues the switches that would click,
    // and their fade (which also releases held keys when the organ engine
    // changes) must be over before the chord starts.
    constexpr double settleSeconds = 0.5;
    constexpr double chordSeconds = 2.0;

    // The chord's second second: attack, key click and percussion are gone,
    // the delay and reverb have filled in.
    constexpr double steadyFromSeconds = 1.0;

    constexpr int upperChannel = 1;
    constexpr int pedalChannel = 3;

    struct Note
    {
        int channel;
        int note;
    };

    // The chord every program is balanced by, and the fullest chord a
    // musician plays: C-major triads over three octaves of the upper manual
    // and pedal C.
    const std::vector<Note> chordCEG { { upperChannel, 60 }, { upperChannel, 64 }, { upperChannel, 67 } };
    const std::vector<Note> fullChord { { upperChannel, 48 }, { upperChannel, 52 }, { upperChannel, 55 },
                                        { upperChannel, 60 }, { upperChannel, 64 }, { upperChannel, 67 },
                                        { upperChannel, 72 }, { upperChannel, 76 }, { upperChannel, 79 },
                                        { pedalChannel, 36 } };

    // Where the bank's median sits: an instrument's level, which a musician
    // need not turn up on the desk.
    constexpr double lowestMedianDb = -24.0;
    constexpr double highestMedianDb = -16.0;
    constexpr double windowDb = 3.0;
    constexpr double peakCeilingDb = -1.0;      // the C-E-G chord
    constexpr double fullChordCeilingDb = -0.5; // the full chord: the soft clip stays a safety
    constexpr double silenceFloorDb = -80.0;

    struct ProgramLevel
    {
        int index = 0;
        juce::String name;
        float volume = 0.0f;          // normalised sld_Volume the program played with
        double steadyRmsDb = 0.0;     // C-E-G, both main channels together
        double peakDb = 0.0;          // C-E-G, main output, whole chord
        double fullChordPeakDb = 0.0; // the full chord, main output
        bool finite = true;           // every sample of every channel, silence included
    };

    struct ChordLevel
    {
        double steadyRmsDb = 0.0;
        double peakDb = 0.0;
        bool finite = true;
    };

    double decibels (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -400.0; }

    // One chord played through a fresh processor in the program, the way a
    // host plays the instrument, after a silent stretch.
    ChordLevel measureChord (int index, const std::vector<Note>& chord, ProgramLevel& program)
    {
        ProcessorFixture fixture;
        fixture.prepare (hostRate, hostBlockSize);

        auto& processor = fixture.get();
        processor.setCurrentProgram (index);

        program.index = index;
        program.name = processor.getProgramName (index);
        program.volume = fixture.value ("sld_Volume");

        ChordLevel level;

        // A refused program change (too soon after a state restore) would
        // measure the previous program.
        if (processor.getCurrentProgram() != index)
        {
            ADD_FAILURE() << "program " << index << " was not applied";
            return level;
        }

        const int settleSamples = static_cast<int> (hostRate * settleSeconds);
        const int chordSamples = static_cast<int> (hostRate * chordSeconds);
        const int steadyFrom = static_cast<int> (hostRate * steadyFromSeconds);

        double sumOfSquares = 0.0;
        double peak = 0.0;
        long steadyCount = 0;

        // The processor plays a block's notes from its first sample, so the
        // chord starts a block of its own.
        auto play = [&] (int length, bool withChord)
        {
            for (int start = 0; start < length; start += hostBlockSize)
            {
                const int numSamples = std::min (hostBlockSize, length - start);
                juce::MidiBuffer midi;

                if (withChord && start == 0)
                    for (const auto& key : chord)
                        midi.addEvent (juce::MidiMessage::noteOn (key.channel, key.note, (juce::uint8) 100), 0);

                const auto block = fixture.render (numSamples, midi);

                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                {
                    const float* samples = block.getReadPointer (channel);
                    const bool measured = withChord && channel < 2;   // the main output

                    for (int i = 0; i < numSamples; ++i)
                    {
                        if (! std::isfinite (samples[i]))
                            level.finite = false;
                        else if (measured)
                        {
                            peak = std::max (peak, static_cast<double> (std::abs (samples[i])));

                            if (start + i >= steadyFrom)
                            {
                                sumOfSquares += static_cast<double> (samples[i]) * samples[i];
                                ++steadyCount;
                            }
                        }
                    }
                }
            }
        };

        play (settleSamples, false);
        play (chordSamples, true);

        level.steadyRmsDb = decibels (std::sqrt (sumOfSquares / static_cast<double> (std::max (steadyCount, 1L))));
        level.peakDb = decibels (peak);
        return level;
    }

    ProgramLevel measureProgram (int index)
    {
        ProgramLevel level;
        const auto balanced = measureChord (index, chordCEG, level);
        const auto full = measureChord (index, fullChord, level);

        level.steadyRmsDb = balanced.steadyRmsDb;
        level.peakDb = balanced.peakDb;
        level.fullChordPeakDb = full.peakDb;
        level.finite = balanced.finite && full.finite;
        return level;
    }

    double medianOf (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto middle = values.size() / 2;
        return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
    }

    // Beside the test program (build/tests/factory-bank-levels.tsv), in the
    // columns the bank script reads.
    void writeFigures (const std::vector<ProgramLevel>& levels)
    {
        juce::String text;
        text << "# C-E-G (60, 64, 67) on the upper manual, " << juce::String (chordSeconds, 1) << " s at "
             << juce::String (hostRate, 0) << " Hz through the processor; steady RMS of both channels from "
             << juce::String (steadyFromSeconds, 1) << " s, peak of the whole chord, in dBFS; full_peak_dbfs: the peak "
             << "of C-major triads over three octaves (48 .. 79) with pedal C\n"
             << "index\tvolume\trms_dbfs\tpeak_dbfs\tfull_peak_dbfs\tname\n";

        for (const auto& level : levels)
            text << level.index << "\t" << juce::String (level.volume, 6) << "\t" << juce::String (level.steadyRmsDb, 2)
                 << "\t" << juce::String (level.peakDb, 2) << "\t" << juce::String (level.fullChordPeakDb, 2)
                 << "\t" << level.name << "\n";

        const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                              .getSiblingFile ("factory-bank-levels.tsv");
        EXPECT_TRUE (StoredFiles::replaceWithText (file, text)) << file.getFullPathName();
    }
}

TEST (FactoryBankLevels, EveryProgramPlaysAChordCleanlyNearTheBanksMedian)
{
    {
        ProcessorFixture fixture;
        ASSERT_EQ (fixture.get().getNumPrograms(), factoryPrograms);
    }

    std::vector<ProgramLevel> levels;
    for (int index = 0; index < factoryPrograms; ++index)
        levels.push_back (measureProgram (index));

    // Written before the checks: the figures of a failing bank are the ones
    // the script needs.
    writeFigures (levels);

    std::vector<double> rmsValues;
    for (const auto& level : levels)
        rmsValues.push_back (level.steadyRmsDb);

    const double median = medianOf (rmsValues);
    EXPECT_GE (median, lowestMedianDb);
    EXPECT_LE (median, highestMedianDb);

    for (const auto& level : levels)
    {
        SCOPED_TRACE (juce::String (level.index) + " '" + level.name + "': steady " + juce::String (level.steadyRmsDb, 2)
                      + " dBFS, peak " + juce::String (level.peakDb, 2) + " dBFS, full chord's peak "
                      + juce::String (level.fullChordPeakDb, 2) + " dBFS, median " + juce::String (median, 2));
        EXPECT_TRUE (level.finite);
        EXPECT_GT (level.steadyRmsDb, silenceFloorDb);
        EXPECT_LE (level.peakDb, peakCeilingDb);
        EXPECT_LE (level.fullChordPeakDb, fullChordCeilingDb);
        EXPECT_NEAR (level.steadyRmsDb, median, windowDb);
    }
}
