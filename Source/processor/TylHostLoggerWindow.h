#pragma once

#include "engine/MultiProducerQueue.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>

// One line for the host logger as a fixed-size record, so that the audio
// thread can log without allocating or formatting: numbers stay numbers until
// the message thread turns the record into text.
struct HostLogLine
{
    enum class Kind : std::uint8_t
    {
        text,
        midiController,
        midiProgramChange,
        parameterValueChanged,
        parameterGestureChanged
    };

    // UTF-8 bytes of a text line, the terminating zero included; longer text
    // is cut at a character boundary.
    static constexpr int textCapacity = 176;

    Kind kind = Kind::text;
    int first = 0;       // controller, program number or parameter index
    int second = 0;      // controller value, or 1 when a gesture starts
    float value = 0.0f;  // parameter value
    char text[textCapacity] {};

    // Host and message threads (the caller's String has already allocated).
    static HostLogLine fromText (const juce::String& line) noexcept;

    // Any thread, the audio thread included.
    static HostLogLine midiController (int controller, int controllerValue) noexcept;
    static HostLogLine midiProgramChange (int programNumber) noexcept;
    static HostLogLine parameterValueChanged (int parameterIndex, float newValue) noexcept;
    static HostLogLine parameterGestureChanged (int parameterIndex, bool gestureIsStarting) noexcept;

    // Message thread: the line as the logger shows it.
    juce::String toString() const;

    // Non-integer numbers in log lines and settings values: general notation,
    // at most six significant digits, no trailing zeros (44100, 0.5, 0.001),
    // whatever the process locale.
    static juce::String formatNumber (double number);
};

// The host log: the host calls and incoming controllers a diagnosis needs,
// kept when the global key "log" is "1" at construction. The processor owns
// it; the window that lists the lines (TylHostLoggerWindowView) is its
// Display, made on the message thread by the code that creates the
// processor for a deliverable and owned here, so it lives and dies with the
// instance.
//
// Thread hand-over: addLine() is called from the audio thread (MIDI,
// automation), the message thread and host threads, all at once; the lines go
// into a multi-producer queue of HostLogLine records that a 100 ms timer
// drains on the message thread into the log's text and its display. No
// producer waits or allocates; a full queue refuses the line and counts it,
// and the next drain says how many went.
//
// The log keeps only its newest keptLines lines: a host that automates for
// hours would otherwise grow the text, and the window that lays it all out
// again at every drain, without end.
class TylHostLoggerWindow : private juce::Timer
{
public:
    static constexpr std::size_t queueCapacity = 1024;
    static constexpr int keptLines = 2000;

    // What shows the log: told after every drain that added lines.
    struct Display
    {
        virtual ~Display() = default;

        // Message thread: the log's text as it is now (see getText).
        virtual void textChanged (const juce::String& text) = 0;
    };

    explicit TylHostLoggerWindow (const juce::String& title);
    ~TylHostLoggerWindow() override;

    // Any thread. False when the queue was full.
    bool addLine (const HostLogLine& line) noexcept;

    // Message thread: appends every queued line to the text, each followed by
    // "\n", cuts the oldest lines beyond keptLines, and tells the display.
    // The timer calls this every 100 ms.
    void showQueuedLines();

    // Message thread: the newest keptLines lines drained so far.
    juce::String getText() const { return text; }

    // The display's title (the product's name).
    const juce::String& getTitle() const noexcept { return title; }

    // Message thread: the display, owned from now on (null removes it).
    void setDisplay (std::unique_ptr<Display> newDisplay);
    Display* getDisplay() const noexcept { return display.get(); }

private:
    void timerCallback() override;

    static constexpr int timerIntervalMs = 100;

    const juce::String title;
    juce::String text;
    int textLines = 0;
    std::unique_ptr<Display> display;
    MultiProducerQueue<HostLogLine, queueCapacity> lines;
    std::atomic<std::uint32_t> droppedLines { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylHostLoggerWindow)
};
