#include "processor/midi/MidiDirectiveTable.h"

#include "processor/midi/MidiBlockMerge.h"

#include <thread>

namespace
{
constexpr int maxDataValue = 127;
constexpr int firstChannel = 1;
constexpr int lastChannel = 16;

constexpr int controllerStatus = 0xB0;
constexpr int noteOffStatus = 0x80;
constexpr int noteOnStatus = 0x90;
constexpr int channelPressureStatus = 0xD0;
constexpr int pitchBendStatus = 0xE0;
constexpr int sysExStatus = 0xF0;

constexpr int noteOnInput = 127;
constexpr int noteOffInput = 0;

// How juce::MidiBuffer stores each event ahead of its bytes: the sample
// position (int32) and the byte count (uint16).
constexpr int bufferedEventHeaderBytes = (int) (sizeof (std::int32_t) + sizeof (std::uint16_t));

bool listensOn (const MidiProcessorDirective& directive, int channel) noexcept
{
    return directive.fromChannel == 0 || directive.fromChannel == channel;
}
}

int MidiProcessorDirective::mapValue (int value) noexcept
{
    if (mode == toggleMode)
    {
        if (value != high)
            return noOutput;

        lastValue = (lastValue == high) ? low : high;
        return lastValue;
    }

    if (mode == switchMode)
    {
        if (value == high)
            return high;

        return value == low ? low : noOutput;
    }

    return low + ((high - low) * value) / maxDataValue;
}

// One block's rewrite on the audio thread: appends to rebuiltMidi within its
// reserved room.
struct MidiDirectiveTable::Rebuild
{
    MidiDirectiveTable& owner;
    int samplePosition = 0;
    bool passThrough = true;

    void append (const std::uint8_t* bytes, int numBytes) noexcept
    {
        auto& storage = owner.rebuiltMidi.data;

        if (storage.size() + bufferedEventHeaderBytes + numBytes > reservedMidiBytes)
        {
            owner.numDroppedEvents.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        // The block is read in time order, so every event goes at the end.
        MidiBlockMerge::append (owner.rebuiltMidi, bytes, numBytes, samplePosition);
    }

    // The source event is consumed by this directive; its output, if any,
    // is a controller message on the directive's channel (or the source's).
    void apply (MidiProcessorDirective& directive, int input, int sourceChannel) noexcept
    {
        passThrough = false;
        const int output = directive.mapValue (input);

        if (output < 0)
            return;

        const int channel = juce::jlimit (firstChannel, lastChannel, directive.toChannel > 0 ? directive.toChannel : sourceChannel);
        const std::uint8_t message[] { (std::uint8_t) (controllerStatus | (channel - 1)),
                                       (std::uint8_t) (directive.targetCC & 0x7F),
                                       (std::uint8_t) (output & 0x7F) };
        append (message, (int) sizeof (message));
    }
};

MidiDirectiveTable::MidiDirectiveTable()
{
    rebuiltMidi.ensureSize ((size_t) reservedMidiBytes);
}

MidiDirectiveTable::~MidiDirectiveTable()
{
    // The owner stops calling applyDirectives before it destroys the table.
    delete currentTable.load();
}

void MidiDirectiveTable::publish (const std::vector<MidiProcessorDirective>& directives)
{
    auto* newTable = directives.empty() ? nullptr : new Table { directives };
    auto* oldTable = currentTable.exchange (newTable);

    if (oldTable != nullptr)
    {
        waitForAudioPassToEnd();
        delete oldTable;
    }
}

void MidiDirectiveTable::waitForAudioPassToEnd() const noexcept
{
    // A pass that starts from now on loads the new table; only one that is
    // running (odd count) may still hold the old one. Any change of the
    // count means that pass has ended.
    const auto pass = audioPassCount.load();

    if ((pass & 1u) == 0)
        return;

    while (audioPassCount.load() == pass)
        std::this_thread::yield();
}

void MidiDirectiveTable::applyDirectives (juce::MidiBuffer& midi) noexcept
{
    audioPassCount.fetch_add (1);
    auto* table = currentTable.load();

    if (table == nullptr)
    {
        audioPassCount.fetch_add (1);
        return;
    }

    auto& directives = table->directives;
    rebuiltMidi.clear();
    Rebuild rebuild { *this };

    for (const auto event : midi)
    {
        const auto* m = event.data;
        const int numBytes = event.numBytes;
        rebuild.samplePosition = event.samplePosition;
        rebuild.passThrough = true;

        const int status = numBytes > 0 ? m[0] : 0;
        const int kind = status & 0xF0;
        const int channel = (status & 0x0F) + 1;

        // Events too short for their status are not looked at: they pass.
        if (kind == controllerStatus && numBytes >= 3)
        {
            const int controllerNumber = m[1];
            const int value = m[2];

            juce::MidiRPNMessage parameterMessage;
            const bool completed = rpnDetector.parseControllerMessage (channel, controllerNumber & 0x7F, value & 0x7F,
                                                                       parameterMessage);

            for (auto& directive : directives)
                if (directive.sourceType == MidiProcessorDirective::controller && directive.sourceNumber == controllerNumber
                    && listensOn (directive, channel))
                    rebuild.apply (directive, value, channel);

            if (completed)
            {
                // The rules see the Data Entry MSB, also when a Data Entry LSB
                // arrived before it and made the value 14 bits wide.
                const int parameterValue = parameterMessage.is14BitValue ? parameterMessage.value >> 7 : parameterMessage.value;

                for (auto& directive : directives)
                    if (directive.sourceType == MidiProcessorDirective::parameterNumber
                        && directive.sourceNumber == parameterMessage.parameterNumber && listensOn (directive, channel))
                        rebuild.apply (directive, parameterValue, channel);

                // Every value needs its parameter number sent again.
                rpnDetector.reset();
            }
        }
        else if (status == sysExStatus)
        {
            for (auto& directive : directives)
                if (directive.sourceType == MidiProcessorDirective::sysExByte && directive.sourceNumber >= 1
                    && directive.sourceNumber <= numBytes - 1)
                    rebuild.apply (directive, m[directive.sourceNumber], firstChannel);
        }
        else if (kind == pitchBendStatus && numBytes >= 3)
        {
            for (auto& directive : directives)
                if (directive.sourceType == MidiProcessorDirective::pitchBend)
                    rebuild.apply (directive, m[2], firstChannel);
        }
        else if ((kind == noteOffStatus || kind == noteOnStatus) && numBytes >= 3)
        {
            const int input = (kind == noteOnStatus && m[2] > 0) ? noteOnInput : noteOffInput;

            for (auto& directive : directives)
                if (directive.sourceType == MidiProcessorDirective::note && directive.sourceNumber == m[1]
                    && listensOn (directive, channel))
                    rebuild.apply (directive, input, channel);
        }
        else if (kind == channelPressureStatus && numBytes >= 2)
        {
            for (auto& directive : directives)
                if (directive.sourceType == MidiProcessorDirective::channelPressure)
                    rebuild.apply (directive, m[1], firstChannel);
        }

        if (rebuild.passThrough)
            rebuild.append (m, numBytes);
    }

    audioPassCount.fetch_add (1);

    // Copied back rather than swapped, so rebuiltMidi keeps its reserved room.
    midi.data.clearQuick();
    midi.data.addArray (rebuiltMidi.data.getRawDataPointer(), rebuiltMidi.data.size());
}
