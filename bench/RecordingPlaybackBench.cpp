#include "AllocationCounter.h"

#include "processor/playback/MidiFilePlayer.h"
#include "processor/playback/MidiSessionRecorder.h"
#include "processor/playback/TylJuceAudioPlayer.h"

#include "support/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

// The audio-thread paths of recording and playback, per 512-sample block:
// the MIDI file player's advance, the recorder's copy of a block's MIDI and
// the audio player's mix. Only those calls are counted in "allocations",
// which must stay 0.
namespace
{
    constexpr int blockSize = 512;

    // Eight tracks of sixteenth notes with a tempo change every bar: a dense file.
    juce::MidiFile denseFile()
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);

        for (int t = 0; t < 8; ++t)
        {
            juce::MidiMessageSequence track;
            for (int step = 0; step < 4 * 4 * 64; ++step)
            {
                const double tick = step * 120.0;
                if (t == 0 && step % 16 == 0)
                    track.addEvent (juce::MidiMessage::tempoMetaEvent (400000 + (step % 64) * 1000), tick);
                track.addEvent (juce::MidiMessage::noteOn (1 + t, 36 + (step + t * 5) % 60, (juce::uint8) 100), tick);
                track.addEvent (juce::MidiMessage::noteOff (1 + t, 36 + (step + t * 5) % 60), tick + 100.0);
            }
            file.addTrack (track);
        }

        return file;
    }

    void BM_MidiFilePlayerAdvanceBlock (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        MidiFilePlayer player;
        std::int64_t eventsOut = 0;
        player.onMidiOut = [&eventsOut] (const juce::uint8*, int) { ++eventsOut; };
        player.onReset = [] {};
        player.prepare (48000.0);
        player.loadMidiFile (denseFile());
        player.setPlaying (true);
        std::int64_t allocations = 0;

        for (auto _ : state)
        {
            if (! player.isPlaying())
            {
                player.seek (0.0f);
                player.setPlaying (true);
            }

            const auto before = allocationCount();
            player.advance (blockSize);
            allocations += allocationCount() - before;
        }

        benchmark::DoNotOptimize (eventsOut);
        state.counters["allocations"] = static_cast<double> (allocations);
        state.counters["eventsPerBlock"] = benchmark::Counter (static_cast<double> (eventsOut) / static_cast<double> (state.iterations()));
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void BM_MidiSessionRecorderRecordBlock (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        MidiSessionRecorder recorder;
        recorder.prepare (48000.0, blockSize);
        recorder.reset();
        recorder.setRecording (true);

        juce::MidiBuffer midi;
        for (int i = 0; i < 16; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100), i * 32);

        std::int64_t allocations = 0;
        std::int64_t blocks = 0;

        for (auto _ : state)
        {
            const auto before = allocationCount();
            recorder.recordBlock (midi, blockSize);
            allocations += allocationCount() - before;

            // The message thread's share: the ring is read out now and then.
            if (++blocks % 1000 == 0)
                recorder.reset();
        }

        state.counters["allocations"] = static_cast<double> (allocations);
        state.counters["dropped"] = static_cast<double> (recorder.getDroppedEventCount());
        state.SetItemsProcessed (state.iterations() * 16);
    }

    // One iteration mixes 64 blocks (0.74 s) of a song the read-ahead has
    // decoded beforehand; the time is per iteration.
    void BM_AudioPlayerMixInto64Blocks (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchFolder scratch;
        const auto songFile = scratch.getFolder().getChildFile ("song.wav");

        {
            juce::WavAudioFormat wav;
            juce::AudioBuffer<float> song (2, 44100 * 10);
            for (int i = 0; i < song.getNumSamples(); ++i)
            {
                song.setSample (0, i, 0.5f * std::sin ((float) i * 0.01f));
                song.setSample (1, i, 0.5f * std::cos ((float) i * 0.013f));
            }
            auto stream = songFile.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), 44100.0, 2, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (song, 0, song.getNumSamples());
        }

        TylJuceAudioPlayer player;
        player.setHistorySize (150);   // the trace of a 600 pixel wide display
        player.prepare (44100.0, blockSize);
        player.soloLeft = state.range (0) != 0;
        player.soloRight = state.range (0) != 0;
        player.loadSong (juce::URL (songFile));

        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        std::int64_t allocations = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            if (player.getPositionSeconds() > 8.0)
                player.setPlayPosition (0.0);
            player.mixInto (block);   // takes a pending seek
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
            state.ResumeTiming();

            const auto before = allocationCount();
            for (int b = 0; b < 64; ++b)
                player.mixInto (block);
            allocations += allocationCount() - before;
        }

        benchmark::DoNotOptimize (block.getSample (0, 0));
        state.counters["allocations"] = static_cast<double> (allocations);
        state.SetItemsProcessed (state.iterations() * 64 * blockSize);
    }
}

BENCHMARK (BM_MidiFilePlayerAdvanceBlock);
BENCHMARK (BM_MidiSessionRecorderRecordBlock);
BENCHMARK (BM_AudioPlayerMixInto64Blocks)->Arg (0)->Arg (1)->Iterations (20);
