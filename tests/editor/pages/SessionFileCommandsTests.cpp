/*
 * Tests the editor's session file commands: loading a MIDI file into the player, saving the
 * recorded session as a MIDI file, and rendering the loaded song to a WAV file. SessionCommands
 * opens the editor, prepares the processor, and points both remembered folders at a scratch
 * folder, so every chooser starts there and every file lands there. Each test calls a command with
 * access granted, answers the chooser with choose or cancelChooser, then checks the dialog's
 * title, type and text against the bytes on disk. FileSizeLimit forces writes to fail, and waitFor
 * runs the message loop while a render finishes.
 */
#include "editor/EditorTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using editorTest::EditorFixture;

namespace
{
// Reads the whole file into a block so a test can compare the bytes before and after a write that
// should have left them alone.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return content;
}

// A short song: one chord held for a beat.
void writeSong (const juce::File& file, int firstNote)
{
    // The chord is the given note and the notes 4 and 7 above it, on channel 1 at velocity 100,
    // from tick 0 to tick 480, which is one beat at the 480 ticks per quarter set below; firstNote
    // 48 gives 48, 52 and 55.
    juce::MidiMessageSequence track;

    for (int note : { firstNote, firstNote + 4, firstNote + 7 })
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (1, note), 480.0);
    }

    juce::MidiFile song;
    song.setTicksPerQuarterNote (480);
    song.addTrack (track);

    // FileOutputStream writes after the end of an existing file, so the file is deleted first to
    // get just this song; an ASSERT here leaves this helper only, not the test that called it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (song.writeTo (out));
}

// Scans tracks in order and each track's events in order, and returns the note number of the first
// note-on, or -1 if there is none, which tells which song was loaded or saved.
int firstNoteOf (const juce::MidiFile& song)
{
    for (int t = 0; t < song.getNumTracks(); ++t)
        for (const auto* event : *song.getTrack (t))
            if (event->message.isNoteOn())
                return event->message.getNoteNumber();

    return -1;
}

struct SessionCommands
{
    // The references are bound from fixture in the initializer list, which needs fixture to be
    // declared before them, as it is.
    SessionCommands() : editor (fixture.openEditor()), processor (fixture.processor())
    {
        // 44100 Hz with 512-sample blocks is the rate that record renders at and that the WAV
        // length check at the end assumes.
        fixture.processorSide().prepare (44100.0, 512);
        processorTest::deliverMessages();
        // Both folders point at the scratch folder, so the choosers open there, which the first
        // test checks through initialLocation.
        editor.files->lastMidiFileDirectory = scratch.getFolder().getFullPathName();
        editor.files->lastAudioFileDirectory = scratch.getFolder().getFullPathName();
    }

    juce::File file (const juce::String& name) const { return scratch.getFolder().getChildFile (name); }

    // Runs the message loop until the condition holds or the time is up.
    template <typename Condition>
    bool waitFor (Condition condition, int milliseconds = 20000)
    {
        // The deadline is fixed once, and each pass handles messages for at most 20 ms; the
        // condition is tested once more at the end, so it returns true if the condition held at
        // the last moment.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        return condition();
    }

    void record (int note)
    {
        // Both the field and the setter are set before playing, so the note goes through an
        // enabled recorder; 4096 samples between note-on and note-off is about 93 ms at 44100 Hz.
        processor.sessionRecorderEnabled = true;
        processor.setSessionRecorderEnabled (true);
        fixture.processorSide().play (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90));
        fixture.processorSide().render (4096);
        fixture.processorSide().play (juce::MidiMessage::noteOff (1, note));
    }

    EditorFixture fixture;
    PluginProjectAudioProcessorEditor& editor;
    PluginProjectAudioProcessor& processor;
    // Holds every file the tests write, so the file counts taken in it show whether a temporary or
    // partial file was left behind.
    ScratchFolder scratch;
};
}

//==============================================================================
TEST (SessionFileCommands, ChoosersOpenWithTheirTitlesPatternsAndFolders)
{
    SessionCommands session;
    auto& editor = session.editor;
    // Something is recorded first, because with nothing recorded the save command shows a notice
    // and opens no chooser, as the next test shows.
    session.record (60);

    using Command = void (PluginProjectAudioProcessorEditor::*) (bool);
    struct Row
    {
        Command command;
        const char* title;
        const char* pattern;
        bool saving;
        const char* proposed;
    };
    const Row rows[] = {
        { &PluginProjectAudioProcessorEditor::chooseMidiFileToLoad, "Load Midi File", "*.mid", false, "" },
        { &PluginProjectAudioProcessorEditor::chooseMidiFileToSave, "Save Midi File", "*.mid", true, "Session.mid" },
        { &PluginProjectAudioProcessorEditor::chooseWavRenderFile, "Save WAV File", "*.wav", true, "Session.wav" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.title);
        // Cleared so that the check after the call without access cannot see the previous row's
        // chooser.
        session.fixture.lastChooser = {};
        (editor.*row.command) (false);
        EXPECT_EQ (session.fixture.lastChooser.title, "") << "no access, no chooser";

        (editor.*row.command) (true);
        EXPECT_EQ (session.fixture.lastChooser.title, row.title);
        EXPECT_EQ (session.fixture.lastChooser.pattern, row.pattern);
        EXPECT_EQ (session.fixture.lastChooser.saving, row.saving);

        // The remembered folder; a save proposes the name a musician expects.
        if (row.saving)
            EXPECT_EQ (session.fixture.lastChooser.initialLocation, session.scratch.getFolder().getChildFile (row.proposed));
        else
            EXPECT_EQ (session.fixture.lastChooser.initialLocation, session.scratch.getFolder());
    }
}

TEST (SessionFileCommands, LoadsAMidiFileIntoThePlayerOrSaysWhyNot)
{
    SessionCommands session;
    auto& editor = session.editor;
    auto& player = *session.processor.midiFilePlayer;

    const auto song = session.file ("song.mid");
    writeSong (song, 48);

    editor.chooseMidiFileToLoad (true);
    session.fixture.choose (song);
    EXPECT_TRUE (player.isLoaded());
    EXPECT_EQ (player.getFilePath(), song.getFullPathName());
    EXPECT_EQ (firstNoteOf (player.getMidiFile()), 48);
    EXPECT_EQ (session.processor.getGlobalSetting ("lastMidiFileDirectory", {}), session.scratch.getFolder().getFullPathName());
    // Loading also starts playback, so the test waits up to a second for the player to report
    // playing.
    EXPECT_TRUE (session.waitFor ([&player] { return player.isPlaying(); }, 1000)) << "the page plays what was loaded";

    // A file that is no MIDI file: said so; the song loaded before stays, stopped.
    const auto notMidi = session.file ("notes.mid");
    // The text begins like a MIDI header but is not one, so the read fails and the song loaded
    // before must stay, stopped.
    ASSERT_TRUE (notMidi.replaceWithText ("MThd, or so it says"));
    editor.chooseMidiFileToLoad (true);
    session.fixture.choose (notMidi);
    EXPECT_EQ (editor.dialog->title, "LOAD ERROR");
    EXPECT_TRUE (editor.dialog->text.contains ("not a valid MIDI file")) << editor.dialog->text;
    EXPECT_TRUE (player.isLoaded());
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getFilePath(), song.getFullPathName());
    EXPECT_EQ (firstNoteOf (player.getMidiFile()), 48);

    // Cancelled: nothing changes.
    editor.chooseMidiFileToLoad (true);
    session.fixture.cancelChooser();
    EXPECT_EQ (player.getFilePath(), song.getFullPathName());
}

TEST (SessionFileCommands, SavesTheRecordedSessionOrSaysThereIsNone)
{
    SessionCommands session;
    auto& editor = session.editor;
    const auto target = session.file ("session.mid");
    ASSERT_TRUE (target.replaceWithText ("an older file of the user"));
    const auto oldBytes = contentOf (target);

    // Nothing recorded: said before a file is chosen, and an existing file
    // is never replaced by an empty song.
    editor.chooseMidiFileToSave (true);
    EXPECT_EQ (editor.dialog->title, "NOTHING RECORDED");
    EXPECT_EQ (session.fixture.choosersOpened, 0);

    session.record (67);
    editor.chooseMidiFileToSave (true);
    // The recording is cleared while the chooser is open, so the save is checked again when the
    // file is chosen, not only when the command starts.
    session.processor.sessionRecorder->reset();
    session.fixture.choose (target);
    EXPECT_EQ (editor.dialog->title, "NOTHING RECORDED");
    EXPECT_EQ (contentOf (target), oldBytes);

    // A write that fails (a full disk) keeps the old file and says so.
    session.record (67);
    editor.chooseMidiFileToSave (true);
    {
        // The limit applies only inside this block, while the chosen file is written, and is
        // lifted before the old bytes are read back.
        const FileSizeLimit fullDisk (20);
        session.fixture.choose (target);
    }
    EXPECT_EQ (editor.dialog->title, "ERROR!");
    EXPECT_TRUE (editor.dialog->text.startsWith ("There was an error while saving the MIDI file.")) << editor.dialog->text;
    EXPECT_EQ (contentOf (target), oldBytes);

    // The recording replaces the file whole.
    editor.dialog->title = {};
    editor.chooseMidiFileToSave (true);
    session.fixture.choose (target);
    EXPECT_EQ (editor.dialog->title, "");
    juce::MidiFile saved;
    ASSERT_TRUE (MidiFilePlayer::readMidiFile (target, saved).wasOk());
    EXPECT_EQ (firstNoteOf (saved), 67);
    // Only the target is left in the folder, so the save left no temporary file beside it.
    EXPECT_EQ (session.scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left";
}

TEST (SessionFileCommands, RendersTheSongToAWavFileOrSaysWhyNot)
{
    SessionCommands session;
    auto& editor = session.editor;
    const auto song = session.file ("song.mid");
    writeSong (song, 60);
    ASSERT_TRUE (session.processor.midiFilePlayer->loadFile (song).wasOk());

    // Into a folder that is not there: the busy box turns into the reason.
    const auto nowhere = session.file ("missing").getChildFile ("take.wav");
    editor.chooseWavRenderFile (true);
    session.fixture.choose (nowhere);
    // The busy box shows at once and the error comes later, which is why the test waits for the
    // error type.
    EXPECT_EQ (editor.dialog->title, "PLEASE WAIT...");
    EXPECT_EQ (editor.dialog->type, TylDialogWindow::busy);
    ASSERT_TRUE (session.waitFor ([&editor] { return editor.dialog->type == TylDialogWindow::error; }));
    EXPECT_TRUE (editor.dialog->text.contains ("does not exist")) << editor.dialog->text;
    EXPECT_FALSE (nowhere.exists());

    // A render whose file cannot be written whole keeps the old file.
    const auto take = session.file ("take.wav");
    ASSERT_TRUE (take.replaceWithText ("an older take"));
    const auto oldBytes = contentOf (take);

    editor.chooseWavRenderFile (true);
    session.fixture.choose (take);
    {
        // The limit lasts while the render writes, and is lifted once the error is up.
        const FileSizeLimit fullDisk (4096);
        ASSERT_TRUE (session.waitFor ([&editor] { return editor.dialog->type == TylDialogWindow::error; }));
    }
    EXPECT_TRUE (editor.dialog->text.contains ("could not be written completely")) << editor.dialog->text;
    EXPECT_EQ (contentOf (take), oldBytes);
    // The two files are song.mid and take.wav.
    EXPECT_EQ (session.scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles), 2) << "no partial file left";

    // A render that completes replaces it, and the busy box gives way to a
    // notice that says where the file is, which stays up to be read.
    editor.chooseWavRenderFile (true);
    session.fixture.choose (take);
    ASSERT_TRUE (session.waitFor ([&] { return contentOf (take) != oldBytes; }));
    // The finished notice may come after the file has changed, so it gets its own wait.
    ASSERT_TRUE (session.waitFor ([&editor] { return editor.dialog->title == "RENDER FINISHED"; }, 2000));
    EXPECT_EQ (editor.dialog->type, TylDialogWindow::selfClosingInformation);
    EXPECT_TRUE (editor.dialog->text.contains (take.getFullPathName())) << editor.dialog->text;
    // After 400 ms more the self-closing notice is still fully shown, so it does not fade out
    // before it can be read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_TRUE (editor.dialog->isVisible());
    EXPECT_EQ (editor.dialog->getAlpha(), 1.0f);

    juce::WavAudioFormat wav;
    // Passing true gives the reader the stream to delete, and deletes it if the reader cannot be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (take), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    // 44100 / 2 samples is half a second at the prepared rate.
    EXPECT_GT (reader->lengthInSamples, (juce::int64) 44100 / 2) << "the chord lasts half a second, and its tail after it";
    EXPECT_EQ (session.processor.getGlobalSetting ("lastAudioFileDirectory", {}), session.scratch.getFolder().getFullPathName());
}
