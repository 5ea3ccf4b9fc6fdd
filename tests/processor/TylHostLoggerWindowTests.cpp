#include "support/AllocationCounter.h"
#include "support/DesktopWindowSupport.h"
#include "support/ScratchConfigHome.h"

#include "processor/PluginProcessor.h"
#include "processor/TylHostLoggerWindow.h"
#include "editor/windows/TylHostLoggerWindowView.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace
{
    // The logger is a desktop window: these tests need a display (ctest runs
    // under Xvfb).
    bool haveDisplay()
    {
        return prepareDesktopForTestWindows();
    }

    juce::StringArray logLines (TylHostLoggerWindow& logger)
    {
        logger.showQueuedLines();
        juce::StringArray lines;
        lines.addTokens (logger.getText(), "\n", {});
        lines.removeEmptyStrings();
        return lines;
    }
}

TEST (TylHostLoggerWindow, LinesAsTheyAreShown)
{
    const struct { HostLogLine line; const char* text; } cases[] = {
        { HostLogLine::midiController (7, 100), "Received MIDI CC# 7 Value = 100" },
        { HostLogLine::midiController (0, 0), "Received MIDI CC# 0 Value = 0" },
        { HostLogLine::midiProgramChange (12), "Received MIDI PC# 12" },
        { HostLogLine::parameterValueChanged (3, 0.5f), "parameterValueChanged(3, 0.5)" },
        { HostLogLine::parameterValueChanged (146, 0.001f), "parameterValueChanged(146, 0.001)" },
        { HostLogLine::parameterValueChanged (0, 0.78f), "parameterValueChanged(0, 0.78)" },
        { HostLogLine::parameterValueChanged (1, 1.0f), "parameterValueChanged(1, 1)" },
        { HostLogLine::parameterValueChanged (2, 0.0f), "parameterValueChanged(2, 0)" },
        { HostLogLine::parameterValueChanged (4, 1.0f / 3.0f), "parameterValueChanged(4, 0.333333)" },
        { HostLogLine::parameterGestureChanged (9, true), "parameterGestureChanged(9, true)" },
        { HostLogLine::parameterGestureChanged (9, false), "parameterGestureChanged(9, false)" },
        { HostLogLine::fromText ("setCurrentProgram(3)"), "setCurrentProgram(3)" },
        { HostLogLine::fromText (juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f""e")), "Gr\xc3\xbc\xc3\x9f""e" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.line.toString(), juce::String::fromUTF8 (c.text));

    EXPECT_EQ (HostLogLine::formatNumber (44100.0), "44100");
    EXPECT_EQ (HostLogLine::formatNumber (192000.0), "192000");
    EXPECT_EQ (HostLogLine::formatNumber (22050.5), "22050.5");

    // Text past the record's room is cut at a character boundary.
    const auto longLine = HostLogLine::fromText (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 200));
    EXPECT_EQ (longLine.toString(), juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), (HostLogLine::textCapacity - 1) / 2));
}

TEST (TylHostLoggerWindow, ShowsTheHostCallsInCallOrder)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    ScratchConfigHome home;
    home.writeGlobals ({ { "log", "1" } });

    juce::MemoryBlock state;
    {
        PluginProjectAudioProcessor source;
        source.getStateInformation (state);
    }

    // As a deliverable makes it: the log's window opens with the instance.
    std::unique_ptr<PluginProjectAudioProcessor> made (dynamic_cast<PluginProjectAudioProcessor*> (createPluginFilter()));
    ASSERT_NE (made, nullptr);
    auto& processor = *made;
    auto* logger = processor.getHostLogger();
    ASSERT_NE (logger, nullptr);
    auto* window = dynamic_cast<TylHostLoggerWindowView*> (logger->getDisplay());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "MRV-II");
    EXPECT_TRUE (window->isVisible());

    processor.prepareToPlay (48000.0, 512);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    processor.setCurrentProgram (4);
    processor.addToHostLog (HostLogLine::midiController (64, 127));

    // Between them the parameters the state restore changed report
    // themselves (and prepareToPlay's rotary switch, set by its brake).
    juce::StringArray hostCalls;
    for (const auto& line : logLines (*logger))
        if (! line.startsWith ("parameterValueChanged("))
            hostCalls.add (line);

    EXPECT_EQ (hostCalls.joinIntoString ("\n"),
               "Constructor\n"
               "prepareToPlay(48000, 512)\n"
               "Processing is RealTime\n"
               "setStateInformation()\n"
               "setCurrentProgram(4)\n"
               "setCurrentProgram() - IGNORED: called too soon after setStateInformation()\n"
               "Received MIDI CC# 64 Value = 127");
    EXPECT_EQ (window->getText(), logger->getText());
}

// What the stored files said while the processor was built reaches its log,
// one line each.
TEST (TylHostLoggerWindow, ShowsWhatHappenedToDamagedFiles)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    ScratchConfigHome home;
    home.writeGlobals ({ { "log", "1" } });
    ASSERT_TRUE (home.getSettingsFolder().getChildFile ("MRV-II.midimap").replaceWithText ("<MIDIMAP><PARAM"));

    PluginProjectAudioProcessor processor;
    auto* logger = processor.getHostLogger();
    ASSERT_NE (logger, nullptr);

    const auto lines = logLines (*logger);
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "Constructor");
    EXPECT_TRUE (lines[1].startsWith ("MRV-II.midimap: not well-formed XML")) << lines[1];
    EXPECT_TRUE (lines[1].contains ("kept as MRV-II.midimap.unreadable")) << lines[1];
}

// Several host threads and the audio thread log at once while the message
// thread drains: every line arrives once, each thread's lines in its order,
// and the audio thread's path allocates nothing.
TEST (TylHostLoggerWindow, ConcurrentProducersLoseNothing)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    ScratchConfigHome home;
    home.writeGlobals ({ { "log", "1" } });
    PluginProjectAudioProcessor processor;
    auto* logger = processor.getHostLogger();
    ASSERT_NE (logger, nullptr);
    logger->showQueuedLines(); // "Constructor"

    // Below the queue's capacity, so that no line can be refused however
    // slowly the drain runs.
    constexpr int hostThreads = 6;
    constexpr int linesPerHostThread = 120;
    constexpr int audioLines = 200;
    static_assert (hostThreads * linesPerHostThread + audioLines < (int) TylHostLoggerWindow::queueCapacity);

    std::atomic<int> running { hostThreads + 1 };
    std::int64_t audioAllocations = -1;
    std::vector<std::thread> threads;

    for (int t = 0; t < hostThreads; ++t)
        threads.emplace_back ([&processor, &running, t]
        {
            for (int i = 0; i < linesPerHostThread; ++i)
                processor.addToHostLog ("host " + juce::String (t) + " line " + juce::String (i));
            --running;
        });

    threads.emplace_back ([&processor, &running, &audioAllocations]
    {
        ScopedAllocationCount count;
        for (int i = 0; i < audioLines; ++i)
        {
            if (i % 2 == 0)
                processor.addToHostLog (HostLogLine::midiController (i / 2, i % 128));
            else
                processor.addToHostLog (HostLogLine::parameterValueChanged (i, 0.25f));
        }
        audioAllocations = count.allocations();
        --running;
    });

    while (running > 0)
        logger->showQueuedLines();

    for (auto& thread : threads)
        thread.join();

    const auto lines = logLines (*logger);
    ASSERT_EQ (lines.size(), 1 + hostThreads * linesPerHostThread + audioLines);
    EXPECT_EQ (lines[0], "Constructor");

    std::map<int, int> nextHostLine;
    int nextAudioLine = 0;

    for (int n = 1; n < lines.size(); ++n)
    {
        const auto& line = lines[n];
        if (line.startsWith ("host "))
        {
            const int t = line.fromFirstOccurrenceOf ("host ", false, false).getIntValue();
            const int i = line.fromLastOccurrenceOf (" ", false, false).getIntValue();
            EXPECT_EQ (i, nextHostLine[t]++) << line;
        }
        else
        {
            const int i = nextAudioLine++;
            const auto expected = i % 2 == 0 ? HostLogLine::midiController (i / 2, i % 128)
                                             : HostLogLine::parameterValueChanged (i, 0.25f);
            EXPECT_EQ (line, expected.toString());
        }
    }

    for (int t = 0; t < hostThreads; ++t)
        EXPECT_EQ (nextHostLine[t], linesPerHostThread);
    EXPECT_EQ (nextAudioLine, audioLines);
    EXPECT_EQ (audioAllocations, 0);
}

TEST (TylHostLoggerWindow, AFullQueueRefusesAndTheDrainSaysHowManyWent)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    TylHostLoggerWindow logger ("MRV-II");
    constexpr int extra = 5;

    for (int i = 0; i < (int) TylHostLoggerWindow::queueCapacity + extra; ++i)
        EXPECT_EQ (logger.addLine (HostLogLine::midiProgramChange (i)), i < (int) TylHostLoggerWindow::queueCapacity);

    const auto lines = logLines (logger);
    ASSERT_EQ (lines.size(), (int) TylHostLoggerWindow::queueCapacity + 1);
    EXPECT_EQ (lines[(int) TylHostLoggerWindow::queueCapacity - 1], "Received MIDI PC# 1023");
    EXPECT_EQ (lines[lines.size() - 1], "[5 lines not shown: the log queue was full]");

    // Room again after the drain.
    EXPECT_TRUE (logger.addLine (HostLogLine::midiProgramChange (7)));
    EXPECT_EQ (logLines (logger).size(), (int) TylHostLoggerWindow::queueCapacity + 2);
}

// Logged far past what it keeps, in drains as the timer takes them: the log
// and its window hold the newest lines, in order, within a bounded size.
TEST (TylHostLoggerWindow, KeepsTheNewestLinesWithinABoundedSize)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    TylHostLoggerWindow logger ("MRV-II");
    TylHostLoggerWindowView::openFor (logger);
    auto* window = dynamic_cast<TylHostLoggerWindowView*> (logger.getDisplay());
    ASSERT_NE (window, nullptr);

    constexpr int kept = TylHostLoggerWindow::keptLines;
    constexpr int logged = 5 * kept + 7;
    constexpr int linesPerDrain = 300;

    // Each line as long as a record holds, in words as log lines have them.
    const auto filler = juce::String::repeatedString ("word ", HostLogLine::textCapacity / 5);

    for (int n = 0; n < logged;)
    {
        for (int i = 0; i < linesPerDrain && n < logged; ++i, ++n)
            ASSERT_TRUE (logger.addLine (HostLogLine::fromText (juce::String (n) + " " + filler)));

        logger.showQueuedLines();
    }

    juce::StringArray lines;
    lines.addTokens (logger.getText(), "\n", {});
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), kept);

    for (int i = 0; i < kept; ++i)
        ASSERT_EQ (lines[i].upToFirstOccurrenceOf (" ", false, false), juce::String (logged - kept + i)) << "line " << i;

    EXPECT_LE (logger.getText().getNumBytesAsUTF8(), (size_t) kept * (size_t) HostLogLine::textCapacity);
    EXPECT_EQ (window->getText(), logger.getText());

    // The window shows the newest lines at its foot.
    uiTest::writeSnapshot (*window, "host_log_tail");
}
