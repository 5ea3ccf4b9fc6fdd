#include "AudioFileFixtures.h"

#include "editor/views/TylLoudnessMapVewerView.h"
#include "processor/playback/TylLoudnessMapVewer.h"

#include "support/ScratchFolder.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
    struct LoudnessMapTest : public ::testing::Test
    {
        ScratchFolder scratch;
        TylLoudnessMapVewer map { 8, juce::Colour (0xffffc0cb), juce::Colour (0xffffa500) };
        TylLoudnessMapVewerView view { map };   // the strip that shows it

        LoudnessMapTest() { view.setSize (600, 100); }

        juce::File song (const juce::String& name) const { return scratch.getFolder().getChildFile (name); }

        bool analyseAndWait (const juce::File& file)
        {
            map.analyse (file);
            return uiTest::dispatchUntil ([this] { return ! map.isAnalysing(); }, 10000);
        }

        // Column k of 75 holds the left peak (k + 1) / 75 and the right peak
        // 1 - k / 75; every other sample is a smaller negative one.
        static float columnLeft (int k) { return (float) (k + 1) / 75.0f; }
        static float columnRight (int k) { return 1.0f - (float) k / 75.0f; }

        juce::File envelopeSong (int samplesPerColumn)
        {
            const auto file = song ("envelope.wav");
            audioFixture::writeSong (file, 8000.0, 2, 75 * samplesPerColumn, [samplesPerColumn] (int channel, int i)
            {
                const int k = i / samplesPerColumn;
                const float peak = channel == 0 ? columnLeft (k) : columnRight (k);
                return i % 2 == 0 ? peak : -0.5f * peak;
            });
            return file;
        }
    };
}

TEST_F (LoudnessMapTest, ColumnsHoldThePositivePeakOfEachStretch)
{
    EXPECT_EQ (map.getColumnCount(), 75);
    ASSERT_TRUE (analyseAndWait (envelopeSong (1000)));
    EXPECT_DOUBLE_EQ (map.getLengthSeconds(), 75000.0 / 8000.0);

    const auto levels = map.getLevels();
    ASSERT_EQ (levels.size(), 75u);
    for (int k = 0; k < 75; ++k)
    {
        EXPECT_FLOAT_EQ (levels[(size_t) k].first, columnLeft (k)) << k;
        EXPECT_FLOAT_EQ (levels[(size_t) k].second, columnRight (k)) << k;
    }
}

TEST_F (LoudnessMapTest, SongsShorterThanTheColumnCountFinish)
{
    for (const int length : { 0, 1, 10, 74 })
    {
        SCOPED_TRACE (length);
        const auto file = song ("short" + juce::String (length) + ".wav");
        audioFixture::writeSong (file, 44100.0, 1, length, [] (int, int i) { return 0.01f * (float) (i + 1); });
        ASSERT_TRUE (analyseAndWait (file));
        const auto levels = map.getLevels();
        ASSERT_EQ ((int) levels.size(), length);

        // A mono song shows the same peak upward and downward.
        for (int i = 0; i < length; ++i)
        {
            EXPECT_FLOAT_EQ (levels[(size_t) i].first, 0.01f * (float) (i + 1));
            EXPECT_EQ (levels[(size_t) i].first, levels[(size_t) i].second);
        }
    }

    // Narrower than one column: one column still.
    view.setSize (5, 100);
    EXPECT_EQ (map.getColumnCount(), 1);
    ASSERT_TRUE (analyseAndWait (envelopeSong (10)));
    EXPECT_EQ (map.getLevels().size(), 1u);
}

TEST_F (LoudnessMapTest, ASongAnalysedBeforeIsShownAtOnce)
{
    const auto first = envelopeSong (100);
    ASSERT_TRUE (analyseAndWait (first));
    const auto firstLevels = map.getLevels();

    const auto second = song ("second.wav");
    audioFixture::writeConstantSong (second, 8000.0, 8000, 0.3f, 0.6f);
    ASSERT_TRUE (analyseAndWait (second));
    EXPECT_FLOAT_EQ (map.getLevels().front().second, 0.6f);

    map.analyse (first);
    EXPECT_FALSE (map.isAnalysing());
    EXPECT_EQ (map.getLevels(), firstLevels);
    EXPECT_DOUBLE_EQ (map.getLengthSeconds(), 7500.0 / 8000.0);

    // A file no format reads leaves the map as it was.
    const auto text = song ("notes.txt");
    text.replaceWithText ("no audio here");
    map.analyse (text);
    EXPECT_FALSE (map.isAnalysing());
    EXPECT_EQ (map.getLevels(), firstLevels);
}

TEST_F (LoudnessMapTest, AClickAsksForItsTime)
{
    const auto file = song ("three-minutes.wav");
    audioFixture::writeSong (file, 1000.0, 1, 180000, [] (int, int i) { return (float) (i % 100) / 200.0f; });

    std::vector<double> requests;
    map.onSeek = [&requests] (double seconds) { requests.push_back (seconds); };

    // Before any song there is nothing to seek in.
    view.mouseUp (uiTest::mouseEventFor (view));
    EXPECT_TRUE (requests.empty());

    // x = 300 of 600 asks for 90 seconds.
    ASSERT_TRUE (analyseAndWait (file));
    view.mouseUp (uiTest::mouseEventFor (view));
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_DOUBLE_EQ (requests[0], 90.0);
    EXPECT_TRUE (map.seekPending.load());

    view.playPositionSeconds = 60.0;
    const auto snapshot = uiTest::writeSnapshot (view, "TylLoudnessMapVewer");
    EXPECT_TRUE (snapshot.existsAsFile());
}
