#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

// What one remote sender's MIDI has left going in the organ: the notes it
// holds on each channel, a sustain pedal it holds down, and the channels on
// which it moved controllers (pitch bend and pressure included). When its
// connection goes, appendReleases ends all of it, so that a sender that
// vanishes mid-phrase leaves nothing sounding.
//
// Audio thread only: fixed storage, no allocation.
class RemoteHeldNotes
{
public:
    static constexpr int numChannels = 16;
    static constexpr int numKeys = 128;

    // Bytes that appendReleases may add to a MIDI buffer at most: a note-off
    // for every key of every channel, sustain off and Reset All Controllers
    // on every channel (each event a 6-byte record header and 3 bytes).
    static constexpr std::size_t maxReleaseBytes = (std::size_t) numChannels * (numKeys + 2) * (6 + 3);

    // Follows one MIDI message on its way to the organ.
    void observe (const std::uint8_t* data, int numBytes) noexcept;

    // Adds, at sample 0: a note-off for every held note, sustain off where
    // the pedal is down, then Reset All Controllers on every channel whose
    // controllers were moved; then forgets them. Never grows the buffer past
    // capacityBytes: what does not fit stays held for the next call, which
    // then returns false.
    bool appendReleases (juce::MidiBuffer& midi, std::size_t capacityBytes) noexcept;

    bool isEmpty() const noexcept { return ! anything; }

private:
    std::array<std::bitset<numKeys>, numChannels> heldKeys {};
    std::bitset<numChannels> sustainDown;
    std::bitset<numChannels> controllersMoved;
    bool anything = false;
};
