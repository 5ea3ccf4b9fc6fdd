#include "processor/midi/MidiMonitor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    constexpr std::int64_t largestElapsedMs = 99999999; // eight digits in the line

    const juce::Colour noteOnColour { 0xFF06FF06 };
    const juce::Colour noteOffColour { 0xFF009696 };
    const juce::Colour controllerColour { 0xFF0AA5FF };
    const juce::Colour programChangeColour { 0xFFB441C8 };
    const juce::Colour pressureColour { 0xFF32D2D2 };
    const juce::Colour pitchBendColour { 0xFFFF0532 };
    const juce::Colour sysExColour { 0xFFFFFF00 };
    const juce::Colour notesLostColour { 0xFF808080 };

    // printf-style formatting of one line; the formats are short and fixed.
    template <typename... Values>
    juce::String formatted (const char* format, Values... values)
    {
        char buffer[160];
        std::snprintf (buffer, sizeof (buffer), format, values...);
        return juce::String (buffer);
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
{
    startTime.store (juce::Time::currentTimeMillis(), std::memory_order_relaxed);
}

MidiMonitor::~MidiMonitor() = default;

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

MidiMonitor::Line MidiMonitor::droppedLine (std::uint32_t dropped)
{
    return { "[" + juce::String (dropped) + " messages not shown: the monitor queue was full]\n", notesLostColour };
}
