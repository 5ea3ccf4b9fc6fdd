#include "processor/midi/MidiBlockMerge.h"

#include <cstring>

namespace
{
    // juce::MidiBuffer's layout of one event: the sample position, the byte
    // count, the bytes.
    constexpr int eventHeaderBytes = (int) (sizeof (std::int32_t) + sizeof (std::uint16_t));
}

void MidiBlockMerge::append (juce::MidiBuffer& destination, const std::uint8_t* bytes, int numBytes, int samplePosition) noexcept
{
    if (bytes == nullptr || numBytes <= 0 || numBytes > 0xFFFF)
        return;

    auto& storage = destination.data;
    const int offset = storage.size();
    storage.insertMultiple (offset, 0, eventHeaderBytes + numBytes);

    auto* d = storage.begin() + offset;
    juce::writeUnaligned<std::int32_t> (d, samplePosition);
    juce::writeUnaligned<std::uint16_t> (d + sizeof (std::int32_t), static_cast<std::uint16_t> (numBytes));
    std::memcpy (d + eventHeaderBytes, bytes, (size_t) numBytes);
}

void MidiBlockMerge::merge (juce::MidiBuffer& destination, const juce::MidiBuffer& first, const juce::MidiBuffer& second) noexcept
{
    destination.clear();

    auto a = first.cbegin();
    auto b = second.cbegin();
    const auto aEnd = first.cend();
    const auto bEnd = second.cend();

    while (a != aEnd || b != bEnd)
    {
        const bool takeFirst = b == bEnd || (a != aEnd && (*a).samplePosition <= (*b).samplePosition);
        const auto event = takeFirst ? *a : *b;
        append (destination, event.data, event.numBytes, event.samplePosition);

        if (takeFirst)
            ++a;
        else
            ++b;
    }
}
