/*
 * Drives MidiFilePlayer one sample at a time through a harness that stamps each outgoing event
 * with the number of samples advanced so far. The tests check note timing against the framework's
 * own tick-to-seconds conversion, and they also cover tempo handling, transport callbacks,
 * seeking, malformed input and heap allocation during advance. Files are either built with
 * juce::MidiFile and round-tripped through readMidiFile, or spelled out byte by byte with
 * singleTrackFile so the reader sees headers the framework would never write. Most tests call
 * prepare with a sample rate before loading a file and starting playback.
 */
#include "support/AllocationCounter.h"

#include "processor/playback/MidiFilePlayer.h"

#include "support/ScratchFolder.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // One event as the player handed it over, with the number of samples
    // advanced when it did.
    struct PlayedEvent
    {
        // Value of samplesAdvanced when onMidiOut fired; it is bumped before advance(1), so an
        // event emitted while the nth sample plays carries n.
        juce::int64 sample;
        std::vector<juce::uint8> bytes;
    };

    // The callbacks capture this, so they record into this harness's own members.
    struct PlayerHarness
    {
        MidiFilePlayer player;
        std::vector<PlayedEvent> played;
        juce::int64 samplesAdvanced = 0;
        // Counts of onReset and onStateChanged calls; tests compare them against snapshots taken
        // before the call under test.
        int resets = 0;
        int stateChanges = 0;

        PlayerHarness()
        {
            // Reserving up front keeps push_back from reallocating until more than 4096 events
            // have played.
            played.reserve (4096);
            player.onMidiOut = [this] (const juce::uint8* bytes, int size)
            { played.push_back ({ samplesAdvanced, std::vector<juce::uint8> (bytes, bytes + size) }); };
            player.onReset = [this] { ++resets; };
            player.onStateChanged = [this] { ++stateChanges; };
        }

        // One sample at a time, so every event carries its exact sample.
        void runSamples (juce::int64 count)
        {
            for (juce::int64 i = 0; i < count; ++i)
            {
                ++samplesAdvanced;
                player.advance (1);
            }
        }

        // Steps like runSamples but stops as soon as the player is no longer playing, so
        // samplesAdvanced ends where playback finished; limit only bounds a player that never
        // stops.
        void runUntilStopped (juce::int64 limit)
        {
            for (juce::int64 i = 0; i < limit && player.isPlaying(); ++i)
            {
                ++samplesAdvanced;
                player.advance (1);
            }
        }

        // Keeps three-byte messages whose status high nibble is 0x90 and whose velocity is above
        // zero; under MIDI a note-on with velocity 0 acts as a note-off, so it is left out.
        std::vector<PlayedEvent> notesOn() const
        {
            std::vector<PlayedEvent> result;
            for (const auto& event : played)
                if (event.bytes.size() == 3 && (event.bytes[0] & 0xf0) == 0x90 && event.bytes[2] > 0)
                    result.push_back (event);
            return result;
        }
    };

    // Serialises as a type-1 file (writeTo's second argument), so tests can feed framework-written
    // bytes back through the player's own reader.
    juce::MemoryBlock toBytes (const juce::MidiFile& file)
    {
        juce::MemoryOutputStream out;
        file.writeTo (out, 1);
        return out.getMemoryBlock();
    }

    // The stream refers to bytes without copying them, so bytes must outlive the call; the result
    // is whatever readMidiFile reports.
    juce::Result readBytes (const juce::MemoryBlock& bytes, juce::MidiFile& result)
    {
        juce::MemoryInputStream input (bytes, false);
        return MidiFilePlayer::readMidiFile (input, result);
    }

    // Each int is truncated to its low byte, so values above 255 wrap.
    juce::MemoryBlock bytesOf (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;
        for (int v : values)
        {
            const auto byte = (juce::uint8) v;
            block.append (&byte, 1);
        }
        return block;
    }

    // A format-0 file: header with the given time division, then one track
    // holding the given bytes (delta times included) and an end of track.
    juce::MemoryBlock singleTrackFile (int timeDivision, std::initializer_list<int> trackBytes, bool endOfTrack = true)
    {
        auto track = bytesOf (trackBytes);
        // Appends delta 0 and the end-of-track meta event, unless a case needs the track to stop
        // abruptly.
        if (endOfTrack)
            track.append (bytesOf ({ 0x00, 0xff, 0x2f, 0x00 }).getData(), 4);

        // Header length 6, format 0, one track, then the division big-endian; the track length
        // fills only the low two of its four bytes, so a track must stay under 65536 bytes.
        auto file = bytesOf ({ 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, (timeDivision >> 8) & 0xff, timeDivision & 0xff,
                               'M', 'T', 'r', 'k', 0, 0, (int) (track.getSize() >> 8) & 0xff, (int) track.getSize() & 0xff });
        file.append (track.getData(), track.getSize());
        return file;
    }

    // Quarter notes of 480 ticks on note 60 + i, each held 240 ticks, with
    // tempo changes at the given quarters.
    juce::MidiFile quarterNotes (int numNotes, std::vector<std::pair<int, int>> tempoChanges = {})
    {
        juce::MidiMessageSequence track;
        // Each pair is (quarter, microseconds per quarter); for example { 8, 750000 } means 80 BPM
        // from tick 8 × 480 = 3840.
        for (const auto& [quarter, microseconds] : tempoChanges)
            track.addEvent (juce::MidiMessage::tempoMetaEvent (microseconds), quarter * 480.0);

        for (int i = 0; i < numNotes; ++i)
        {
            // Pitch cycles over 24 notes and velocity runs from 40 to 119, so the timing test can
            // tell note i by its velocity, 40 + i % 80.
            track.addEvent (juce::MidiMessage::noteOn (1, 60 + (i % 24), (juce::uint8) (40 + i % 80)), i * 480.0);
            track.addEvent (juce::MidiMessage::noteOff (1, 60 + (i % 24)), i * 480.0 + 240.0);
        }
        // Links each note-off to its note-on before the file copies the track.
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        return file;
    }

    // The file's own seconds of every note-on, by the framework's conversion.
    std::vector<double> noteOnSeconds (const juce::MidiFile& file)
    {
        // Works on a copy so the caller's file stays in ticks; only track 0 is read, which is
        // where quarterNotes puts every event.
        juce::MidiFile copy (file);
        copy.convertTimestampTicksToSeconds();
        std::vector<double> seconds;
        for (const auto* holder : *copy.getTrack (0))
            if (holder->message.isNoteOn())
                seconds.push_back (holder->message.getTimeStamp());
        return seconds;
    }
}

// Each note-on fires one tick after its file time, within one sample, at both
// engine rates and across tempo changes: the fraction of a tick is carried,
// so 44.1 kHz (45.9375 samples per tick at 120 BPM) does not run fast.
TEST (MidiFilePlayer, NoteTimingsMatchTheFileAtBothRates)
{
    // Starts at 120 BPM, slows to 80 BPM at quarter 8, then speeds up to about 146 BPM at quarter
    // 20.
    const auto file = quarterNotes (32, { { 0, 500000 }, { 8, 750000 }, { 20, 411111 } });
    juce::MidiFile loaded;
    // Round-trips through bytes so the player plays exactly what its reader parsed, and the
    // expected times come from that same parsed file.
    ASSERT_TRUE (readBytes (toBytes (file), loaded).wasOk());
    const auto expectedSeconds = noteOnSeconds (loaded);
    ASSERT_EQ (expectedSeconds.size(), 32u);

    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        PlayerHarness h;
        h.player.prepare (rate);
        ASSERT_TRUE (h.player.loadMidiFile (loaded).wasOk());
        h.player.setPlaying (true);
        // One minute of samples is ample: the 32 quarters take about 18 seconds across the three
        // tempos.
        h.runUntilStopped ((juce::int64) (rate * 60));

        const auto notes = h.notesOn();
        ASSERT_EQ (notes.size(), expectedSeconds.size());

        // The first tick fires after one tick at the starting tempo (120 BPM).
        const double firstTickSamples = rate * 0.5 / 480.0;

        for (size_t i = 0; i < notes.size(); ++i)
        {
            // The offset is 50 samples at 48 kHz and 45.9375 at 44.1 kHz, so note 0 is expected at
            // sample 50 or 45.9375 respectively.
            const double expected = expectedSeconds[i] * rate + firstTickSamples;
            // The bound is under one sample rather than exact equality; it allows a fractional
            // tick position to fall on a whole sample, but no accumulated drift.
            EXPECT_LT (std::abs ((double) notes[i].sample - expected), 1.0) << "note " << i;
            EXPECT_EQ ((int) notes[i].bytes[2], 40 + (int) i % 80) << "velocity passes unchanged";
        }
    }
}

// 1200 quarters at 0.5 s each take 600 s; the 700-second limit leaves room past the end.
TEST (MidiFilePlayer, TenMinutesAt44100DoNotDrift)
{
    // One note per quarter at 120 BPM for ten minutes: the last one still
    // lands within a sample of its time, not 2 % early.
    const int numNotes = 1200;
    const auto file = quarterNotes (numNotes);
    PlayerHarness h;
    h.player.prepare (44100.0);
    ASSERT_TRUE (h.player.loadMidiFile (file).wasOk());
    h.player.setPlaying (true);
    h.runUntilStopped (44100LL * 700);

    const auto notes = h.notesOn();
    ASSERT_EQ ((int) notes.size(), numNotes);
    // The last note-on is at tick 1199 × 480 = 575520; adding the one tick of start-up delay and
    // multiplying by 45.9375 samples per tick gives about 26.44 million samples. Rounding samples
    // per tick down to 45 would land it about 2 % early.
    const double expectedLast = ((numNotes - 1) * 480.0 + 1.0) * 45.9375;
    EXPECT_LT (std::abs ((double) notes.back().sample - expectedLast), 1.0);
}

TEST (MidiFilePlayer, TempoEventSetsTheTickLength)
{
    // 750000 microseconds per quarter at 48 kHz: 80 BPM, 75 samples per tick.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (750000), 0.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 20.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);

    PlayerHarness h;
    h.player.prepare (48000.0);
    h.player.loadMidiFile (file);
    h.player.setPlaying (true);
    h.runSamples (50);   // tick 0 fires: the tempo event

    EXPECT_DOUBLE_EQ (h.player.getBpm(), 80.0);
    // 0.75 s per quarter over 480 ticks is 0.0015625 s, and times 48000 that is exactly 75
    // samples, so the remainder is zero.
    EXPECT_DOUBLE_EQ (h.player.getSecondsPerTick(), 0.0015625);
    EXPECT_EQ (h.player.getSamplesPerTick(), 75);
    EXPECT_DOUBLE_EQ (h.player.getSamplesPerTickRemainder(), 0.0);

    h.runUntilStopped (10000);
    ASSERT_EQ (h.notesOn().size(), 1u);
    // The tick-0 tempo event fires after the first 50 samples at the starting 120 BPM; the note 10
    // ticks later then takes 10 × 75 more samples, landing at 800.
    EXPECT_EQ (h.notesOn()[0].sample, 50 + 10 * 75);

    // A second file without tempo events keeps the 80 BPM the first one set.
    h.player.loadMidiFile (quarterNotes (1));
    EXPECT_DOUBLE_EQ (h.player.getBpm(), 80.0);
    EXPECT_EQ (h.player.getSamplesPerTick(), 75);
}

TEST (MidiFilePlayer, TransportStatesAndCallbacks)
{
    PlayerHarness h;
    h.player.prepare (48000.0);

    // Starting an empty player only reports the state.
    h.player.setPlaying (true);
    EXPECT_FALSE (h.player.isPlaying());
    EXPECT_EQ (h.stateChanges, 1);
    EXPECT_EQ (h.resets, 0);

    h.player.loadMidiFile (quarterNotes (4));
    EXPECT_TRUE (h.player.isLoaded());
    // Length is the tick of the last event, the final note-off at 3 × 480 + 240 = 1680, not the
    // end of its quarter.
    EXPECT_EQ (h.player.getLengthInTicks(), 3 * 480 + 240);

    h.player.setPlaying (true);
    h.runSamples (50 * 100);
    // At 48 kHz and 120 BPM a tick is 50 samples, so 5000 samples reach tick 100.
    EXPECT_EQ (h.player.getCurrentTick(), 100);

    // The first stop pauses where the player is, the second rewinds.
    h.player.setPlaying (false);
    EXPECT_FALSE (h.player.isPlaying());
    EXPECT_EQ (h.player.getCurrentTick(), 100);
    h.player.setPlaying (false);
    EXPECT_EQ (h.player.getCurrentTick(), 0);
    EXPECT_EQ (h.resets, 3);   // load, stop, stop

    // Played to the end: stopped at the length, position 1; the reset and
    // the state change arrive on the message thread.
    h.played.clear();
    h.player.setPlaying (true);
    const int resetsBefore = h.resets;
    const int changesBefore = h.stateChanges;
    // Ten seconds is ample, since the 1680 ticks take 84000 samples.
    h.runUntilStopped (48000 * 10);
    EXPECT_FALSE (h.player.isPlaying());
    EXPECT_EQ (h.player.getCurrentTick(), h.player.getLengthInTicks());
    EXPECT_FLOAT_EQ (h.player.getPosition(), 1.0f);
    // The end-of-file reset does not arrive inside advance; dispatchUntil pumps the message loop
    // until both counters have risen by exactly one.
    EXPECT_EQ (h.resets, resetsBefore);
    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return h.resets == resetsBefore + 1 && h.stateChanges == changesBefore + 1; }));

    // The final note-off at the last tick is not played: the reset releases it.
    EXPECT_EQ (h.notesOn().size(), 4u);
    // noteOff builds a 0x80 status, so a last played byte of 0x90 shows the note-off at the length
    // tick was never sent.
    EXPECT_EQ (h.played.back().bytes[0], 0x90);

    h.player.unload();
    EXPECT_FALSE (h.player.isLoaded());
    EXPECT_TRUE (h.player.getMidiFile().getNumTracks() == 0);
}

TEST (MidiFilePlayer, SeekSkipsEarlierEvents)
{
    juce::MidiMessageSequence track;
    // The length is 1000, the last event, so seek(0.5) lands on tick 500; the events at 100 and
    // 499 are skipped and the one at 500 fires.
    for (int tick : { 100, 499, 500, 700, 1000 })
        track.addEvent (juce::MidiMessage::noteOn (1, tick % 128, (juce::uint8) 90), tick);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);

    PlayerHarness h;
    h.player.prepare (48000.0);
    h.player.loadMidiFile (file);
    h.player.seek (0.5f);
    EXPECT_EQ (h.player.getCurrentTick(), 500);
    h.player.setPlaying (true);
    h.runUntilStopped (48000 * 10);

    const auto notes = h.notesOn();
    ASSERT_EQ (notes.size(), 2u);   // ticks 500 and 700; 1000 is the last tick
    EXPECT_EQ (notes[0].bytes[1], 500 % 128);
    // Sample 50 is one tick at 48 kHz and 120 BPM, the same start-up delay as when playing from
    // tick 0.
    EXPECT_EQ (notes[0].sample, 50);
    EXPECT_EQ (notes[1].bytes[1], 700 % 128);
}

TEST (MidiFilePlayer, FileWithOnlyTickZeroEventsPlaysThemAndEnds)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);

    PlayerHarness h;
    h.player.prepare (44100.0);
    h.player.loadMidiFile (file);
    // Every event sits at tick 0, so the length is 0 and position reads 0 before playing.
    EXPECT_EQ (h.player.getLengthInTicks(), 0);
    EXPECT_FLOAT_EQ (h.player.getPosition(), 0.0f);

    h.player.setPlaying (true);
    h.runUntilStopped (1000);
    EXPECT_FALSE (h.player.isPlaying());
    // Both tick-0 events are played even though tick 0 is also the last tick, unlike the final
    // note-off in the transport test.
    EXPECT_EQ (h.played.size(), 2u);
    EXPECT_FLOAT_EQ (h.player.getPosition(), 1.0f);
}

// Files a crafted or damaged source could hand the player: each is refused
// with a reason or played without a fault.
TEST (MidiFilePlayer, MalformedFiles)
{
    const int noteOn = 0x90;

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted;
        int expectedSamplesPerTick;   // at 48 kHz and 120 BPM, for accepted files
    };

    // For the SMPTE cases, 25 fps × 40 ticks per frame gives 1000 ticks a second, which is 48
    // samples per tick at 48 kHz, and 30 × 80 = 2400 gives 20. The damaged-tempo cases expect the
    // 120 BPM rate to stay, 50 samples per tick.
    const Case cases[] = {
        { "empty", {}, false, 0 },
        { "not MIDI", bytesOf ({ 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E' }), false, 0 },
        { "header cut short", bytesOf ({ 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1 }), false, 0 },
        { "track longer than the file", bytesOf ({ 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xe0,
                                                   'M', 'T', 'r', 'k', 0, 0, 0x10, 0 }), false, 0 },
        { "time division 0", singleTrackFile (0, { 0, noteOn, 60, 100 }), false, 0 },
        { "SMPTE 25 fps x 40", singleTrackFile (0xe728, { 0, noteOn, 60, 100, 0x10, 0x80, 60, 0 }), true, 48 },
        { "SMPTE 30 fps x 80", singleTrackFile (0xe250, { 0, noteOn, 60, 100, 0x10, 0x80, 60, 0 }), true, 20 },
        { "SMPTE 23 fps", singleTrackFile (0xe928, { 0, noteOn, 60, 100 }), false, 0 },
        { "SMPTE 0 ticks per frame", singleTrackFile (0xe700, { 0, noteOn, 60, 100 }), false, 0 },
        { "tempo of two bytes", singleTrackFile (480, { 0, 0xff, 0x51, 0x02, 0x07, 0xa1, 0, noteOn, 60, 100, 0x10, 0x80, 60, 0 }), true, 50 },
        { "tempo cut off by the track end", singleTrackFile (480, { 0, noteOn, 60, 100, 0x10, 0xff, 0x51, 0x03, 0x07 }, false), true, 50 },
        { "tempo of zero", singleTrackFile (480, { 0, 0xff, 0x51, 0x03, 0, 0, 0, 0, noteOn, 60, 100, 0x10, 0x80, 60, 0 }), true, 50 },
        { "data bytes above 127", singleTrackFile (480, { 0, noteOn, 0xc8, 0xff, 0x10, 0x80, 0xc8, 0xff }), true, 50 },
        { "events a billion ticks away", singleTrackFile (480, { 0, noteOn, 60, 100, 0xff, 0xff, 0xff, 0x7f, 0x80, 60, 0,
                                                                 0xff, 0xff, 0xff, 0x7f, 0x80, 61, 0, 0xff, 0xff, 0xff, 0x7f, 0x80, 62, 0,
                                                                 0xff, 0xff, 0xff, 0x7f, 0x80, 63, 0, 0xff, 0xff, 0xff, 0x7f, 0x80, 64, 0 }), true, 50 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiFile file;
        const auto result = readBytes (c.bytes, file);
        // The reader's message is streamed into the failure output, so a wrong verdict shows its
        // reason.
        EXPECT_EQ (result.wasOk(), c.accepted) << result.getErrorMessage();

        if (! c.accepted)
        {
            EXPECT_FALSE (result.getErrorMessage().isEmpty());
            // A refused read must leave the output with no tracks, not a partial parse.
            EXPECT_EQ (file.getNumTracks(), 0);
            continue;
        }

        PlayerHarness h;
        h.player.prepare (48000.0);
        ASSERT_TRUE (h.player.loadMidiFile (file).wasOk());
        EXPECT_GE (h.player.getLengthInTicks(), 0);
        // Even the far-away events must not push the length past MidiFilePlayer::maximumTick.
        EXPECT_LE (h.player.getLengthInTicks(), MidiFilePlayer::maximumTick);
        h.player.setPlaying (true);
        // One second at 48 kHz lets the start of each file play, and lets tick-0 tempo events take
        // effect, before getSamplesPerTick is read.
        h.runSamples (48000);
        EXPECT_EQ (h.player.getSamplesPerTick(), c.expectedSamplesPerTick);
        for (const auto& event : h.played)
        {
            // Mask 0xe0 matches status bytes 0x80 to 0x9f, note-offs and note-ons on any channel;
            // their velocity byte must come out as a valid 7-bit data byte.
            if (event.bytes.size() == 3 && (event.bytes[0] & 0xe0) == 0x80)
            {
                EXPECT_LE (event.bytes[2], 127);
            }
        }

        // Seeking near the end and playing on checks that position stays within 0 to 1, whether or
        // not the file ends within those 100 samples.
        h.player.seek (0.99f);
        h.runSamples (100);
        EXPECT_GE (h.player.getPosition(), 0.0f);
        EXPECT_LE (h.player.getPosition(), 1.0f);
    }
}

TEST (MidiFilePlayer, RefusedLoadKeepsThePreviousFile)
{
    ScratchFolder scratch;
    PlayerHarness h;
    const auto good = scratch.getFolder().getChildFile ("good.mid");
    const auto bad = scratch.getFolder().getChildFile ("bad.mid");
    const auto goodBytes = toBytes (quarterNotes (2));
    good.replaceWithData (goodBytes.getData(), goodBytes.getSize());
    // A time division of 0 is refused by the reader, as in MalformedFiles, so this load must fail.
    const auto badBytes = singleTrackFile (0, { 0, 0x90, 60, 100 });
    bad.replaceWithData (badBytes.getData(), badBytes.getSize());

    EXPECT_TRUE (h.player.loadFile (good).wasOk());
    EXPECT_EQ (h.player.getFilePath(), good.getFullPathName());
    const int length = h.player.getLengthInTicks();

    h.player.setPlaying (true);
    const int resets = h.resets;
    // The refused load still stops playback and fires onReset, yet keeps the previous file, its
    // length and its path.
    EXPECT_TRUE (h.player.loadFile (bad).failed());
    EXPECT_FALSE (h.player.isPlaying());
    EXPECT_GT (h.resets, resets);
    EXPECT_TRUE (h.player.isLoaded());
    EXPECT_EQ (h.player.getLengthInTicks(), length);
    EXPECT_EQ (h.player.getFilePath(), good.getFullPathName());

    // A missing file or a folder changes nothing at all, not even a callback.
    const int resetsNow = h.resets;
    EXPECT_TRUE (h.player.loadFile (scratch.getFolder().getChildFile ("missing.mid")).failed());
    EXPECT_TRUE (h.player.loadFile (scratch.getFolder()).failed());
    EXPECT_EQ (h.resets, resetsNow);
}

TEST (MidiFilePlayer, AdvanceAllocatesNothing)
{
    // Uses a bare player rather than PlayerHarness, whose vector of byte copies would itself
    // allocate.
    MidiFilePlayer player;
    int eventsOut = 0;
    player.onMidiOut = [&eventsOut] (const juce::uint8*, int) { ++eventsOut; };
    player.onReset = [] {};
    player.prepare (48000.0);
    player.loadMidiFile (quarterNotes (200, { { 0, 500000 }, { 100, 400000 } }));
    player.setPlaying (true);

    // Counts heap allocations only from here on, after load and setPlaying have done theirs.
    ScopedAllocationCount count;
    for (int block = 0; block < 20000 && player.isPlaying(); ++block)
        player.advance (512);
    EXPECT_EQ (count.allocations(), 0);
    // 200 notes give 400 events; more than 300 shows that most of the file, including the tempo
    // change at quarter 100, played inside the counted region.
    EXPECT_GT (eventsOut, 300);
}
