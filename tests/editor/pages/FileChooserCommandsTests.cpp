// Where the file choosers start and which name they propose, on a home as a
// new user has it: no Desktop folder, the desktop's own names for documents
// and music (user-dirs.dirs), nothing remembered yet.

#include "editor/EditorTestSupport.h"
#include "support/ScratchFolder.h"
#include "support/StoredFileCases.h"
#include "ui/controls/TylHtmlTextEdit.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <unistd.h>

using editorTest::EditorFixture;
using editorTest::FreshHome;

namespace
{
    struct FreshHomeEditor
    {
        FreshHomeEditor()
        {
            fixture.processorSide().prepare (44100.0, 512);
            fixture.openEditor();
            processorTest::deliverMessages();
        }

        PluginProjectAudioProcessorEditor& editor() { return fixture.get(); }

        // A button of the interface as a click reaches the window: through the
        // dispatcher, which asks for storage access first.
        void click (const char* buttonId)
        {
            fixture.lastChooser = {};
            editor().handleControlClick (buttonId, 1.0);
            uiTest::dispatchFor (20);
        }

        void record (int note)
        {
            auto& processor = fixture.processor();
            processor.sessionRecorderEnabled = true;
            processor.setSessionRecorderEnabled (true);
            fixture.processorSide().play (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90));
            fixture.processorSide().render (2048);
            fixture.processorSide().play (juce::MidiMessage::noteOff (1, note));
        }

        const juce::File& proposed() const { return fixture.lastChooser.initialLocation; }

        EditorFixture fixture; // its settings folder first: user-dirs.dirs lives there
        FreshHome home;
    };
}

TEST (FileChooserCommands, OnAFreshHomeChoosersStartInTheUsersFoldersWithExpectedNames)
{
    FreshHomeEditor session;
    auto& editor = session.editor();
    const auto documents = session.home.makeFolder ("Dokumente");
    const auto music = session.home.makeFolder ("Musik");
    session.home.writeUserDirs ("# written by xdg-user-dirs-update\n"
                                "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    ASSERT_FALSE (session.home.getHome().getChildFile ("Schreibtisch").exists());

    // Export Bank: in the documents folder, under a bank's name; choosing
    // what it proposes writes the bank there.
    editor.programPage->handleProgramMenu (6);
    EXPECT_EQ (session.proposed().getParentDirectory(), documents);
    EXPECT_TRUE (session.proposed().getFileName().startsWith ("MRV-II Bank ")) << session.proposed().getFileName();
    session.fixture.choose (session.proposed());
    EXPECT_TRUE (session.proposed().existsAsFile()) << editor.dialog->text;
    EXPECT_FALSE (editor.dialog->isVisible()) << editor.dialog->text;

    // The map export and the program import start there too.
    session.click ("btn_MidiMap_Export");
    EXPECT_EQ (session.proposed().getParentDirectory(), documents);

    // The session: the MIDI file and the render in the music folder, as
    // "Session.mid" and "Session.wav".
    session.record (60);
    session.click ("btn_AuditionView"); // the recording into the player
    processorTest::deliverMessages();
    session.click ("btn_Audition_SaveMidifile");
    EXPECT_EQ (session.fixture.lastChooser.title, "Save Midi File");
    EXPECT_EQ (session.proposed(), music.getChildFile ("Session.mid"));

    session.click ("btn_Audition_RenderWAV");
    EXPECT_EQ (session.proposed(), music.getChildFile ("Session.wav"));

    session.click ("btn_Audition_LoadMidifile");
    EXPECT_EQ (session.proposed(), music);

    // A song loaded from a file renders under its own name.
    const auto song = music.getChildFile ("Blues in F.mid");
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 48), 480.0);
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        juce::FileOutputStream out (song);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (file.writeTo (out));
    }
    session.fixture.choose (song);
    processorTest::deliverMessages();
    session.click ("btn_Audition_RenderWAV");
    EXPECT_EQ (session.proposed(), music.getChildFile ("Blues in F.wav"));

    // The script editor's Save as: the tab's name in the documents folder.
    auto& scripts = *session.fixture.processor().jsProcessor;
    scripts.buttonClicked ("Save as");
    EXPECT_EQ (session.fixture.lastChooser.title, "Save Script");
    EXPECT_EQ (session.proposed(), documents.getChildFile ("New Script.js"));

    // Saved under a typed name without ".js": the file gets it.
    session.fixture.choose (documents.getChildFile ("breath"));
    EXPECT_TRUE (documents.getChildFile ("breath.js").existsAsFile());
    scripts.buttonClicked ("Open");
    EXPECT_EQ (session.fixture.lastChooser.title, "Load Script");
    EXPECT_EQ (session.proposed(), documents);
}

TEST (FileChooserCommands, TheFirstFolderThatExistsOfTheKindsTheDocumentsAndHome)
{
    FreshHomeEditor session;
    using Kind = FileChooserCommands::FolderKind;
    const auto& home = session.home.getHome();

    // Nothing named, nothing there: home.
    EXPECT_EQ (FileChooserCommands::defaultFolder (Kind::documents), home);
    EXPECT_EQ (FileChooserCommands::defaultFolder (Kind::music), home);

    // The usual places.
    const auto usualDocuments = session.home.makeFolder ("Documents");
    EXPECT_EQ (FileChooserCommands::defaultFolder (Kind::music), usualDocuments) << "music falls back on documents";
    const auto usualMusic = session.home.makeFolder ("Music");
    EXPECT_EQ (FileChooserCommands::defaultFolder (Kind::music), usualMusic);

    // The desktop's names count first, when their folders exist; a folder
    // named but gone gives way to the next.
    const auto audio = session.home.makeFolder ("Audio");
    session.home.writeUserDirs ("XDG_MUSIC_DIR=\"$HOME/Audio\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ (FileChooserCommands::defaultFolder (Kind::music), audio);
    EXPECT_EQ (FileChooserCommands::defaultFolder (Kind::documents), usualDocuments);

    // A remembered folder while it exists.
    EXPECT_EQ (FileChooserCommands::startFolder (usualMusic.getFullPathName(), Kind::documents), usualMusic);
    EXPECT_EQ (FileChooserCommands::startFolder (home.getChildFile ("Desktop").getFullPathName(), Kind::documents), usualDocuments);
    EXPECT_EQ (FileChooserCommands::startFolder ("relative/path", Kind::music), audio);
}

// What stands where the user chose a file to open may be no file to read: a
// named pipe is refused unopened (an open of one waits for a writer that
// never comes), a file past the bound of its kind unread, and the user is
// told which. Each file takes the road a user's choice takes: the page's
// button, the chooser, the page's reading of it (for a dropped MIDI file,
// the piano roll, the processor and its message to the editor).
TEST (FileChooserCommands, AChosenFileThatIsNoRegularFileOrTooLargeIsRefusedAndTheReasonShown)
{
    FreshHomeEditor session;
    auto& editor = session.editor();
    auto& scripts = *session.fixture.processor().jsProcessor;
    const auto folder = session.home.makeFolder ("chosen");

    const auto dialogText = [&editor] { return editor.dialog->isVisible() ? editor.dialog->text : juce::String(); };
    const auto consoleText = [&scripts] { return scripts.getConsoleText(); };
    const auto chooseAfter = [&session] (const char* buttonId)
    {
        return [&session, buttonId] (const juce::File& file)
        {
            session.click (buttonId);
            session.fixture.choose (file);
        };
    };
    const auto openScript = [&session, &scripts] (const juce::File& file)
    {
        scripts.buttonClicked ("Open");
        session.fixture.choose (file);
    };
    const auto dropOnPianoRoll = [&editor] (const juce::File& file)
    {
        ASSERT_NE (editor.processorViews->getVoiceMonitorView(), nullptr);
        editor.processorViews->getVoiceMonitorView()->filesDropped ({ file.getFullPathName() }, 10, 10);
    };

    struct Case
    {
        const char* name;
        juce::int64 size; // a named pipe when 0, else a file of this size
        std::function<void (const juce::File&)> choose;
        std::function<juce::String()> shown;
        const char* expected;
    };

    constexpr juce::int64 megabyte = 1024 * 1024;
    const auto pastMidiBound = MidiFilePlayer::maximumFileBytes + 8 * megabyte;
    const auto pastScriptBound = TylMidiJSProcessor::maximumScriptBytes + megabyte;

    const Case cases[] = {
        { "song.wav", 0, chooseAfter ("btn_AudioPlayer_Load"), dialogText,
          "1 file was not added:\nsong.wav: not a regular file (a named pipe)" },
        { "song.mid", 0, chooseAfter ("btn_Audition_LoadMidifile"), dialogText,
          "The file song.mid is not a regular file (a named pipe)." },
        { "huge.mid", pastMidiBound, chooseAfter ("btn_Audition_LoadMidifile"), dialogText,
          "The file huge.mid is too large (40.0 MB; the limit is 32.0 MB)." },
        { "dropped.mid", 0, dropOnPianoRoll, dialogText, "The file dropped.mid is not a regular file (a named pipe)." },
        { "rules.js", 0, openScript, consoleText, "LOAD ERROR: The file rules.js is not a regular file (a named pipe).\n" },
        { "huge.js", pastScriptBound, openScript, consoleText, "LOAD ERROR: The file huge.js is too large (5.0 MB; the limit is 4.0 MB).\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        std::optional<storedFileCases::NamedPipe> pipe;

        if (c.size == 0)
            ASSERT_TRUE (pipe.emplace (file).wasMade());
        else
            ASSERT_TRUE (file.create() && ::truncate (file.getFullPathName().toRawUTF8(), (off_t) c.size) == 0) << "made sparse";

        editor.dialog->close();
        const auto tabsBefore = scripts.getNumScriptTabs();

        ASSERT_TRUE (storedFileCases::finishesWithin (30.0, [&]
        {
            c.choose (file);
            processorTest::deliverMessages();
        }, [&pipe] { if (pipe) pipe->release(); }));

        EXPECT_TRUE (c.shown().contains (c.expected)) << c.shown();
        EXPECT_EQ (scripts.getNumScriptTabs(), tabsBefore) << "no tab for a script not read";
        EXPECT_TRUE (session.fixture.processor().audioPlayer->playlist.isEmpty());
        EXPECT_FALSE (session.fixture.processor().midiFilePlayer->isLoaded());
    }
}

// A save into a chosen file goes through a hidden temporary file beside it:
// a save cut off by a kill leaves one there, and the next save of that file,
// whichever command makes it, takes it away (and those of the naming of
// earlier versions).
TEST (FileChooserCommands, EverySaveOfAChosenFileSweepsWhatAnInterruptedSaveLeftBesideIt)
{
    FreshHomeEditor session;
    auto& editor = session.editor();
    const auto folder = session.home.makeFolder ("saved");

    session.record (60);
    session.click ("btn_AuditionView"); // the recording into the player
    processorTest::deliverMessages();

    const auto saveAfter = [&session] (std::function<void()> openChooser)
    {
        return [&session, openChooser] (const juce::File& target)
        {
            openChooser();
            session.fixture.choose (target);
        };
    };

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> save;
    };

    const Case cases[] = {
        { "bank.xml", saveAfter ([&editor] { editor.programPage->handleProgramMenu (6); }) },
        { "map.xml", saveAfter ([&editor] { editor.midiMapPage->chooseMidiMapToExport(); }) },
        { "rules.js", saveAfter ([&session] { session.fixture.processor().jsProcessor->buttonClicked ("Save as"); }) },
        { "take.mid", saveAfter ([&session] { session.click ("btn_Audition_SaveMidifile"); }) },
        { "take.wav", saveAfter ([&session] { session.click ("btn_Audition_RenderWAV"); }) },
        { "manual.png", [] (const juce::File& target)
          {
              // What the help page's PNG export saves, from a short page.
              TylHtmlTextEdit view;
              view.setBounds (0, 0, 300, 200);
              view.setHtml ("<h1>Saved</h1><p>One page of the manual.</p>");
              ASSERT_TRUE (view.saveAsPng (juce::URL (target)));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = folder.getChildFile (c.name);
        const auto leftover = storedFileCases::writeCutOffByAKill (target);
        ASSERT_TRUE (leftover.existsAsFile());
        const auto earlier = folder.getChildFile ("." + target.getFileNameWithoutExtension() + "_temp5a6b7c8d" + target.getFileExtension());
        ASSERT_TRUE (earlier.replaceWithText ("an earlier version's"));

        c.save (target);
        EXPECT_TRUE (uiTest::dispatchUntil ([&target] { return target.existsAsFile() && target.getSize() > 0; }, 30000))
            << editor.dialog->text;

        EXPECT_FALSE (leftover.exists());
        EXPECT_FALSE (earlier.exists());
    }

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), (int) std::size (cases)) << "the saved files alone";
}
