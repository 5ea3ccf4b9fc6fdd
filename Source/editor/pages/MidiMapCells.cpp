#include "editor/pages/MidiMapCells.h"

namespace MidiMapCells
{
namespace
{
constexpr int highestChannel = 16;
constexpr int highestValue = 127;

// The popup takes any length; a long row of digits reads as a large number
// instead of overflowing, and is then held to the column's range.
constexpr int saturation = 1000000;

int readInteger (const juce::String& text)
{
    auto character = text.getCharPointer();
    const bool negative = *character == '-';

    if (negative)
        ++character;

    int magnitude = 0;

    for (auto c = *character; c >= '0' && c <= '9'; c = *++character)
        magnitude = juce::jmin (magnitude * 10 + (int) (c - '0'), saturation);

    return negative ? -magnitude : magnitude;
}
}

juce::String cellText (const ParameterDefinition& entry, int column)
{
    switch (column)
    {
        case parameterColumn:  return entry.name;
        case channelColumn:    return entry.channel == 0 ? juce::String ("OMNI") : juce::String (entry.channel);
        case controllerColumn: return entry.defaultCC < 0 ? juce::String ("OFF") : juce::String (entry.defaultCC);
        case minimumColumn:    return juce::String (juce::jlimit (0, highestValue, entry.ccMin));
        case maximumColumn:    return juce::String (juce::jlimit (0, highestValue, entry.ccMax));
        default:               return {};
    }
}

juce::Result applyCellEdit (ParameterDefinition& entry, int column, const juce::String& typedText)
{
    if (column < channelColumn || column > maximumColumn)
        return juce::Result::ok();

    // What the column takes, said whenever a text is refused.
    const auto range = column == channelColumn      ? juce::String ("The MIDI channel goes from 1 to 16 (OFF for OMNI).")
                       : column == controllerColumn ? juce::String ("The CC number goes from 0 to 127 (OFF for none).")
                                                    : juce::String ("Controller values go from 0 to 127.");
    const auto typed = typedText.trim();
    auto text = typed;

    // The cell's own text is never refused: a value read from a map file
    // may lie beyond what can be typed, and taken back it stays as it is.
    const auto refused = [&]
    { return typed.equalsIgnoreCase (cellText (entry, column)) ? juce::Result::ok() : juce::Result::fail (range); };

    if (column == channelColumn && text.equalsIgnoreCase ("OMNI"))
        text = "0";

    if (text.containsIgnoreCase ("OFF"))
        text = "-1";

    const auto number = readCellNumber (text, column == channelColumn ? highestChannel : highestValue);

    if (! number.has_value())
        return refused();

    const int n = *number;

    switch (column)
    {
        case channelColumn:
            entry.channel = juce::jmax (n, 0);
            break;

        case controllerColumn:
            entry.defaultCC = text.isEmpty() || n < -1 ? ParameterDefinition::noDefaultController : n;
            break;

        case minimumColumn:
            entry.ccMin = n < 0 ? 0 : juce::jmin (n, entry.ccMax);
            break;

        case maximumColumn:
        default:
            entry.ccMax = juce::jmax (n, entry.ccMin);
            break;
    }

    return juce::Result::ok();
}

std::optional<int> readCellNumber (const juce::String& text, int highest)
{
    if (! text.containsOnly ("-0123456789"))
        return std::nullopt;

    const int n = readInteger (text);

    if (n > highest)
        return std::nullopt;

    return n;
}

bool* flagOf (ParameterDefinition& entry, int column)
{
    switch (column)
    {
        case reversedColumn: return &entry.reversed;
        case latchedColumn:  return &entry.latched;
        case lockedColumn:   return &entry.locked;
        default:             return nullptr;
    }
}

juce::String quickLearnText (const ParameterDefinition& entry)
{
    const int row = findParameterIndex (entry.parameterID);
    const auto name = row >= 0 ? parameterDefinitions[row].name : entry.name;

    juce::String state ("Unassigned");

    if (entry.defaultCC >= 0)
        state = "Assigned to CC #" + juce::String (entry.defaultCC)
              + (entry.channel == 0 ? juce::String (" on OMNI") : " on Channel " + juce::String (entry.channel));

    return "Assigning Parameter: " + name + "\nCurrently " + state + "."
         + "\n\nMove the desired controller on your Midi device.\nClick OK to finish or cancel.";
}
}
