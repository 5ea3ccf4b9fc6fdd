#include "support/AllocationCounter.h"
#include "AudioFileFixtures.h"

#include "editor/views/TylJuceAudioPlayerView.h"
#include "processor/playback/TylJuceAudioPlayer.h"

#include "support/ScratchFolder.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;
    constexpr float organLevel = 0.125f;

    float songLeft (int i) { return 0.5f * std::sin ((float) i * 0.01f); }
    float songRight (int i) { return 0.25f * std::cos ((float) i * 0.013f); }

    struct MessageCounter : public juce::ActionListener
    {
        int updates = 0;
        void actionListenerCallback (const juce::String& message) override
        {
            if (message == "UpdateAudioPlayer")
                ++updates;
        }
    };

    struct PlayerTest : public ::testing::Test
    {
        ScratchFolder scratch;
        TylJuceAudioPlayer player;
        TylJuceAudioPlayerView playerView { player };   // the editor's display of it
        juce::AudioBuffer<float> block { 2, blockSize };

        PlayerTest() { player.prepare (rate, blockSize); }

        juce::URL song (const juce::String& name) const { return juce::URL (scratch.getFolder().getChildFile (name)); }

        juce::URL writeTestSong (const juce::String& name, int numSamples = 44100)
        {
            const auto file = scratch.getFolder().getChildFile (name);
            audioFixture::writeSong (file, rate, 2, numSamples, [] (int channel, int i) { return channel == 0 ? songLeft (i) : songRight (i); });
            return juce::URL (file);
        }

        juce::URL writeLevelSong (const juce::String& name, float value, int numSamples)
        {
            const auto file = scratch.getFolder().getChildFile (name);
            audioFixture::writeConstantSong (file, rate, numSamples, value, value);
            return juce::URL (file);
        }

        juce::int64 positionSamples() const { return (juce::int64) std::llround (player.getPositionSeconds() * rate); }

        // One audio block over an organ output of organLevel; returns the
        // song frames it delivered.
        int mixOneBlock()
        {
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (block.getWritePointer (channel), organLevel, blockSize);

            const auto before = positionSamples();
            player.mixInto (block);
            return (int) (positionSamples() - before);
        }
    };
}

TEST_F (PlayerTest, MixesTheSongTimesGainWithTheChosenChannels)
{
    ASSERT_TRUE (player.loadSong (writeTestSong ("song.wav")));
    EXPECT_TRUE (player.isPlaying());
    player.gain = 0.8f;

    struct Case
    {
        bool soloLeft, soloRight;
        std::function<float (int)> left, right;
    };

    const Case cases[] = {
        { false, false, songLeft, songRight },
        { true, false, songLeft, songLeft },
        { false, true, songRight, songRight },
        { true, true, [] (int i) { return (songLeft (i) + songRight (i)) / 2.0f; }, [] (int i) { return (songLeft (i) + songRight (i)) / 2.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.soloLeft) + juce::String ((int) c.soloRight));
        player.soloLeft = c.soloLeft;
        player.soloRight = c.soloRight;
        int delivered = 0;

        for (int attempt = 0; attempt < 2000 && delivered < 8 * blockSize; ++attempt)
        {
            const auto start = (int) positionSamples();
            const int frames = mixOneBlock();

            for (int i = 0; i < blockSize; ++i)
            {
                const float expectedLeft = i < frames ? organLevel + 0.8f * c.left (start + i) : organLevel;
                const float expectedRight = i < frames ? organLevel + 0.8f * c.right (start + i) : organLevel;
                ASSERT_NEAR (block.getSample (0, i), expectedLeft, 1.0e-6f) << "sample " << start + i;
                ASSERT_NEAR (block.getSample (1, i), expectedRight, 1.0e-6f) << "sample " << start + i;
            }

            delivered += frames;
            if (frames < blockSize)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        EXPECT_GE (delivered, 8 * blockSize);
    }

    // Paused: the organ passes untouched and the position stands still.
    player.setTransport (TylJuceAudioPlayer::pauseAtPosition);
    const auto paused = positionSamples();
    EXPECT_EQ (mixOneBlock(), 0);
    EXPECT_EQ (block.getSample (0, 100), organLevel);
    EXPECT_EQ (positionSamples(), paused);
}

TEST_F (PlayerTest, ResamplesToTheHostRate)
{
    // A 441 Hz mono sine stored at 22050 Hz still plays at 441 Hz at 44.1 kHz.
    const auto file = scratch.getFolder().getChildFile ("low.wav");
    audioFixture::writeSong (file, 22050.0, 1, 22050, [] (int, int i)
                             { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 22050.0); });
    ASSERT_TRUE (player.loadSong (juce::URL (file)));
    EXPECT_NEAR (player.getLengthSeconds(), 1.0, 1.0e-3);

    std::vector<float> left, right;
    for (int attempt = 0; attempt < 4000 && left.size() < 22050; ++attempt)
    {
        block.clear();
        const int frames = [&] { const auto before = positionSamples(); player.mixInto (block); return (int) (positionSamples() - before); }();
        for (int i = 0; i < frames; ++i)
        {
            left.push_back (block.getSample (0, i));
            right.push_back (block.getSample (1, i));
        }
        if (frames < blockSize)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ASSERT_GE (left.size(), 22050u);
    int crossings = 0;
    for (size_t i = 1000; i < 22050; ++i)
    {
        crossings += (left[i - 1] < 0.0f) != (left[i] < 0.0f);
        ASSERT_EQ (left[i], right[i]);
    }

    const double seconds = (22050.0 - 1000.0) / rate;
    EXPECT_NEAR (crossings / 2.0 / seconds, 441.0, 4.0);
}

TEST_F (PlayerTest, SongsOfEveryFormatAreRecognisedByContent)
{
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case
    {
        const char* name;
        juce::AudioFormat* format;
        int bits;
    };

    for (const auto& c : { Case { "wav", nullptr, 16 }, Case { "aiff", &aiff, 16 }, Case { "flac", &flac, 16 }, Case { "ogg", &ogg, 0 } })
    {
        SCOPED_TRACE (c.name);
        // Named .dat: the formats are tried on the content, not the name.
        const auto file = scratch.getFolder().getChildFile (juce::String (c.name) + ".dat");
        ASSERT_TRUE (audioFixture::writeSong (file, rate, 2, 4410, [] (int, int i) { return songLeft (i); }, c.format, c.bits));
        EXPECT_TRUE (player.loadSong (juce::URL (file)));
        EXPECT_NEAR (player.getLengthSeconds(), 0.1, 0.01);
    }
}

TEST_F (PlayerTest, LoadingAndTransportRules)
{
    MessageCounter messages;
    player.addActionListener (&messages);
    player.autoPlay = false;

    const auto first = writeTestSong ("first.wav");
    ASSERT_TRUE (player.loadSong (first));
    EXPECT_FALSE (player.isPlaying());
    EXPECT_FALSE (player.loadSong (first)) << "the current song is not loaded again";

    // Not a song, not a local file, not there: nothing changes.
    const auto text = scratch.getFolder().getChildFile ("notes.txt");
    text.replaceWithText (juce::String::repeatedString ("not a song at all ", 2000));
    EXPECT_FALSE (player.loadSong (juce::URL (text)));
    EXPECT_FALSE (player.loadSong (juce::URL ("https://example.com/song.wav")));
    EXPECT_FALSE (player.loadSong (song ("missing.wav")));
    EXPECT_EQ (player.currentSong, first);

    // Stop while paused keeps the position; stop while playing rewinds.
    player.setPlayPosition (0.5);
    player.setTransport (TylJuceAudioPlayer::stopAndRewind);
    EXPECT_NEAR (player.getPositionSeconds(), 0.5, 1.0e-4);
    player.setTransport (TylJuceAudioPlayer::play);
    EXPECT_TRUE (player.isPlaying());
    player.setTransport (TylJuceAudioPlayer::stopAndRewind);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getPositionSeconds(), 0.0);

    // Song choices outside the playlist do nothing.
    player.setPlaylist ({ first, writeTestSong ("second.wav") });
    EXPECT_EQ (player.currentIndex, 0);
    player.selectSong (-1);
    player.selectSong (2);
    player.previousSong();
    EXPECT_EQ (player.currentIndex, 0);
    player.nextSong();
    EXPECT_EQ (player.currentIndex, 1);
    EXPECT_EQ (player.currentSong, song ("second.wav"));
    player.nextSong();
    EXPECT_EQ (player.currentIndex, 1);

    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return messages.updates == 2; }));
    player.removeActionListener (&messages);
}

TEST_F (PlayerTest, AtTheEndOfASongTheNextOnePlays)
{
    MessageCounter messages;
    player.addActionListener (&messages);
    player.setPlaylist ({ writeLevelSong ("one.wav", 0.1f, 2000), writeLevelSong ("two.wav", 0.2f, 2000),
                          writeLevelSong ("three.wav", 0.4f, 2000) });
    player.selectSong (1);
    player.gain = 1.0f;
    EXPECT_TRUE (player.isPlaying());

    float lastHeard = 0.0f;
    bool heardThird = false;

    for (int attempt = 0; attempt < 4000; ++attempt)
    {
        block.clear();
        player.mixInto (block);
        if (block.getSample (0, 0) != 0.0f)
            lastHeard = block.getSample (0, 0);
        heardThird = heardThird || lastHeard == 0.4f;
        uiTest::dispatchFor (1);

        if (heardThird && player.currentIndex == 2 && ! player.isPlaying() && player.getPositionSeconds() == 0.0)
            break;
    }

    EXPECT_TRUE (heardThird);
    EXPECT_EQ (player.currentIndex, 2);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getPositionSeconds(), 0.0);
    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return messages.updates >= 4; }));   // two loads, two ends
    player.removeActionListener (&messages);
}

TEST_F (PlayerTest, PlaylistRoundTrips)
{
    const auto file = scratch.getFolder().getChildFile ("lastPlaylist.xml");
    EXPECT_FALSE (player.savePlaylist (file)) << "an empty playlist is not saved";
    EXPECT_FALSE (file.exists());

    player.setPlaylist ({ writeTestSong ("a.wav"), writeTestSong ("b b.wav"), writeTestSong ("c.wav") });
    player.selectSong (1);
    player.setPlayPosition (0.25);
    player.setTransport (TylJuceAudioPlayer::play);
    ASSERT_TRUE (player.savePlaylist (file));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PLAYLIST LastIdx=\"1\" LastTime=\"0.25\" LastState=\"1\">\r\n"));
    EXPECT_TRUE (text.contains ("<Item Path=\"file://"));
    EXPECT_TRUE (text.endsWith ("</PLAYLIST>\r\n"));

    TylJuceAudioPlayer restored;
    restored.prepare (rate, blockSize);
    ASSERT_TRUE (restored.loadPlaylist (file));
    EXPECT_EQ (restored.playlist, player.playlist);
    EXPECT_EQ (restored.currentIndex, 1);
    EXPECT_EQ (restored.currentSong, player.playlist[1]);
    EXPECT_NEAR (restored.getPositionSeconds(), 0.25, 1.0e-4);
    EXPECT_TRUE (restored.isPlaying());

    // Without auto-play the saved play state only pauses.
    TylJuceAudioPlayer quiet;
    quiet.autoPlay = false;
    ASSERT_TRUE (quiet.loadPlaylist (file));
    EXPECT_FALSE (quiet.isPlaying());
}

TEST_F (PlayerTest, PlaylistWithAnIndexPastItsEndStaysOnTheFirstSong)
{
    const auto first = writeTestSong ("a.wav");
    const auto file = scratch.getFolder().getChildFile ("lastPlaylist.xml");
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PLAYLIST LastIdx=\"5\" LastTime=\"0.5\" LastState=\"0\">\r\n"
                          "  <Item Path=\"" + first.toString (false) + "\"/>\r\n  <Other/>\r\n  <Item Path=\"" + song ("b.wav").toString (false) + "\"/>\r\n"
                          "</PLAYLIST>\r\n");

    ASSERT_TRUE (player.loadPlaylist (file));
    EXPECT_EQ (player.playlist.size(), 2);
    EXPECT_EQ (player.currentIndex, 0);
    EXPECT_EQ (player.currentSong, first);
    EXPECT_NEAR (player.getPositionSeconds(), 0.5, 1.0e-4);
    EXPECT_FALSE (player.isPlaying());

    // Not a playlist, or no file: nothing happens.
    TylJuceAudioPlayer other;
    file.replaceWithText ("<PROGRAMS/>");
    EXPECT_FALSE (other.loadPlaylist (file));
    EXPECT_FALSE (other.loadPlaylist (scratch.getFolder().getChildFile ("none.xml")));
    EXPECT_TRUE (other.playlist.isEmpty());
}

TEST_F (PlayerTest, MixIntoAllocatesNothing)
{
    ASSERT_TRUE (player.loadSong (writeTestSong ("song.wav")));
    player.soloLeft = true;
    player.soloRight = true;
    playerView.setSize (400, 300);

    int delivered = 0;
    {
        ScopedAllocationCount count;
        for (int attempt = 0; attempt < 2000 && delivered < 20 * blockSize; ++attempt)
        {
            player.mixInto (block);
            delivered += blockSize;
        }
        EXPECT_EQ (count.allocations(), 0);
    }
}

TEST_F (PlayerTest, SnapshotOfThePlayer)
{
    playerView.setSize (600, 520);
    player.gain = 1.0f;
    ASSERT_TRUE (player.loadSong (writeTestSong ("song.wav", 44100 * 3)));
    ASSERT_TRUE (uiTest::dispatchUntil ([&] { return ! player.loudnessMap->isAnalysing(); }));

    // Let the trace wrap and the needles rise, drawing a frame now and then.
    for (int attempt = 0; attempt < 400 && player.getPositionSeconds() < 1.2; ++attempt)
    {
        mixOneBlock();
        if (attempt % 8 == 0)
            playerView.createComponentSnapshot (playerView.getLocalBounds());
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    EXPECT_GT (player.level.load(), 0.1f);
    const auto file = uiTest::writeSnapshot (playerView, "TylJuceAudioPlayer");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_GT (uiTest::countColours (playerView.createComponentSnapshot (playerView.getLocalBounds())), 4);
}
