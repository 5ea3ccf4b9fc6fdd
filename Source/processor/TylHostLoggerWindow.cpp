#include "processor/TylHostLoggerWindow.h"

#include <locale>
#include <sstream>

namespace
{
    constexpr int significantDigits = 6;

    int countLineEnds (const juce::String& text)
    {
        int count = 0;

        for (auto character = text.getCharPointer(); ! character.isEmpty();)
            count += character.getAndAdvance() == '\n' ? 1 : 0;

        return count;
    }

    // The number of characters up to and including the text's count-th line end.
    int charactersOfFirstLines (const juce::String& text, int count)
    {
        int characters = 0;

        for (auto character = text.getCharPointer(); count > 0 && ! character.isEmpty(); ++characters)
            count -= character.getAndAdvance() == '\n' ? 1 : 0;

        return characters;
    }
}

HostLogLine HostLogLine::fromText (const juce::String& line) noexcept
{
    HostLogLine record;
    line.copyToUTF8 (record.text, static_cast<size_t> (textCapacity));
    return record;
}

HostLogLine HostLogLine::midiController (int controller, int controllerValue) noexcept
{
    HostLogLine record;
    record.kind = Kind::midiController;
    record.first = controller;
    record.second = controllerValue;
    return record;
}

HostLogLine HostLogLine::midiProgramChange (int programNumber) noexcept
{
    HostLogLine record;
    record.kind = Kind::midiProgramChange;
    record.first = programNumber;
    return record;
}

HostLogLine HostLogLine::parameterValueChanged (int parameterIndex, float newValue) noexcept
{
    HostLogLine record;
    record.kind = Kind::parameterValueChanged;
    record.first = parameterIndex;
    record.value = newValue;
    return record;
}

HostLogLine HostLogLine::parameterGestureChanged (int parameterIndex, bool gestureIsStarting) noexcept
{
    HostLogLine record;
    record.kind = Kind::parameterGestureChanged;
    record.first = parameterIndex;
    record.second = gestureIsStarting ? 1 : 0;
    return record;
}

juce::String HostLogLine::toString() const
{
    switch (kind)
    {
        case Kind::text:
            return juce::String::fromUTF8 (text);
        case Kind::midiController:
            return "Received MIDI CC# " + juce::String (first) + " Value = " + juce::String (second);
        case Kind::midiProgramChange:
            return "Received MIDI PC# " + juce::String (first);
        case Kind::parameterValueChanged:
            return "parameterValueChanged(" + juce::String (first) + ", " + formatNumber (value) + ")";
        case Kind::parameterGestureChanged:
            return "parameterGestureChanged(" + juce::String (first) + ", " + (second != 0 ? "true" : "false") + ")";
    }

    return {};
}

juce::String HostLogLine::formatNumber (double number)
{
    // The stream's default float form is printf's %g; the classic locale keeps
    // the decimal point a point even when a host changed the process locale.
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream.precision (significantDigits);
    stream << number;
    return juce::String (stream.str());
}

TylHostLoggerWindow::TylHostLoggerWindow (const juce::String& titleToShow)
    : title (titleToShow)
{
    startTimer (timerIntervalMs);
}

TylHostLoggerWindow::~TylHostLoggerWindow()
{
    stopTimer();
    display.reset();
}

bool TylHostLoggerWindow::addLine (const HostLogLine& line) noexcept
{
    if (lines.push (line))
        return true;

    droppedLines.fetch_add (1, std::memory_order_relaxed);
    return false;
}

void TylHostLoggerWindow::showQueuedLines()
{
    juce::String joined;
    HostLogLine line;

    while (lines.pop (line))
        joined << line.toString() << "\n";

    if (const auto dropped = droppedLines.exchange (0, std::memory_order_relaxed); dropped > 0)
        joined << "[" << juce::String (dropped) << " lines not shown: the log queue was full]\n";

    if (joined.isEmpty())
        return;

    text << joined;
    textLines += countLineEnds (joined);

    if (textLines > keptLines)
    {
        text = text.substring (charactersOfFirstLines (text, textLines - keptLines));
        textLines = keptLines;
    }

    if (display != nullptr)
        display->textChanged (text);
}

void TylHostLoggerWindow::setDisplay (std::unique_ptr<Display> newDisplay)
{
    display = std::move (newDisplay);
}

void TylHostLoggerWindow::timerCallback()
{
    showQueuedLines();
}
