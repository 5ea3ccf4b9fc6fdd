#include "processor/midi/MidiMonitor.h"

#include "parameters/NamedResources.h"
#include "ui/SharedResourceImages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    constexpr std::int64_t largestElapsedMs = 99999999; // eight digits in the line

    constexpr float initialFontHeight = 26.0f;
    constexpr float smallestFontHeight = 0.1f;
    constexpr float largestFontHeight = 10000.0f;
    constexpr float fontHeightPerWidth = 2.0f / 80.0f;

    constexpr int buttonSize = 32;
    constexpr int buttonMargin = 2;
    constexpr int buttonSpacing = 40;

    constexpr float iconOpacityNormal = 0.5f;
    constexpr float iconOpacityOver = 0.75f;
    constexpr float iconOpacityDown = 1.0f;
    constexpr int fallbackIconSize = 64;

    const juce::Colour backgroundColour { 0xFF000000 };
    const juce::Colour noteOnColour { 0xFF06FF06 };
    const juce::Colour noteOffColour { 0xFF009696 };
    const juce::Colour controllerColour { 0xFF0AA5FF };
    const juce::Colour programChangeColour { 0xFFB441C8 };
    const juce::Colour pressureColour { 0xFF32D2D2 };
    const juce::Colour pitchBendColour { 0xFFFF0532 };
    const juce::Colour sysExColour { 0xFFFFFF00 };
    const juce::Colour notesLostColour { 0xFF808080 };

    juce::Font monitorFont (float height)
    {
        return juce::Font ("Courier New", height, juce::Font::bold);
    }

    // printf-style formatting of one line; the formats are short and fixed.
    template <typename... Values>
    juce::String formatted (const char* format, Values... values)
    {
        char buffer[160];
        std::snprintf (buffer, sizeof (buffer), format, values...);
        return juce::String (buffer);
    }

    // The embedded icon, or a plain white drawing of the same idea while the
    // icon is not among the resources. Not through the framework's image
    // cache: its expiry timer would still run when a plug-in wrapper shuts
    // the framework down on the host's thread, outside the message thread.
    juce::Image loadIcon (const char* resourceName, bool drawCopySymbol)
    {
        int size = 0;
        if (const char* data = getNamedResource (resourceName, size); data != nullptr && size > 0)
            if (auto image = SharedResourceImages::get (data, size); image.isValid())
                return image;

        juce::Image image (juce::Image::ARGB, fallbackIconSize, fallbackIconSize, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        const float unit = fallbackIconSize / 16.0f;

        if (drawCopySymbol)
        {
            g.drawRoundedRectangle (2 * unit, 2 * unit, 8 * unit, 9 * unit, unit, unit);
            g.fillRoundedRectangle (6 * unit, 5 * unit, 8 * unit, 9 * unit, unit);
        }
        else
        {
            g.fillRect (3 * unit, 3 * unit, 10 * unit, unit);
            g.fillRect (6 * unit, 2 * unit, 4 * unit, unit);
            g.drawRoundedRectangle (4 * unit, 5 * unit, 8 * unit, 9 * unit, unit, unit);
            for (int bar = 0; bar < 3; ++bar)
                g.fillRect ((5.75f + 1.75f * static_cast<float> (bar)) * unit, 7 * unit, 0.75f * unit, 5 * unit);
        }

        return image;
    }

    std::unique_ptr<juce::ImageButton> makeIconButton (const char* resourceName, bool drawCopySymbol, const juce::String& title)
    {
        auto button = std::make_unique<juce::ImageButton>();
        const auto icon = loadIcon (resourceName, drawCopySymbol);
        button->setImages (false, true, true,
                           icon, iconOpacityNormal, juce::Colours::transparentBlack,
                           icon, iconOpacityOver, juce::Colours::transparentBlack,
                           icon, iconOpacityDown, juce::Colours::transparentBlack);
        button->setTitle (title);
        return button;
    }
}

MidiMonitorEntry MidiMonitorEntry::make (const std::uint8_t* data, int numBytes, int samplePosition, std::int64_t elapsedMs) noexcept
{
    MidiMonitorEntry entry;
    entry.elapsedMs = elapsedMs;
    entry.samplePosition = samplePosition;
    entry.size = std::max (0, numBytes);

    if (data != nullptr)
        std::memcpy (entry.bytes, data, static_cast<size_t> (entry.storedSize()));
    else
        entry.size = 0;

    return entry;
}

MidiMonitor::MidiMonitor()
    : logView (std::make_unique<juce::TextEditor>()),
      overlay (std::make_unique<juce::Component>()),
      copyButton (makeIconButton ("icon_copy_w128_png", true, "Copy log to clipboard")),
      clearButton (makeIconButton ("del_w64_png", false, "Clear log"))
{
    startTime.store (juce::Time::currentTimeMillis(), std::memory_order_relaxed);

    logView->setMultiLine (true, false);
    logView->setScrollbarsShown (false);
    logView->setReadOnly (true);
    logView->setPopupMenuEnabled (false);
    logView->setCaretPosition (0);
    logView->setFont (monitorFont (initialFontHeight));
    logView->setColour (juce::TextEditor::backgroundColourId, backgroundColour);
    logView->setColour (juce::TextEditor::outlineColourId, backgroundColour);

    // Drags land on the overlay, so the viewport scrolls instead of the text
    // being selected.
    logView->addAndMakeVisible (*overlay);

    viewport.setScrollBarsShown (false, false, true, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.setViewedComponent (logView.get(), false);
    addAndMakeVisible (viewport);

    viewport.addAndMakeVisible (*copyButton);
    viewport.addAndMakeVisible (*clearButton);
    copyButton->onClick = [this] { copyLogToClipboard(); };
    clearButton->onClick = [this] { clearLog(); };

    updateRecording();
}

MidiMonitor::~MidiMonitor()
{
    stopTimer();
    copyButton.reset();
    clearButton.reset();
    viewport.setViewedComponent (nullptr, false);
    overlay.reset();
    logView.reset();
}

bool MidiMonitor::addMessage (const std::uint8_t* data, int numBytes, int samplePosition) noexcept
{
    if (! recording.load (std::memory_order_relaxed) || data == nullptr || numBytes <= 0)
        return false;

    const auto now = juce::Time::currentTimeMillis();
    const auto elapsedMs = now - startTime.load (std::memory_order_relaxed);

    // This event keeps its large count; the next ones count from now.
    if (elapsedMs > largestElapsedMs)
        startTime.store (now, std::memory_order_relaxed);

    if (entries.push (MidiMonitorEntry::make (data, numBytes, samplePosition, elapsedMs)))
        return true;

    droppedEntries.fetch_add (1, std::memory_order_relaxed);
    return false;
}

bool MidiMonitor::addMessage (const juce::MidiMessageMetadata& event) noexcept
{
    return addMessage (event.data, event.numBytes, event.samplePosition);
}

juce::String MidiMonitor::noteName (int noteNumber)
{
    static const char* const pitchNames[] = { " C", "C#", " D", "D#", " E", " F", "F#", " G", "G#", " A", "A#", " B" };
    const int key = std::max (0, noteNumber);
    return juce::String (pitchNames[key % 12]) + juce::String (key / 12);
}

MidiMonitor::Line MidiMonitor::formatLine (const MidiMonitorEntry& entry)
{
    const int stored = entry.storedSize();
    if (stored <= 0)
        return {};

    const int status = entry.bytes[0];
    const int data1 = stored > 1 ? entry.bytes[1] : 0;
    const int data2 = stored > 2 ? entry.bytes[2] : 0;
    const int channel = (status & 0x0F) + 1;
    const long long t = static_cast<long long> (entry.elapsedMs);

    switch (status < 0xF0 ? (status & 0xF0) : status)
    {
        case 0x90:
            if (data2 > 0)
                return { formatted ("%08lld Note On         CH: %2d    NOTE: %3d (", t, channel, data1)
                             + noteName (data1) + formatted (")  VELOCITY: %3d\n", data2),
                         noteOnColour };
            [[fallthrough]];
        case 0x80:
            return { formatted ("%08lld Note Off        CH: %2d    NOTE: %3d (", t, channel, data1)
                         + noteName (data1) + formatted (")  VELOCITY: %3d\n", data2),
                     noteOffColour };
        case 0xB0:
            return { formatted ("%08lld Controller      CH: %2d  CC NUM: %3d  VALUE: %3d\n", t, channel, data1, data2),
                     controllerColour };
        case 0xC0:
            return { formatted ("%08lld Prog Change     CH: %2d  PC NUM: %3d\n", t, channel, data1),
                     programChangeColour };
        case 0xD0:
            return { formatted ("%08lld Channel Aft     CH: %2d   VALUE: %3d\n", t, channel, data1),
                     pressureColour };
        case 0xE0:
            return { formatted ("%08lld Pitch Bender    CH: %2d   VALUE: %5d\n", t, channel, (data1 | data2 * 128) - 8192),
                     pitchBendColour };
        case 0xA0:
            return { formatted ("%08lld Poly Aft        CH: %2d    NOTE: %3d (", t, channel, data1)
                         + noteName (data1) + formatted (")  VALUE: %3d\n", data2),
                     pressureColour };
        case 0xF0:
        {
            // The bytes between F0 and the closing F7; a message cut short by
            // the entry's size shows what it kept, then "...".
            juce::String text = formatted ("%08lld System Exclusive: F0 ", t);
            const int between = std::max (0, entry.size - 2);
            const int shown = std::min (between, stored - 1);

            for (int i = 0; i < shown; ++i)
                text << formatted ("%0X ", static_cast<unsigned int> (entry.bytes[1 + i]));

            if (shown < between)
                text << "... ";

            return { text + "F7\n", sysExColour };
        }
        default:
            return {};
    }
}

void MidiMonitor::drainQueue()
{
    MidiMonitorEntry entry;
    bool appended = false;

    while (entries.pop (entry))
    {
        const auto line = formatLine (entry);

        if (line.text.isNotEmpty())
        {
            appendLine (line);
            appended = true;
        }
    }

    if (const auto dropped = droppedEntries.exchange (0, std::memory_order_relaxed); dropped > 0)
    {
        appendLine ({ "[" + juce::String (dropped) + " messages not shown: the monitor queue was full]\n", notesLostColour });
        appended = true;
    }

    if (appended)
        scrollToCaret();
}

void MidiMonitor::appendLine (const Line& line)
{
    logView->moveCaretToEnd();
    logView->setColour (juce::TextEditor::textColourId, line.colour);
    logView->insertTextAtCaret (line.text);
    lineLengths.push_back (line.text.length());
    ++lineCount;

    if (lineCount > maxLines)
    {
        // The oldest line goes, through its line feed.
        logView->setHighlightedRegion ({ 0, lineLengths.front() });
        logView->insertTextAtCaret ({});
        lineLengths.pop_front();
        --lineCount;
    }

    logView->moveCaretToEnd();
}

void MidiMonitor::scrollToCaret()
{
    const auto caret = logView->getCaretRectangle();
    viewport.setViewPosition (0, caret.getBottom() - viewport.getHeight());
}

void MidiMonitor::copyLogToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard (logView->getText());
}

void MidiMonitor::clearLog()
{
    logView->clear();
    logView->setCaretPosition (0);
    lineLengths.clear();
    lineCount = 0;
}

void MidiMonitor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void MidiMonitor::resized()
{
    const int width = getWidth();
    const float fontHeight = juce::jlimit (smallestFontHeight, largestFontHeight,
                                           static_cast<float> (width) * fontHeightPerWidth);
    logView->applyFontToAllText (monitorFont (fontHeight), true);

    const juce::Rectangle<int> textArea (0, 0, width, static_cast<int> (static_cast<float> (maxLines) * fontHeight));
    logView->setBounds (textArea);
    overlay->setBounds (textArea);

    viewport.setBounds (getLocalBounds());
    copyButton->setBounds (width - buttonSpacing, buttonMargin, buttonSize, buttonSize);
    clearButton->setBounds (copyButton->getX() - buttonSpacing, buttonMargin, buttonSize, buttonSize);
}

void MidiMonitor::visibilityChanged()
{
    updateRecording();
}

void MidiMonitor::parentHierarchyChanged()
{
    updateRecording();
}

void MidiMonitor::updateRecording()
{
    const bool shouldRecord = isVisible() && getParentComponent() != nullptr;

    if (shouldRecord == recording.load (std::memory_order_relaxed))
        return;

    recording.store (shouldRecord, std::memory_order_relaxed);

    if (shouldRecord)
    {
        startTimer (drainIntervalMs);
    }
    else
    {
        // What was queued before hiding is still shown; what arrives while
        // hidden never reaches the queue.
        stopTimer();
        drainQueue();
    }
}

void MidiMonitor::timerCallback()
{
    drainQueue();
}
