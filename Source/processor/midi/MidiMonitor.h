#pragma once

#include "engine/MultiProducerQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

// One MIDI message queued for the monitor, with the milliseconds since the
// monitor started counting. The bytes live in the record itself so that the
// audio thread can queue it without allocating; a SysEx message longer than
// maxBytes keeps its first maxBytes bytes and its full length.
struct MidiMonitorEntry
{
    static constexpr int maxBytes = 128;

    std::int64_t elapsedMs = 0;
    int samplePosition = 0;  // the event's position in its block
    int size = 0;            // the message's full length in bytes
    std::uint8_t bytes[maxBytes] {};

    static MidiMonitorEntry make (const std::uint8_t* data, int numBytes, int samplePosition, std::int64_t elapsedMs) noexcept;

    int storedSize() const noexcept { return size < maxBytes ? size : maxBytes; }
};

// The live log of the MIDI messages that reach the processor's MIDI handling:
// one coloured line per message, at most 200 lines, with copy and clear
// buttons. Messages are recorded only while the monitor is visible and placed
// in a parent component.
//
// Thread hand-over: addMessage() runs on the audio thread (any number of
// threads may call it at once) and pushes a MidiMonitorEntry into a
// multi-producer queue; the message thread drains it from a timer that runs
// while the monitor records. The audio thread never waits, allocates, formats
// or posts a message; a full queue refuses the entry and the next drain says
// how many went. Whether the monitor records is published to the audio thread
// through `recording`, written on the message thread only.
class MidiMonitor : public juce::Component,
                    private juce::Timer
{
public:
    static constexpr int maxLines = 200;
    static constexpr std::size_t queueCapacity = 512;

    MidiMonitor();
    ~MidiMonitor() override;

    // Audio thread: queues one event while the monitor records. Returns false
    // when it was not queued (not recording, or the queue full).
    bool addMessage (const std::uint8_t* data, int numBytes, int samplePosition) noexcept;
    bool addMessage (const juce::MidiMessageMetadata& event) noexcept;

    bool isRecording() const noexcept { return recording.load (std::memory_order_relaxed); }

    // One line of the log: its text (ending in "\n") and colour; empty text
    // for messages that make no line.
    struct Line
    {
        juce::String text;
        juce::Colour colour;
    };

    static Line formatLine (const MidiMonitorEntry& entry);

    // "C#5" style name of a note number: the two-character pitch name and the
    // octave k / 12.
    static juce::String noteName (int noteNumber);

    // Message thread.
    void drainQueue();
    void copyLogToClipboard();
    void clearLog();
    juce::String getLogText() const { return logView->getText(); }
    int getLineCount() const noexcept { return lineCount; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void timerCallback() override;

    void updateRecording();
    void appendLine (const Line& line);
    void scrollToCaret();

    static constexpr int drainIntervalMs = 40;

    MultiProducerQueue<MidiMonitorEntry, queueCapacity> entries;
    std::atomic<std::uint32_t> droppedEntries { 0 };
    std::atomic<bool> recording { false };

    std::unique_ptr<juce::TextEditor> logView;
    int lineCount = 0;
    std::deque<int> lineLengths;  // characters of each line in logView, oldest first

    // Clock time in milliseconds when counting started; restarted by the
    // audio thread when the count would pass 99999999.
    std::atomic<std::int64_t> startTime { 0 };

    std::unique_ptr<juce::Component> overlay;
    juce::Viewport viewport;
    std::unique_ptr<juce::ImageButton> copyButton;
    std::unique_ptr<juce::ImageButton> clearButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitor)
};
