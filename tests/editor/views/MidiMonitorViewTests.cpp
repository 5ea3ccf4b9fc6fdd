#include "support/AllocationCounter.h"

#include "editor/views/MidiMonitorView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace
{
    MidiMonitorEntry entry (std::initializer_list<int> bytes, std::int64_t elapsedMs)
    {
        std::vector<std::uint8_t> data;
        for (int b : bytes)
            data.push_back (static_cast<std::uint8_t> (b));
        return MidiMonitorEntry::make (data.data(), (int) data.size(), 0, elapsedMs);
    }


    // The feed with the view that shows it, reached as one monitor.
    struct FeedHolder
    {
        MidiMonitor feed;
    };

    struct Monitor : FeedHolder, MidiMonitorView
    {
        Monitor() : MidiMonitorView (FeedHolder::feed) {}

        bool addMessage (const std::uint8_t* data, int numBytes, int samplePosition) noexcept { return FeedHolder::feed.addMessage (data, numBytes, samplePosition); }
        bool addMessage (const juce::MidiMessageMetadata& event) noexcept { return FeedHolder::feed.addMessage (event); }
        bool isRecording() const noexcept { return FeedHolder::feed.isRecording(); }
    };

    juce::StringArray lines (const Monitor& monitor)
    {
        juce::StringArray result;
        result.addTokens (monitor.getLogText(), "\n", {});
        result.removeEmptyStrings();
        return result;
    }

    // The monitor records only while visible inside a parent.
    struct ShownMonitor
    {
        ShownMonitor()
        {
            parent.setSize (800, 600);
            parent.addAndMakeVisible (monitor);
            monitor.setBounds (parent.getLocalBounds());
        }

        juce::Component parent;
        Monitor monitor;
    };

    bool addNoteOn (Monitor& monitor, int channel, int note)
    {
        const std::uint8_t bytes[] = { static_cast<std::uint8_t> (0x90 | (channel - 1)), static_cast<std::uint8_t> (note), 100 };
        return monitor.addMessage (bytes, 3, 0);
    }
}

TEST (MidiMonitor, LineFormatsAndColours)
{
    const struct { MidiMonitorEntry entry; const char* text; juce::uint32 colour; } cases[] = {
        { entry ({ 0x90, 60, 100 }, 1234), "00001234 Note On         CH:  1    NOTE:  60 ( C5)  VELOCITY: 100\n", 0xFF06FF06 },
        { entry ({ 0x9F, 61, 1 }, 0), "00000000 Note On         CH: 16    NOTE:  61 (C#5)  VELOCITY:   1\n", 0xFF06FF06 },
        { entry ({ 0x90, 60, 0 }, 5), "00000005 Note Off        CH:  1    NOTE:  60 ( C5)  VELOCITY:   0\n", 0xFF009696 },
        { entry ({ 0x83, 0, 90 }, 99999999), "99999999 Note Off        CH:  4    NOTE:   0 ( C0)  VELOCITY:  90\n", 0xFF009696 },
        { entry ({ 0xB1, 64, 127 }, 42), "00000042 Controller      CH:  2  CC NUM:  64  VALUE: 127\n", 0xFF0AA5FF },
        { entry ({ 0xC2, 5 }, 42), "00000042 Prog Change     CH:  3  PC NUM:   5\n", 0xFFB441C8 },
        { entry ({ 0xD0, 64 }, 42), "00000042 Channel Aft     CH:  1   VALUE:  64\n", 0xFF32D2D2 },
        { entry ({ 0xE0, 0, 64 }, 7), "00000007 Pitch Bender    CH:  1   VALUE:     0\n", 0xFFFF0532 },
        { entry ({ 0xE0, 127, 127 }, 7), "00000007 Pitch Bender    CH:  1   VALUE:  8191\n", 0xFFFF0532 },
        { entry ({ 0xE0, 0, 0 }, 7), "00000007 Pitch Bender    CH:  1   VALUE: -8192\n", 0xFFFF0532 },
        { entry ({ 0xA5, 127, 33 }, 7), "00000007 Poly Aft        CH:  6    NOTE: 127 ( G10)  VALUE:  33\n", 0xFF32D2D2 },
        { entry ({ 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }, 3), "00000003 System Exclusive: F0 7E 7F 9 1 F7\n", 0xFFFFFF00 },
        { entry ({ 0xF0, 0xF7 }, 3), "00000003 System Exclusive: F0 F7\n", 0xFFFFFF00 },
        // A count past eight digits (the event that restarts the clock) keeps all its digits.
        { entry ({ 0xB0, 1, 2 }, 123456789), "123456789 Controller      CH:  1  CC NUM:   1  VALUE:   2\n", 0xFF0AA5FF },
        // Clock, active sensing, song position and a stray data byte make no line.
        { entry ({ 0xF8 }, 1), "", 0 },
        { entry ({ 0xFE }, 1), "", 0 },
        { entry ({ 0xF2, 1, 2 }, 1), "", 0 },
        { entry ({ 0x40, 1 }, 1), "", 0 },
    };

    for (const auto& c : cases)
    {
        const auto line = MidiMonitor::formatLine (c.entry);
        EXPECT_EQ (line.text, c.text);
        if (line.text.isNotEmpty())
        {
            EXPECT_EQ (line.colour.getARGB(), c.colour) << c.text;
        }
    }

    EXPECT_EQ (MidiMonitor::noteName (60), " C5");
    EXPECT_EQ (MidiMonitor::noteName (61), "C#5");
    EXPECT_EQ (MidiMonitor::noteName (0), " C0");
    EXPECT_EQ (MidiMonitor::noteName (71), " B5");
}

TEST (MidiMonitor, ASysExLongerThanAnEntryShowsItsStartThenAnEllipsis)
{
    std::vector<std::uint8_t> sysEx (300, 0x11);
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;
    const auto line = MidiMonitor::formatLine (MidiMonitorEntry::make (sysEx.data(), (int) sysEx.size(), 0, 1)).text;

    EXPECT_TRUE (line.startsWith ("00000001 System Exclusive: F0 11 11 "));
    EXPECT_TRUE (line.endsWith (" 11 ... F7\n"));
    EXPECT_EQ (line.fromFirstOccurrenceOf ("F0 ", false, false).upToFirstOccurrenceOf ("...", false, false)
                   .length(), 3 * (MidiMonitorEntry::maxBytes - 1));
}

TEST (MidiMonitor, RecordsOnlyWhileVisibleInAParent)
{
    juce::Component parent;
    Monitor monitor;
    EXPECT_FALSE (addNoteOn (monitor, 1, 60)) << "no parent";

    parent.addChildComponent (monitor);
    EXPECT_FALSE (addNoteOn (monitor, 1, 61)) << "in a parent but hidden";

    monitor.setVisible (true);
    EXPECT_TRUE (monitor.isRecording());
    EXPECT_TRUE (addNoteOn (monitor, 1, 62));

    monitor.setVisible (false); // shows what was queued before hiding
    EXPECT_FALSE (addNoteOn (monitor, 1, 63));
    monitor.setVisible (true);
    EXPECT_TRUE (addNoteOn (monitor, 1, 64));
    monitor.drainQueue();

    const auto shown = lines (monitor);
    ASSERT_EQ (shown.size(), 2);
    EXPECT_TRUE (shown[0].contains ("NOTE:  62"));
    EXPECT_TRUE (shown[1].contains ("NOTE:  64"));

    parent.removeChildComponent (&monitor);
    EXPECT_FALSE (monitor.isRecording());
}

TEST (MidiMonitor, KeepsTheLast200LinesClearsAndReportsAFullQueue)
{
    ShownMonitor shown;
    auto& monitor = shown.monitor;

    for (int i = 0; i <= MidiMonitor::maxLines; ++i)
    {
        const std::uint8_t bytes[] = { 0xB0, static_cast<std::uint8_t> (i % 128), static_cast<std::uint8_t> (i / 128) };
        ASSERT_TRUE (monitor.addMessage (bytes, 3, i));
    }
    monitor.drainQueue();

    auto kept = lines (monitor);
    ASSERT_EQ (kept.size(), MidiMonitor::maxLines);
    EXPECT_EQ (monitor.getLineCount(), MidiMonitor::maxLines);
    EXPECT_TRUE (kept[0].endsWith ("CC NUM:   1  VALUE:   0")) << kept[0];
    EXPECT_TRUE (kept[MidiMonitor::maxLines - 1].endsWith ("CC NUM:  72  VALUE:   1")) << kept[MidiMonitor::maxLines - 1];

    monitor.clearLog();
    EXPECT_TRUE (monitor.getLogText().isEmpty());
    EXPECT_EQ (monitor.getLineCount(), 0);

    // More than the queue holds before a drain: the rest is counted, not queued.
    constexpr int extra = 3;
    for (int i = 0; i < (int) MidiMonitor::queueCapacity + extra; ++i)
        EXPECT_EQ (addNoteOn (monitor, 1, i % 128), i < (int) MidiMonitor::queueCapacity);
    monitor.drainQueue();

    kept = lines (monitor);
    ASSERT_EQ (kept.size(), MidiMonitor::maxLines);
    EXPECT_EQ (kept[MidiMonitor::maxLines - 1], "[3 messages not shown: the monitor queue was full]");
}

// Producers on several threads (the audio thread among them) while the
// message thread drains: every message makes exactly one line, each thread's
// in its order, and the audio thread's path allocates nothing.
TEST (MidiMonitor, ConcurrentProducersLoseNothing)
{
    ShownMonitor shown;
    auto& monitor = shown.monitor;

    // Everything fits in the log, so every line can be checked at the end.
    constexpr int producerThreads = 4;
    constexpr int notesPerThread = MidiMonitor::maxLines / (producerThreads + 1);
    static_assert ((producerThreads + 1) * notesPerThread <= MidiMonitor::maxLines);

    std::atomic<int> running { producerThreads + 1 };
    std::atomic<int> refused { 0 };
    std::int64_t audioAllocations = -1;
    std::vector<std::thread> threads;

    for (int t = 0; t < producerThreads; ++t)
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < notesPerThread; ++i)
                if (! addNoteOn (monitor, t + 2, i))
                    ++refused;
            --running;
        });

    threads.emplace_back ([&]
    {
        const juce::MidiMessage longSysEx = juce::MidiMessage::createSysExMessage (std::vector<std::uint8_t> (40, 0x22).data(), 40);
        juce::MidiBuffer block;
        for (int i = 0; i < notesPerThread; ++i)
            block.addEvent (i == 0 ? longSysEx : juce::MidiMessage::noteOn (1, i, (std::uint8_t) 100), i);

        ScopedAllocationCount count;
        for (const auto event : block)
            if (! monitor.addMessage (event))
                ++refused;
        audioAllocations = count.allocations();
        --running;
    });

    while (running > 0)
        monitor.drainQueue();

    for (auto& thread : threads)
        thread.join();
    monitor.drainQueue();

    EXPECT_EQ (refused, 0);
    EXPECT_EQ (audioAllocations, 0);

    const auto shownLines = lines (monitor);
    ASSERT_EQ (shownLines.size(), (producerThreads + 1) * notesPerThread);

    std::map<int, int> nextNote;
    for (const auto& line : shownLines)
    {
        if (line.contains ("System Exclusive"))
        {
            EXPECT_EQ (nextNote[1]++, 0);
            EXPECT_TRUE (line.endsWith ("F0 " + juce::String::repeatedString ("22 ", 40) + "F7")) << line;
            continue;
        }

        const int channel = line.fromFirstOccurrenceOf ("CH:", false, false).getIntValue();
        const int note = line.fromFirstOccurrenceOf ("NOTE:", false, false).getIntValue();
        EXPECT_EQ (note, nextNote[channel]++) << line;
    }

    for (int channel = 1; channel <= producerThreads + 1; ++channel)
        EXPECT_EQ (nextNote[channel], notesPerThread) << "channel " << channel;
}
