#include "processor/midi/TylMidiChordDetector.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
    // The message handed over after holding the notes and detecting once.
    std::optional<juce::String> nameFor (std::initializer_list<int> notes)
    {
        TylMidiChordDetector detector;
        for (int note : notes)
            detector.heldNotes[(std::size_t) note] = true;
        detector.detectChord();

        juce::String message;
        if (detector.takePendingMessage (message))
            return message;
        return std::nullopt;
    }

    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { received.add (message); }
        juce::StringArray received;
    };
}

TEST (TylMidiChordDetector, NamesChordsFromTheirLowestNotes)
{
    struct Case { std::vector<int> notes; const char* expected; };
    const Case cases[] {
        // Triads and their inversions.
        { { 60, 64, 67 }, "C" }, { { 64, 67, 72 }, "C" }, { { 67, 72, 76 }, "C" },
        { { 60, 63, 67 }, "Cm" }, { { 63, 67, 72 }, "Cm" }, { { 67, 72, 75 }, "Cm" },
        { { 60, 64, 68 }, "Caug" }, { { 60, 63, 66 }, "Cdim" },
        { { 60, 62, 64 }, "Cadd9" }, { { 60, 62, 67 }, "Csus2" }, { { 60, 65, 67 }, "Csus4" }, { { 60, 65, 70 }, "Fsus4" },
        { { 61, 65, 68 }, "Db" }, { { 70, 74, 77 }, "Bb" }, { { 59, 62, 66 }, "Bm" },
        // A fourth note adds its suffix.
        { { 60, 64, 67, 70 }, "C7" }, { { 60, 64, 67, 71 }, "Cmaj7" }, { { 60, 64, 67, 69 }, "C6" },
        { { 60, 64, 67, 74 }, "Cadd9" }, { { 60, 64, 67, 68 }, "C" },
        // Five or more notes: only the three lowest count.
        { { 60, 64, 67, 70, 72 }, "C" },
        // Each correction, in the order the table applies them.
        { { 60, 63, 70, 72 }, "Cm7b5" },   // Cm76
        { { 60, 63, 70, 73 }, "Cm7" },     // Cm77: "77" applies before "m77" is reached
        { { 60, 63, 65, 69 }, "F7" },      // F7maj7
        { { 60, 62, 64, 67 }, "Cadd9" },   // Cadd97
        { { 60, 64, 68, 70 }, "C7#5" },    // Caug6
        { { 60, 64, 66, 68 }, "Cdim5" },   // Cdim56
        { { 60, 64, 66, 69 }, "Cdim5" },   // Cdim57
        { { 60, 64, 66, 70 }, "C7b5" },    // Cdim5maj7
        { { 60, 63, 66, 70 }, "Cm7b5" },   // Cdimmaj7
        { { 60, 63, 70, 74 }, "Cm7" },     // Cm7maj7 ("7maj7" applies first)
        { { 60, 64, 71, 75 }, "Cmaj7" },   // Cmaj7maj7
        { { 60, 65, 67, 70 }, "C7sus4" },  // Csus47
        // The "7maj9" row names the note a major third below the lowest.
        { { 64, 70, 75 }, "C7maj9" }, { { 2, 8, 13 }, "7maj9" },
        // Two notes: fifths and fourths only.
        { { 60, 67 }, "C" }, { { 60, 65 }, "F" },
    };

    for (const auto& c : cases)
    {
        TylMidiChordDetector detector;
        for (int note : c.notes)
            detector.heldNotes[(std::size_t) note] = true;
        detector.detectChord();

        juce::String message;
        ASSERT_TRUE (detector.takePendingMessage (message)) << c.expected;
        EXPECT_EQ (message, juce::String ("CHORD=") + c.expected) << c.notes.front();
    }
}

TEST (TylMidiChordDetector, SendsNothingForUnnamedChordsAndSingleNotes)
{
    for (const auto& notes : { std::initializer_list<int> { 60 }, { 60, 64 }, { 60, 61 }, { 60, 61, 62 }, { 60, 66, 72 } })
        EXPECT_FALSE (nameFor (notes).has_value()) << *notes.begin() << " and " << notes.size() - 1 << " more";
}

TEST (TylMidiChordDetector, ForgetsABassNoteFarBelowTheChordAndClearsWhenAllAreReleased)
{
    TylMidiChordDetector detector;
    juce::String message;

    for (int note : { 36, 64, 67, 72 })
    {
        detector.heldNotes[(std::size_t) note] = true;
        detector.detectChord();
    }
    ASSERT_TRUE (detector.takePendingMessage (message));
    EXPECT_EQ (message, "CHORD=C");
    EXPECT_FALSE (detector.heldNotes[36]);

    // 36 is still down on the keyboard but stays forgotten.
    detector.heldNotes[79] = true;
    detector.detectChord();
    EXPECT_FALSE (detector.heldNotes[36]);
    ASSERT_TRUE (detector.takePendingMessage (message));
    EXPECT_EQ (message, "CHORD=Cadd9");

    // Releasing 67 leaves 64 an octave below 72: it drops out too, and the
    // fifth 72-79 names C. Releasing 72 leaves one note: nothing is sent.
    for (int note : { 67, 72 })
    {
        detector.heldNotes[(std::size_t) note] = false;
        detector.detectChord();
    }
    EXPECT_FALSE (detector.heldNotes[64]);
    ASSERT_TRUE (detector.takePendingMessage (message));
    EXPECT_EQ (message, "CHORD=C");
    EXPECT_FALSE (detector.takePendingMessage (message));

    detector.heldNotes[79] = false;
    detector.detectChord();
    ASSERT_TRUE (detector.takePendingMessage (message));
    EXPECT_EQ (message, "CHORD=");
    EXPECT_FALSE (detector.takePendingMessage (message));
}

TEST (TylMidiChordDetector, DeliversTheNewestNameToItsListenerOnTheMessageThread)
{
    TylMidiChordDetector detector;
    Listener listener;
    detector.addActionListener (&listener);

    for (int note : { 60, 63, 67 })
        detector.heldNotes[(std::size_t) note] = true;
    detector.detectChord();
    detector.heldNotes[63] = false;
    detector.heldNotes[64] = true;
    detector.detectChord();

    for (int attempt = 0; attempt < 100 && listener.received.isEmpty(); ++attempt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * TylMidiChordDetector::deliveryIntervalMilliseconds);

    EXPECT_EQ (listener.received, juce::StringArray ("CHORD=C"));
    detector.removeActionListener (&listener);
}

TEST (TylMidiChordDetector, PitchNames)
{
    struct Case { int note; const char* name; };
    const Case cases[] { { 0, "C" }, { 61, "Db" }, { 66, "Gb" }, { 70, "Bb" }, { 71, "B" }, { 127, "G" }, { -12, "C" }, { -1, "" }, { -4, "" } };
    for (const auto& c : cases)
        EXPECT_EQ (TylMidiChordDetector::pitchName (c.note), c.name) << c.note;
}
