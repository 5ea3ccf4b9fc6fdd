/*
 * Tests AuditionWavRender::render, which drives a MidiFilePlayer block by block through hooks and
 * writes the result to a WAV file, and the OfflineRenderGate that keeps renders and audio blocks
 * apart. SineOrgan supplies the hooks. The player's events collect in playerMidi and sound in the
 * next renderBlock call, and every block's peak is recorded so a test can count the blocks
 * rendered and see where the sound died away. The tests cover format and length, the tail limit,
 * the start position, failures that touch nothing, leftover temporary files, and the gate.
 */
#include "processor/playback/AuditionWavRender.h"

#include "editor/AuditionRenderNotices.h"
#include "ui/TylDialogWindow.h"

#include "support/ScratchFolder.h"
#include "support/StoredFileCases.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    // Stands in for the processor around the engine: the player's events are
    // merged into the next block as handleIncomingMidi merges playerMidi,
    // and every held key sounds a sine of 0.1 that dies away after release.
    struct SineOrgan
    {
        // Starting amplitude of each struck note. A held note's block magnitude sits near this
        // value.
        static constexpr float noteLevel = 0.1f;
        // Per-sample decay once a key is up. Going from 0.1 down to about -96 dBFS takes roughly
        // 8,750 samples, which is about 17 blocks of 512.
        static constexpr float releaseFactor = 0.999f;

        MidiFilePlayer player;
        juce::MidiBuffer playerMidi;
        double sampleRate = 48000.0;
        // Added to every sample. When it is nonzero, a block's peak never falls below it, so the
        // render can only stop at its tail limit.
        float humLevel = 0.0f;   // a sound that never dies away

        // Per-note state indexed by MIDI note number: whether the key is down, its current
        // amplitude, and its sine phase.
        std::array<bool, 128> held {};
        std::array<float, 128> level {};
        std::array<double, 128> phase {};

        // One entry per renderBlock call, so its size is the number of blocks the render asked
        // for.
        std::vector<float> blockPeaks;
        std::vector<int> notesStarted;
        int releases = 0;
        int restCalls = 0;
        int audioPlayerStops = 0;

        SineOrgan()
        {
            // Reserves room for the player's events ahead of time.
            playerMidi.ensureSize (4096);
            // Every event is stored at sample 0. The render merges it into the next block, so a
            // note emitted during block 0 first sounds in block 1.
            player.onMidiOut = [this] (const juce::uint8* bytes, int size) { playerMidi.addEvent (bytes, size, 0); };
            player.onReset = [] {};
        }

        // Every hook counts its calls. Both release hooks only lift the keys, so notes fade out at
        // releaseFactor instead of stopping dead.
        AuditionWavRender::Hooks hooks()
        {
            AuditionWavRender::Hooks h;
            h.bringSoundToRest = [this] { ++restCalls; releaseAll(); };
            h.stopAudioPlayer = [this] { ++audioPlayerStops; };
            h.renderBlock = [this] (juce::MidiBuffer& midi, juce::AudioBuffer<float>& block) { renderBlock (midi, block); };
            h.releaseAllNotes = [this] { ++releases; releaseAll(); };
            return h;
        }

        // Only clears held. The levels are left alone, so sound keeps decaying over the following
        // blocks.
        void releaseAll() { held.fill (false); }

        void renderBlock (juce::MidiBuffer& midi, juce::AudioBuffer<float>& block)
        {
            // A numSamples of -1 copies every pending player event. Clearing afterwards makes each
            // event play exactly once.
            midi.addEvents (playerMidi, 0, -1, 0);
            playerMidi.clear();

            for (const auto event : midi)
            {
                const auto message = event.getMessage();
                if (message.isNoteOn())
                {
                    held[(size_t) message.getNoteNumber()] = true;
                    // Restarts the note at full level. Its phase carries on from where it was.
                    level[(size_t) message.getNoteNumber()] = noteLevel;
                    notesStarted.push_back (message.getNoteNumber());
                }
                else if (message.isNoteOff())
                {
                    held[(size_t) message.getNoteNumber()] = false;
                }
            }

            float peak = 0.0f;
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                float sample = humLevel;
                for (int note = 0; note < 128; ++note)
                {
                    // A silent note is skipped entirely, and its phase stays frozen too.
                    if (level[(size_t) note] == 0.0f)
                        continue;

                    sample += level[(size_t) note] * (float) std::sin (phase[(size_t) note]);
                    // Note 69 is 440 Hz. At 48 kHz that advances the phase by about 0.0576 rad per
                    // sample.
                    phase[(size_t) note] += juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / sampleRate;

                    // Decay only applies once the key is up, and it is applied after this sample
                    // has used the level.
                    if (! held[(size_t) note])
                    {
                        level[(size_t) note] *= releaseFactor;
                        // Flushing tiny levels to zero drops the note out of the loop above.
                        if (level[(size_t) note] < 1.0e-9f)
                            level[(size_t) note] = 0.0f;
                    }
                }

                // Both channels get the same sample, so the block must have at least two.
                block.setSample (0, i, sample);
                block.setSample (1, i, sample);
                peak = std::max (peak, std::abs (sample));
            }

            blockPeaks.push_back (peak);
        }
    };

    // Each note starts at its tick with velocity 100 and stops 480 ticks later, which is one
    // quarter note at 480 ticks per quarter. The end-of-track event fixes where playback ends.
    juce::MidiFile notesFile (std::initializer_list<std::pair<int, int>> notesAndTicks, int lastTick)
    {
        juce::MidiMessageSequence track;
        for (const auto& [note, tick] : notesAndTicks)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), tick);
            track.addEvent (juce::MidiMessage::noteOff (1, note), tick + 480);
        }
        track.addEvent (juce::MidiMessage::endOfTrack(), lastTick);
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        return file;
    }

    // The reader takes ownership of the stream. The result is null if the file is not a readable
    // WAV.
    std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
    }
}

// Note 69 starts at tick 0 and note 72 at tick 480. Note 72's note-off falls on tick 960, which is
// also the last tick.
TEST (AuditionWavRender, WritesSixteenBitStereoUntilTheSoundHasDiedAway)
{
    ScratchFolder scratch;
    SineOrgan organ;
    const double rate = 48000.0;
    const int blockSize = 512;
    organ.player.prepare (rate);
    ASSERT_TRUE (organ.player.loadMidiFile (notesFile ({ { 69, 0 }, { 72, 480 } }, 960)).wasOk());
    OfflineRenderGate gate;

    const auto target = scratch.getFolder().getChildFile ("audition.wav");
    const auto result = AuditionWavRender::render (juce::URL (target), rate, blockSize, organ.player, gate, organ.hooks());

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_FALSE (result.reachedLimit);
    EXPECT_FALSE (gate.isRenderingOffline());
    EXPECT_FALSE (organ.player.isPlaying());
    EXPECT_EQ (organ.restCalls, 1);
    EXPECT_EQ (organ.audioPlayerStops, 1);
    EXPECT_EQ (organ.notesStarted, (std::vector<int> { 69, 72 }));

    // 960 ticks of 50 samples: the player ends inside block 93. The render
    // released the last note itself (its note-off lies on the last tick) and
    // stopped at the first block after that at or below -96 dBFS.
    const int endBlock = 960 * 50 / blockSize;
    ASSERT_GT (organ.blockPeaks.size(), (size_t) endBlock + 1);
    EXPECT_GT (organ.blockPeaks[(size_t) endBlock], 0.05f);
    EXPECT_GE (organ.releases, 1);
    // Finds the first block, from the player's end onward, whose peak is at or below the silence
    // threshold. The render must stop on exactly that block.
    size_t expectedBlocks = 0;
    for (size_t b = (size_t) endBlock; b < organ.blockPeaks.size(); ++b)
    {
        if (organ.blockPeaks[b] <= AuditionWavRender::silenceThreshold())
        {
            expectedBlocks = b + 1;
            break;
        }
    }
    ASSERT_EQ (expectedBlocks, organ.blockPeaks.size());
    EXPECT_EQ (result.samplesWritten, (juce::int64) expectedBlocks * blockSize);
    EXPECT_LT (expectedBlocks, (size_t) endBlock + 40) << "the release of 0.999 per sample is over in about 17 blocks";

    auto reader = openWav (target);
    ASSERT_NE (reader, nullptr);
    // Even though SineOrgan renders floats, the file must hold 16-bit integer samples.
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, rate);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->lengthInSamples, result.samplesWritten);

    // The first note sounds from the second block on: the player emitted it
    // during the first block, and the next block played it.
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    // Block 0 is exactly silent: no note sounds yet and the hum is 0.
    EXPECT_EQ (audio.getMagnitude (0, 0, blockSize), 0.0f);
    EXPECT_NEAR (audio.getMagnitude (0, blockSize, blockSize), SineOrgan::noteLevel, 0.002f);
    // Phase starts at 0 on block 1's first sample, so sample 100 of that block is
    // 0.1·sin(2π·440·100/48000).
    EXPECT_NEAR (audio.getSample (1, blockSize + 100), std::sin (juce::MathConstants<double>::twoPi * 440.0 * 100 / rate) * 0.1, 1.0e-4);
    // By the end, the last block must be no louder than one 16-bit step.
    EXPECT_LE (audio.getMagnitude (0, audio.getNumSamples() - blockSize, blockSize), 1.0f / 32767.0f);
}

TEST (AuditionWavRender, ASoundThatNeverDiesStopsAtTheTailLimit)
{
    ScratchFolder scratch;
    SineOrgan organ;
    organ.sampleRate = 44100.0;
    organ.humLevel = 0.01f;
    organ.player.prepare (organ.sampleRate);
    organ.player.loadMidiFile (notesFile ({ { 60, 0 } }, 480));
    OfflineRenderGate gate;

    const auto target = scratch.getFolder().getChildFile ("hum.wav");
    const auto result = AuditionWavRender::render (juce::URL (target), organ.sampleRate, 256, organ.player, gate, organ.hooks());

    ASSERT_TRUE (result.wasOk());
    EXPECT_TRUE (result.reachedLimit);
    // At 44.1 kHz, one tick is 22050/480 = 45.9375 samples, so 480 ticks make 22,050 samples of
    // playing.
    const double playSamples = 480 * 45.9375;
    const double limit = playSamples + AuditionWavRender::maximumTailSeconds * organ.sampleRate;
    // The render works in whole 256-sample blocks, so the length may end up to one block short of
    // the limit or two blocks past it.
    EXPECT_GE ((double) result.samplesWritten, limit - 256);
    EXPECT_LE ((double) result.samplesWritten, limit + 2 * 256);
    EXPECT_EQ (openWav (target)->lengthInSamples, result.samplesWritten);
}

TEST (AuditionWavRender, StartsWhereThePlayerStandsUnlessNearTheEnd)
{
    ScratchFolder scratch;

    struct Case
    {
        float position;
        int firstNote;
    };

    // From 0.25 the first note heard is 61, so note 60 at tick 0 is skipped. From 0.96 the render
    // starts over and note 60 comes first.
    for (const auto& c : { Case { 0.25f, 61 }, Case { 0.96f, 60 } })
    {
        SCOPED_TRACE (c.position);
        SineOrgan organ;
        organ.player.prepare (48000.0);
        organ.player.loadMidiFile (notesFile ({ { 60, 0 }, { 61, 500 }, { 62, 900 } }, 2000));
        organ.player.seek (c.position);
        OfflineRenderGate gate;

        const auto result = AuditionWavRender::render (juce::URL (scratch.getFolder().getChildFile ("part.wav")), 48000.0, 512,
                                                       organ.player, gate, organ.hooks());
        ASSERT_TRUE (result.wasOk());
        ASSERT_FALSE (organ.notesStarted.empty());
        EXPECT_EQ (organ.notesStarted.front(), c.firstNote);
    }
}

TEST (AuditionWavRender, FailuresAreReportedAndLeaveTheTargetAlone)
{
    ScratchFolder scratch;
    SineOrgan organ;
    organ.player.prepare (48000.0);
    organ.player.loadMidiFile (notesFile ({ { 60, 0 } }, 480));
    OfflineRenderGate gate;

    struct Case
    {
        const char* name;
        juce::URL target;
        double rate;
    };

    // Each case is rejected before rendering starts: a URL that is not a local file, a folder that
    // does not exist, a folder given as the target, and a sample rate of 0.
    const Case cases[] = {
        { "not a local file", juce::URL ("https://example.com/a.wav"), 48000.0 },
        { "missing folder", juce::URL (scratch.getFolder().getChildFile ("missing/a.wav")), 48000.0 },
        { "a folder", juce::URL (scratch.getFolder()), 48000.0 },
        { "no sample rate", juce::URL (scratch.getFolder().getChildFile ("a.wav")), 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = AuditionWavRender::render (c.target, c.rate, 512, organ.player, gate, organ.hooks());
        EXPECT_FALSE (result.wasOk());
        EXPECT_FALSE (result.getErrorMessage().isEmpty());
    }

    // Nothing was touched: no hook ran, the player never started.
    EXPECT_EQ (organ.restCalls, 0);
    EXPECT_EQ (organ.blockPeaks.size(), 0u);
    EXPECT_FALSE (organ.player.isPlaying());
    // Also shows that the missing folder was not created.
    EXPECT_EQ (scratch.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A successful render replaces an existing file; no temporary file stays.
    const auto target = scratch.getFolder().getChildFile ("take.wav");
    // A stale file already sits at the target. The render must overwrite it, leaving exactly one
    // file in the folder.
    target.replaceWithText ("an older take");
    ASSERT_TRUE (AuditionWavRender::render (juce::URL (target), 48000.0, 512, organ.player, gate, organ.hooks()).wasOk());
    EXPECT_NE (openWav (target), nullptr);
    EXPECT_EQ (scratch.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // The editor's wait box turns into the error box.
    juce::Component root;
    root.setSize (1024, 768);
    TylDialogWindow dialog;
    root.addChildComponent (dialog);
    // A busy dialog opens first, as the editor does while waiting. showFailure must turn that same
    // dialog into an error.
    dialog.show (TylDialogWindow::busy, "PLEASE WAIT...", "Please wait while the Audio Rendering process completes.", nullptr);
    AuditionRenderNotices::showFailure (dialog, "The folder of a.wav does not exist.");
    EXPECT_EQ (dialog.type, (int) TylDialogWindow::error);
    EXPECT_EQ (dialog.title, "ERROR!");
    EXPECT_TRUE (dialog.text.contains ("a.wav"));
    dialog.close();
}

// A render that a kill cut off leaves its hidden temporary file (megabytes
// of audio) beside the target; the next render into that folder removes it.
TEST (AuditionWavRender, ARenderRemovesWhatAKilledRenderLeftBesideIt)
{
    ScratchFolder scratch;
    const auto target = scratch.getFolder().getChildFile ("take.wav");
    // Each call writes a leftover beside the target file it is given and returns the leftover's
    // path. Here one is written for this target and one for another name in the same folder.
    const auto leftover = storedFileCases::writeCutOffByAKill (target);
    const auto otherLeftover = storedFileCases::writeCutOffByAKill (scratch.getFolder().getChildFile ("first take.wav"));
    ASSERT_TRUE (leftover.existsAsFile() && otherLeftover.existsAsFile());
    const auto older = scratch.getFolder().getChildFile (".take_temp1f2e3d4c.wav");
    ASSERT_TRUE (older.replaceWithText ("an older version's"));

    SineOrgan organ;
    organ.player.prepare (48000.0);
    organ.player.loadMidiFile (notesFile ({ { 60, 0 } }, 480));
    OfflineRenderGate gate;
    ASSERT_TRUE (AuditionWavRender::render (juce::URL (target), 48000.0, 512, organ.player, gate, organ.hooks()).wasOk());

    EXPECT_FALSE (leftover.exists());
    EXPECT_FALSE (otherLeftover.exists());
    EXPECT_FALSE (older.exists());
    EXPECT_NE (openWav (target), nullptr);
    // Only the new take.wav is left. Every leftover is gone, including the one belonging to a
    // different target.
    EXPECT_EQ (scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}

// processBlock and the render never run at once: a block already past the
// test finishes before the render goes on, and no block starts during it.
TEST (OfflineRenderGate, BlocksAndRendersNeverOverlap)
{
    OfflineRenderGate gate;
    std::atomic<bool> engineBusy { false };
    std::atomic<bool> overlap { false };
    std::atomic<bool> stop { false };
    std::atomic<int> blocksRun { 0 };

    // exchange reports whether the engine was already busy. Any entry that finds it busy marks an
    // overlap.
    auto useEngine = [&] (int work)
    {
        if (engineBusy.exchange (true))
            overlap = true;
        // The volatile counter keeps the busy loop from being optimised away, so each use of the
        // engine takes real time.
        for (volatile int i = 0; i < work; ++i) {}
        engineBusy = false;
    };

    std::thread audio ([&]
    {
        while (! stop)
        {
            // The audio thread only touches the engine when the gate lets the block in. A block
            // that is refused just loops again.
            OfflineRenderGate::ScopedBlock block (gate);
            if (block.entered())
            {
                useEngine (5000);
                ++blocksRun;
            }
        }
    });

    // Renders keep coming until the audio thread has also run many blocks.
    for (int render = 0; render < 2000 || blocksRun < 2000; ++render)
    {
        gate.beginOfflineRender();
        useEngine (50);
        gate.endOfflineRender();
        // Yielding gives the audio thread a chance to enter between renders.
        std::this_thread::yield();
    }

    stop = true;
    audio.join();
    EXPECT_FALSE (overlap);
}
