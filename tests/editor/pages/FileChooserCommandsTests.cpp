// Where the file choosers start and which name they propose, on a home as a
// new user has it: no Desktop folder, the desktop's own names for documents
// and music (user-dirs.dirs), nothing remembered yet.

#include "editor/EditorTestSupport.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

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
