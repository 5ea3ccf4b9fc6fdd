/*
 * Feeds MidiSessionRecorder blocks of MIDI at 44.1 kHz and reads back the captured sequence or the
 * written file, checking each event's tick and bytes and the header events. The tests also cover
 * block-length accounting, the recording switch, reset, rebasing, failed and replacing writes, and
 * allocation in recordBlock. The expected tick is the whole number of 45.9375-sample ticks before
 * the event, where 45.9375 is 44100 × 0.5 / 480 (120 BPM at 480 ticks per quarter), counted from
 * the real length of each block passed in. Each sequence starts with two header events, a tempo
 * and a time signature, so event indices and counts are offset by two.
 */
#include "support/AllocationCounter.h"

#include "processor/playback/MidiFilePlayer.h"
#include "processor/playback/MidiSessionRecorder.h"

#include "support/ScratchFolder.h"
#include "support/StoredFileCases.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // An event placed at samplePosition within block number block of a Performance.
    struct ScriptedEvent
    {
        int block;
        int samplePosition;
        juce::MidiMessage message;
    };

    // Blocks of uneven length, as hosts deliver them, with events placed in them.
    struct Performance
    {
        std::vector<int> blockSizes;
        std::vector<ScriptedEvent> events;

        // Builds one MidiBuffer per block from the events tagged with that block and passes that
        // block's own length, so blocks without events still advance the recorder's count.
        void playInto (MidiSessionRecorder& recorder) const
        {
            for (int b = 0; b < (int) blockSizes.size(); ++b)
            {
                juce::MidiBuffer midi;
                for (const auto& e : events)
                    if (e.block == b)
                        midi.addEvent (e.message, e.samplePosition);
                recorder.recordBlock (midi, blockSizes[(size_t) b]);
            }
        }

        // int((samples before the event) / (44100 x 0.5 / 480)).
        int expectedTick (const ScriptedEvent& e) const
        {
            juce::int64 before = e.samplePosition;
            for (int b = 0; b < e.block; ++b)
                before += blockSizes[(size_t) b];
            // Truncation, not rounding: the event { 3, 10 } has 512 + 512 + 300 + 10 = 1334
            // samples before it, 29.04 ticks, so tick 29.
            return (int) ((double) before / 45.9375);
        }
    };

    Performance scriptedPerformance()
    {
        Performance p;
        // Sizes such as 300, 64 and 777 differ from the prepared 512, so assuming the prepared
        // size would misplace every later event.
        p.blockSizes = { 512, 512, 300, 1024, 64, 512, 777, 512 };
        // Mixes note-ons and note-offs, sustain controllers, pitch wheel on a second channel, a
        // program change and a sysex; some sit on the first sample of a block and some on the
        // last.
        p.events = { { 0, 100, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                     { 1, 0, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90) },
                     { 2, 299, juce::MidiMessage::controllerEvent (1, 64, 127) },
                     { 3, 10, juce::MidiMessage::noteOff (1, 60, (juce::uint8) 30) },
                     { 3, 1000, juce::MidiMessage::pitchWheel (2, 9000) },
                     { 4, 63, juce::MidiMessage::noteOff (1, 64) },
                     { 5, 5, juce::MidiMessage::programChange (1, 7) },
                     { 6, 700, juce::MidiMessage::createSysExMessage ("\x01\x02\x03\x04\x05", 5) },
                     { 7, 511, juce::MidiMessage::controllerEvent (1, 64, 0) } };
        return p;
    }

    // Leaves a recorder at 44.1 kHz with a 512-sample block, cleared and recording, whose sequence
    // holds only its two header events.
    MidiSessionRecorder& prepared (MidiSessionRecorder& recorder)
    {
        recorder.prepare (44100.0, 512);
        recorder.reset();
        recorder.setRecording (true);
        return recorder;
    }
}

TEST (MidiSessionRecorder, ScriptedPerformanceReadsBackWithItsEventsAndTimes)
{
    ScratchFolder scratch;
    MidiSessionRecorder recorder;
    prepared (recorder);
    const auto performance = scriptedPerformance();
    performance.playInto (recorder);

    const auto target = scratch.getFolder().getChildFile ("session.mid");
    ASSERT_TRUE (recorder.writeMidiFile (juce::URL (target)));

    juce::FileInputStream input (target);
    juce::MidiFile file;
    int fileType = -1;
    ASSERT_TRUE (file.readFrom (input, false, &fileType));
    EXPECT_EQ (fileType, 1);
    EXPECT_EQ (file.getTimeFormat(), 480);
    ASSERT_EQ (file.getNumTracks(), 1);

    const auto& track = *file.getTrack (0);
    // Two header events, the nine played ones, and one end-of-track meta event: 12.
    ASSERT_EQ (track.getNumEvents(), 2 + (int) performance.events.size() + 1);

    EXPECT_TRUE (track.getEventPointer (0)->message.isTempoMetaEvent());
    EXPECT_EQ (track.getEventPointer (0)->message.getTimeStamp(), 0.0);
    EXPECT_TRUE (track.getEventPointer (1)->message.isTimeSignatureMetaEvent());
    EXPECT_TRUE (track.getEventPointer (track.getNumEvents() - 1)->message.isEndOfTrackMetaEvent());

    for (size_t i = 0; i < performance.events.size(); ++i)
    {
        const auto& expected = performance.events[i];
        const auto& read = track.getEventPointer ((int) i + 2)->message;
        SCOPED_TRACE (expected.message.getDescription());
        // readFrom leaves timestamps in ticks, so they compare directly with expectedTick; its
        // false argument adds no matching note-offs that would shift indices.
        EXPECT_EQ (read.getTimeStamp(), (double) performance.expectedTick (expected));
        // The raw bytes must match exactly, including the sysex framing and the note-off velocity
        // of 30.
        EXPECT_EQ (juce::MemoryBlock (read.getRawData(), (size_t) read.getRawDataSize()),
                   juce::MemoryBlock (expected.message.getRawData(), (size_t) expected.message.getRawDataSize()));
    }

    // The header events: 500000 microseconds per quarter, 4/4.
    EXPECT_DOUBLE_EQ (track.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.5);
    int numerator = 0, denominator = 0;
    track.getEventPointer (1)->message.getTimeSignatureInfo (numerator, denominator);
    EXPECT_EQ (numerator, 4);
    EXPECT_EQ (denominator, 4);

    // And the player reads what the recorder wrote.
    juce::MidiFile checked;
    EXPECT_TRUE (MidiFilePlayer::readMidiFile (target, checked).wasOk());
}

TEST (MidiSessionRecorder, TicksFollowTheRealBlockLengths)
{
    MidiSessionRecorder recorder;
    prepared (recorder);

    juce::MidiBuffer first;
    first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);
    recorder.recordBlock (first, 512);

    juce::MidiBuffer second;
    second.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    recorder.recordBlock (second, 256);   // shorter than the prepared 512

    juce::MidiBuffer third;
    third.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 0);
    recorder.recordBlock (third, 512);

    const auto& sequence = recorder.getSequence();
    // Two header events plus the three recorded ones.
    ASSERT_EQ (sequence.getNumEvents(), 5);
    EXPECT_EQ (sequence.getEventTime (2), 2.0);    // int (100 / 45.9375)
    EXPECT_EQ (sequence.getEventTime (3), 11.0);   // int (512 / 45.9375)
    EXPECT_EQ (sequence.getEventTime (4), 16.0);   // int (768 / 45.9375), not 22
}

TEST (MidiSessionRecorder, NothingIsCapturedOrCountedWhileNotRecording)
{
    MidiSessionRecorder recorder;
    prepared (recorder);
    recorder.setRecording (false);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // 4410 samples pass while the recorder is not recording.
    recorder.recordBlock (midi, 4410);
    EXPECT_EQ (recorder.getSequence().getNumEvents(), 2);

    recorder.setRecording (true);
    juce::MidiBuffer later;
    later.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 460);
    recorder.recordBlock (later, 512);
    // 460 samples into the next block gives int(460 / 45.9375) = 10; had the 4410 idle samples
    // been counted, the tick would be int(4870 / 45.9375) = 106.
    EXPECT_EQ (recorder.getSequence().getEventTime (2), 10.0);
}

TEST (MidiSessionRecorder, ResetDiscardsEventsNotYetReadAndRestartsTheCount)
{
    MidiSessionRecorder recorder;
    prepared (recorder);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    recorder.recordBlock (midi, 512);
    recorder.recordBlock (midi, 512);
    recorder.reset();   // the two events are still in the ring

    juce::MidiBuffer after;
    after.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 100);
    recorder.recordBlock (after, 512);

    const auto& sequence = recorder.getSequence();
    ASSERT_EQ (sequence.getNumEvents(), 3);
    EXPECT_EQ (sequence.getEventPointer (2)->message.getNoteNumber(), 62);
    // Tick 2 is int(100 / 45.9375) because the count restarted at reset; the 1024 earlier samples
    // would have made it int(1124 / 45.9375) = 24.
    EXPECT_EQ (sequence.getEventTime (2), 2.0);
}

TEST (MidiSessionRecorder, RebaseMovesTheFirstRecordedEventToTickZero)
{
    MidiSessionRecorder recorder;
    prepared (recorder);

    juce::MidiBuffer silence;
    // 5120 samples of silence pass before anything arrives.
    for (int i = 0; i < 10; ++i)
        recorder.recordBlock (silence, 512);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 459);
    recorder.recordBlock (midi, 512);

    recorder.rebaseEventTimes();
    const auto& sequence = recorder.getSequence();
    ASSERT_EQ (sequence.getNumEvents(), 4);
    EXPECT_EQ (sequence.getEventTime (0), 0.0);
    EXPECT_EQ (sequence.getEventTime (1), 0.0);
    EXPECT_EQ (sequence.getEventTime (2), 0.0);
    // The note-on at sample 5120 is tick 111 and the note-off at 5579 is tick 121, so after
    // rebasing the note-off sits at tick 10 while the header events stay at 0.
    EXPECT_EQ (sequence.getEventTime (3), (double) ((int) (5579 / 45.9375) - (int) (5120 / 45.9375)));

    const auto file = recorder.createMidiFile();
    EXPECT_EQ (file.getTimeFormat(), 480);
    ASSERT_EQ (file.getNumTracks(), 1);
    // createMidiFile keeps the note-on at index 2 linked to its note-off.
    EXPECT_NE (file.getTrack (0)->getEventPointer (2)->noteOffObject, nullptr);
}

TEST (MidiSessionRecorder, WritingFailsWithoutHarm)
{
    ScratchFolder scratch;
    MidiSessionRecorder recorder;
    prepared (recorder);
    const auto target = scratch.getFolder().getChildFile ("take.mid");

    // Nothing recorded: no file.
    EXPECT_FALSE (recorder.writeMidiFile (juce::URL (target)));
    EXPECT_FALSE (target.exists());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    recorder.recordBlock (midi, 512);

    // A web URL, a path inside a folder that does not exist and a folder itself are all refused,
    // and the folder is left in place.
    EXPECT_FALSE (recorder.writeMidiFile (juce::URL ("https://example.com/take.mid")));
    EXPECT_FALSE (recorder.writeMidiFile (juce::URL (scratch.getFolder().getChildFile ("missing/take.mid"))));
    EXPECT_FALSE (recorder.writeMidiFile (juce::URL (scratch.getFolder())));
    EXPECT_TRUE (scratch.getFolder().isDirectory());

    // An existing file is replaced as a whole, not continued.
    const juce::String longer (juce::String::repeatedString ("old take ", 1000));
    target.replaceWithText (longer);
    ASSERT_TRUE (recorder.writeMidiFile (juce::URL (target)));
    juce::MidiFile file;
    EXPECT_TRUE (MidiFilePlayer::readMidiFile (target, file).wasOk());
    // The old text is 9000 bytes, so the file would stay far above 100 bytes if the write had
    // continued over it.
    EXPECT_LT (target.getSize(), (juce::int64) 100);
    // Exactly one entry remains in the folder, so no temporary or side file is left after the
    // save.
    EXPECT_EQ (scratch.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (MidiSessionRecorder, RecordBlockAllocatesNothing)
{
    MidiSessionRecorder recorder;
    prepared (recorder);

    juce::MidiBuffer midi;
    for (int i = 0; i < 32; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100), i * 16);
    // Each block carries 33 events: 32 note-ons 16 samples apart and one sysex.
    midi.addEvent (juce::MidiMessage::createSysExMessage ("\x7e\x7f\x06\x01", 4), 600);

    ScopedAllocationCount count;
    for (int block = 0; block < 100; ++block)
        recorder.recordBlock (midi, 1024);
    EXPECT_EQ (count.allocations(), 0);
    // 100 blocks of 33 events make 3300, after the two header events.
    EXPECT_EQ (recorder.getSequence().getNumEvents(), 2 + 3300);
}

// A save that a kill cut off leaves its hidden temporary file beside the
// target; the next save there removes it, of the older naming too.
TEST (MidiSessionRecorder, ASaveRemovesWhatAKilledSaveLeftBesideIt)
{
    ScratchFolder scratch;
    const auto target = scratch.getFolder().getChildFile ("take.mid");
    // writeCutOffByAKill returns the temporary file it left beside target.
    const auto leftover = storedFileCases::writeCutOffByAKill (target);
    ASSERT_TRUE (leftover.existsAsFile());
    // A leftover under a different hidden-name pattern, also beside the target, must be removed by
    // the save too.
    const auto older = scratch.getFolder().getChildFile (".take_temp3c4d5e6f.mid");
    ASSERT_TRUE (older.replaceWithText ("an older version's"));

    MidiSessionRecorder recorder;
    prepared (recorder);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    recorder.recordBlock (midi, 512);
    ASSERT_TRUE (recorder.writeMidiFile (juce::URL (target)));

    EXPECT_FALSE (leftover.exists());
    EXPECT_FALSE (older.exists());
    // Only take.mid remains among the folder's files.
    EXPECT_EQ (scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}
