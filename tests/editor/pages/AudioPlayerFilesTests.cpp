#include "editor/EditorTestSupport.h"

#include "processor/playback/AudioFileFixtures.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
struct SongFolder
{
    SongFolder()
    {
        folder.deleteRecursively();
        folder.createDirectory();
    }

    ~SongFolder() { folder.deleteRecursively(); }

    juce::File song (const juce::String& name)
    {
        auto file = folder.getChildFile (name);
        audioFixture::writeConstantSong (file, 44100.0, 4410, 0.1f, 0.1f);
        return file;
    }

    juce::File withBytes (const juce::String& name, const void* bytes, size_t size)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (bytes, size);
        return file;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("mrv-player-files-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
};

juce::Array<juce::URL> urlsOf (std::initializer_list<juce::File> files)
{
    juce::Array<juce::URL> urls;

    for (const auto& file : files)
        urls.add (juce::URL (file));

    return urls;
}
}

TEST (AudioPlayerFiles, ThePlaylistBecomesTheChosenSongsInTheirOrder)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& player = *fixture.processor().audioPlayer;
    SongFolder songs;

    const auto first = songs.song ("c.wav"), second = songs.song ("a.wav"), third = songs.song ("b.wav");

    // The load button opens the chooser for several songs at once.
    editor.handleControlClick ("btn_AudioPlayer_Load", 0.0);
    ASSERT_EQ (fixture.choosersOpened, 1);
    EXPECT_TRUE (fixture.lastChooser.multipleFiles);
    EXPECT_FALSE (fixture.lastChooser.saving);
    EXPECT_TRUE (fixture.lastChooser.pattern.contains ("*.wav"));
    fixture.chooserCompletion (urlsOf ({ first, second, third }));

    ASSERT_EQ (player.playlist.size(), 3);
    EXPECT_EQ (player.playlist[0].getLocalFile(), first);
    EXPECT_EQ (player.playlist[2].getLocalFile(), third);
    EXPECT_EQ (player.currentIndex, 0);
    EXPECT_EQ (player.currentSong.getLocalFile(), first);
    EXPECT_EQ (editor.files->lastAudioFileDirectory, songs.folder.getFullPathName());
    EXPECT_FALSE (editor.dialog->isVisible()) << "nothing skipped, nothing said";

    // Cancelled: nothing changes.
    editor.audioPlayerPage->audioPlayerFilesChosen ({});
    EXPECT_EQ (player.playlist.size(), 3);

    // Without storage access the player says so.
    editor.chooseAudioPlayerFiles (false);
    EXPECT_EQ (editor.dialog->title, "MISSING PERMISSIONS");
    EXPECT_EQ (editor.dialog->text, "You should allow access to device storage.");
}

TEST (AudioPlayerFiles, FilesThatCannotBePlayedAreSkippedAndNamed)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& player = *fixture.processor().audioPlayer;
    SongFolder songs;

    const auto good = songs.song ("good.wav");
    const char text[] = "These are the notes of the set list, not a song.";
    const auto notes = songs.withBytes ("notes.wav", text, sizeof (text));
    const unsigned char mpeg4[] = { 0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' ' };
    const auto aac = songs.withBytes ("song.m4a", mpeg4, sizeof (mpeg4));
    const auto missing = songs.folder.getChildFile ("gone.wav");
    const auto subFolder = songs.folder.getChildFile ("live.wav");
    subFolder.createDirectory();

    editor.audioPlayerPage->audioPlayerFilesChosen (urlsOf ({ notes, good, aac, missing, subFolder }));

    ASSERT_EQ (player.playlist.size(), 1);
    EXPECT_EQ (player.currentSong.getLocalFile(), good);

    EXPECT_EQ (editor.dialog->type, TylDialogWindow::information);
    EXPECT_EQ (editor.dialog->title, "FILES SKIPPED");
    EXPECT_EQ (editor.dialog->text, "4 files were not added:\n"
                                    "notes.wav: not an audio file\n"
                                    "song.m4a: a format this player cannot play\n"
                                    "gone.wav: not found\n"
                                    "live.wav: not found");

    // Nothing playable at all: the playlist stays as it was.
    editor.audioPlayerPage->audioPlayerFilesChosen (urlsOf ({ notes }));
    ASSERT_EQ (player.playlist.size(), 1);
    EXPECT_EQ (player.currentSong.getLocalFile(), good);
    EXPECT_EQ (editor.dialog->text, "1 file was not added:\nnotes.wav: not an audio file");
}

TEST (AudioPlayerFiles, AFolderOfTenThousandFilesLeavesAUsablePlaylist)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& player = *fixture.processor().audioPlayer;
    SongFolder songs;

    // One real song, then files that look like songs to the chooser.
    juce::Array<juce::URL> chosen { juce::URL (songs.song ("0000.wav")) };
    const unsigned char wavHead[] = { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E' };

    for (int index = 1; index < 10000; ++index)
        chosen.add (juce::URL (songs.withBytes (juce::String (index).paddedLeft ('0', 4) + ".wav", wavHead, sizeof (wavHead))));

    editor.audioPlayerPage->audioPlayerFilesChosen (chosen);

    EXPECT_EQ (player.playlist.size(), 1000);
    EXPECT_EQ (player.currentSong, chosen[0]);
    EXPECT_TRUE (editor.dialog->text.startsWith ("9000 files were not added:\n1000.wav: the playlist is full (1000 songs)\n"))
        << editor.dialog->text;
    EXPECT_TRUE (editor.dialog->text.endsWith ("... and 8995 more."));

    // The song list shows them all, and the player moves through them.
    processorTest::deliverMessages();
    auto* songList = fixture.control<TylCustomComboBox> ("cmb_AudioPlayer_SongList");
    ASSERT_NE (songList, nullptr);
    EXPECT_EQ (songList->getNumItems(), 1000);
    player.nextSong();
    EXPECT_EQ (player.currentIndex, 1);
}

// The player draws behind its page: while a loud song swings the needles and
// the trace, and their trails fade across the display, every control of the
// page and its caption stays exactly as it was drawn before the sound.
TEST (AudioPlayerPage, TheDisplayNeverReachesThePagesControls)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    fixture.processor().setGlobalSetting ("HideWelcome", "1");
    auto& editor = fixture.openEditor();
    auto& player = *fixture.processor().audioPlayer;
    constexpr int blockSize = 512;
    player.prepare (44100.0, blockSize);
    SongFolder songs;

    // Swells from silence to full scale and back, twice a second.
    const auto song = songs.folder.getChildFile ("swell.wav");
    ASSERT_TRUE (audioFixture::writeSong (song, 44100.0, 2, 44100 * 4, [] (int channel, int i)
    {
        const float swell = std::abs (std::sin ((float) i * juce::MathConstants<float>::pi / 22050.0f));
        return swell * std::sin ((float) i * (channel == 0 ? 0.02f : 0.031f));
    }));

    editor.handleControlClick ("btn_AudioPlayer", 0.0);
    ASSERT_EQ (fixture.currentTabName(), "AUDIO PLAYER");
    editor.audioPlayerPage->audioPlayerFilesChosen (urlsOf ({ song }));
    ASSERT_TRUE (uiTest::dispatchUntil ([&] { return player.isPlaying() && ! player.loudnessMap->isAnalysing(); }, 5000));
    uiTest::dispatchFor (100);

    auto* playerView = editor.processorViews->getAudioPlayerView();
    ASSERT_NE (playerView, nullptr);

    auto picture = [&]
    {
        playerView->repaint();
        return editor.createComponentSnapshot (editor.getLocalBounds());
    };

    const auto before = picture();
    juce::AudioBuffer<float> block (2, blockSize);

    // Three seconds of the song, a picture every four blocks (about the
    // display's rate against the song's time).
    for (int attempt = 0; attempt < 6000 && player.getPositionSeconds() < 3.0; ++attempt)
    {
        block.clear();
        player.mixInto (block);

        if (attempt % 4 == 0)
            picture();

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    const auto after = juce::ImageFileFormat::loadFrom (uiTest::writeSnapshot (editor, "audio_player_page_playing"));
    ASSERT_TRUE (after.isValid());
    EXPECT_GT (player.level.load(), 0.05f) << "the song reached the meters";
    EXPECT_GT (uiTest::changedShare (before, after, { 0, 384, 1024, 384 }, 8), 0.05f) << "the display moved";

    auto* page = fixture.ui().findPanelById ("panel_audioplayer");
    int controls = 0;

    for (auto* control : page->getChildren())
    {
        if (control == playerView || control->getComponentID().isEmpty() || ! control->isVisible())
            continue;

        ++controls;
        EXPECT_EQ (uiTest::changedShare (before, after, control->getBounds(), 8), 0.0f)
            << control->getComponentID() << " " << control->getBounds().toString();
    }

    EXPECT_GE (controls, 14) << "the controls and their captions";
}
