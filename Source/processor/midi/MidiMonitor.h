#pragma once

#include "engine/MultiProducerQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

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

// The feed of the MIDI monitor: the MIDI messages that reach the processor's
// MIDI handling, queued while a view (MidiMonitorView, the editor's live log
// of one coloured line per message) is visible inside a parent component.
//
// Thread hand-over: addMessage() runs on the audio thread (any number of
// threads may call it at once) and pushes a MidiMonitorEntry into a
// multi-producer queue; the view drains it on the message thread from a timer
// that runs while it records. The audio thread never waits, allocates, formats
// or posts a message; a full queue refuses the entry and the next drain says
// how many went. Whether the monitor records is published to the audio thread
// through `recording`, written on the message thread only (setRecording).
class MidiMonitor
{
public:
    static constexpr int maxLines = 200;
    static constexpr std::size_t queueCapacity = 512;

    MidiMonitor();
    ~MidiMonitor();

    // Audio thread: queues one event while the monitor records. Returns false
    // when it was not queued (not recording, or the queue full).
    bool addMessage (const std::uint8_t* data, int numBytes, int samplePosition) noexcept;
    bool addMessage (const juce::MidiMessageMetadata& event) noexcept;

    bool isRecording() const noexcept { return recording.load (std::memory_order_relaxed); }

    // Message thread: the view records while it is shown.
    void setRecording (bool shouldRecord) noexcept { recording.store (shouldRecord, std::memory_order_relaxed); }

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

    // Message thread: the lines of every queued message, in order, then the
    // line that says how many the full queue refused (if any), each also kept
    // in the history. False when there was nothing to show.
    template <typename LineReceiver>
    bool takeLines (LineReceiver&& receive)
    {
        MidiMonitorEntry entry;
        bool taken = false;

        while (entries.pop (entry))
        {
            const auto line = formatLine (entry);
            if (line.text.isNotEmpty())
            {
                keep (line);
                receive (line);
                taken = true;
            }
        }

        if (const auto dropped = droppedEntries.exchange (0, std::memory_order_relaxed); dropped > 0)
        {
            keep (droppedLine (dropped));
            receive (history.back());
            taken = true;
        }

        return taken;
    }

    // Message thread: the last maxLines lines taken, oldest first, so that a
    // view made by the next editor shows the log as the last one left it.
    const std::deque<Line>& getHistory() const noexcept { return history; }
    void clearHistory() { history.clear(); }

private:
    static Line droppedLine (std::uint32_t dropped);

    void keep (const Line& line)
    {
        history.push_back (line);
        if ((int) history.size() > maxLines)
            history.pop_front();
    }

    std::deque<Line> history;

    MultiProducerQueue<MidiMonitorEntry, queueCapacity> entries;
    std::atomic<std::uint32_t> droppedEntries { 0 };
    std::atomic<bool> recording { false };

    // Clock time in milliseconds when counting started; restarted by the
    // audio thread when the count would pass 99999999.
    std::atomic<std::int64_t> startTime { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitor)
};
