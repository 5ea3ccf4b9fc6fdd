#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

// Names the chord held on the incoming MIDI notes for the on-screen keyboard
// window: from the intervals between the lowest held notes, cleaned up with a
// table of name corrections, sent to the editor as "CHORD=" + name ("CHORD="
// alone once no note is held).
//
// The processor's MIDI handling (audio thread) sets heldNotes on every note
// on and off while the keyboard window is open and calls detectChord right
// after. Building and sending a juce::String would allocate and lock on the
// audio thread, so detectChord builds the name in a fixed buffer and hands
// it over; a timer on the message thread broadcasts the newest one.
class TylMidiChordDetector : public juce::ActionBroadcaster,
                             private juce::Timer
{
public:
    static constexpr int numNotes = 128;
    static constexpr int maxNameLength = 31;
    static constexpr int deliveryIntervalMilliseconds = 30;

    TylMidiChordDetector();
    ~TylMidiChordDetector() override;

    // Audio thread: note n is held. The detection clears a note that lies
    // more than a fifth below the next one; it counts as released until it
    // is struck again.
    std::array<bool, numNotes> heldNotes {};

    // Audio thread. Names the held notes; hands "CHORD=" + name over when
    // there is a name, "CHORD=" when no note is held, nothing otherwise.
    // Never allocates, locks or waits.
    void detectChord() noexcept;

    // The pitch name of a note ("C", "Db", ... "B"); empty for a negative note.
    static juce::String pitchName (int note);

    // Message thread: takes the newest message that detectChord handed over
    // and nobody has taken yet. Older ones that were never taken are skipped:
    // only the newest name matters to the display. The timer broadcasts what
    // this returns.
    bool takePendingMessage (juce::String& message);

private:
    void timerCallback() override;
    void handOver (const char* name) noexcept;

    // Working state of the last detection (audio thread).
    char chordName[maxNameLength + 1] {};
    std::array<int, numNotes> sortedNotes {};
    int noteCount = 0;

    // Audio thread -> message thread: a triple buffer of names. The audio
    // thread owns nameBuffers[writeBuffer], the message thread owns
    // nameBuffers[readBuffer]; the third index, with freshFlag when it holds a
    // name not yet taken, sits in middleBuffer and is swapped atomically.
    static constexpr int freshFlag = 4;
    static constexpr int indexMask = 3;
    std::array<std::array<char, maxNameLength + 1>, 3> nameBuffers {};
    std::atomic<int> middleBuffer { 1 };
    int writeBuffer = 0;
    int readBuffer = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylMidiChordDetector)
};
