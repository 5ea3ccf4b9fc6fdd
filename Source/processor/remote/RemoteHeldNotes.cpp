/*
 * Tracks, from one sender's MIDI, which keys each channel holds, where sustain is down and where
 * controllers moved, and turns that state into release events. observe updates the bitsets and
 * recomputes the anything flag after every message it handles. appendReleases walks the same
 * bitsets channel by channel and clears each item only once its event fits the buffer, so a
 * release cut short by the capacity resumes where it stopped on the next call.
 */
#include "processor/remote/RemoteHeldNotes.h"

namespace
{
    constexpr std::uint8_t noteOffStatus = 0x80;
    constexpr std::uint8_t noteOnStatus = 0x90;
    constexpr std::uint8_t polyPressureStatus = 0xA0;
    constexpr std::uint8_t controllerStatus = 0xB0;
    constexpr std::uint8_t channelPressureStatus = 0xD0;
    constexpr std::uint8_t pitchBendStatus = 0xE0;

    constexpr int sustainController = 64;
    constexpr int resetAllControllers = 121;
    constexpr int allNotesOff = 123;
    constexpr int pedalDownFrom = 64; // as the organ reads the pedal: above 63

    // Bytes one three-byte event adds to a MidiBuffer, as add checks them before each addEvent.
    constexpr std::size_t eventBytes = 6 + 3;
}

void RemoteHeldNotes::observe (const std::uint8_t* data, int numBytes) noexcept
{
    // Only channel messages pass: bytes below 0x80 are data bytes and 0xF0 and above are system
    // messages, which have no channel.
    if (data == nullptr || numBytes < 2 || data[0] < noteOffStatus || data[0] >= 0xF0)
        return;

    const int channel = data[0] & 0x0F;
    const auto type = (std::uint8_t) (data[0] & 0xF0);
    // Masking to 7 bits keeps key numbers within 0 to 127, inside the 128-bit key sets.
    const int first = data[1] & 0x7F;
    const int second = numBytes >= 3 ? data[2] & 0x7F : 0;

    switch (type)
    {
        case noteOnStatus:
            // A note-on with velocity 0 acts as a note-off, so the key's bit is set only for a
            // velocity above 0.
            if (numBytes >= 3)
                heldKeys[(size_t) channel].set ((size_t) first, second > 0);
            break;

        case noteOffStatus:
            if (numBytes >= 3)
                heldKeys[(size_t) channel].reset ((size_t) first);
            break;

        case controllerStatus:
            if (numBytes < 3)
                return;

            // The organ lets go of every key, whatever the channel.
            if (first == allNotesOff && second == 0)
            {
                for (auto& keys : heldKeys)
                    keys.reset();
            }
            else if (first == resetAllControllers)
            {
                // A sender's own Reset All Controllers leaves nothing on that channel for
                // appendReleases to reset.
                controllersMoved.reset ((size_t) channel);
            }
            else
            {
                // Values 64 to 127 hold the pedal and 0 to 63 release it; either way the channel
                // is marked as having moved a controller.
                if (first == sustainController)
                    sustainDown.set ((size_t) channel, second >= pedalDownFrom);

                controllersMoved.set ((size_t) channel);
            }
            break;

        case polyPressureStatus:
        case channelPressureStatus:
        case pitchBendStatus:
            controllersMoved.set ((size_t) channel);
            break;

        default:
            return;
    }

    // Recomputed from every bitset, so the flag turns false again once the sender has released
    // everything it held.
    anything = sustainDown.any() || controllersMoved.any();

    for (const auto& keys : heldKeys)
        anything = anything || keys.any();
}

bool RemoteHeldNotes::appendReleases (juce::MidiBuffer& midi, std::size_t capacityBytes) noexcept
{
    if (! anything)
        return true;

    // Refuses an event when the buffer's size plus eventBytes would pass capacityBytes; e.g. with
    // capacity 90 and 81 bytes used, one more event fits (81 + 9 = 90), the next one does not.
    const auto add = [&midi, capacityBytes] (std::uint8_t status, int first) noexcept
    {
        if ((std::size_t) midi.data.size() + eventBytes > capacityBytes)
            return false;

        const std::uint8_t message[] { status, (std::uint8_t) first, 0 };
        midi.addEvent (message, (int) sizeof (message), 0);
        return true;
    };

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& keys = heldKeys[(size_t) channel];

        for (int key = 0; key < numKeys; ++key)
        {
            if (! keys.test ((size_t) key))
                continue;

            if (! add ((std::uint8_t) (noteOffStatus | channel), key))
                return false;

            // A bit is cleared only after its event was added, so a refused event stays held for
            // the next call.
            keys.reset ((size_t) key);
        }

        if (sustainDown.test ((size_t) channel))
        {
            if (! add ((std::uint8_t) (controllerStatus | channel), sustainController))
                return false;

            sustainDown.reset ((size_t) channel);
        }

        if (controllersMoved.test ((size_t) channel))
        {
            if (! add ((std::uint8_t) (controllerStatus | channel), resetAllControllers))
                return false;

            controllersMoved.reset ((size_t) channel);
        }
    }

    // Reached only when every event fit, so each bitset has been cleared on the way here.
    anything = false;
    return true;
}
