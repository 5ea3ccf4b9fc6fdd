#include "processor/midi/TylMidiChordDetector.h"

#include <cstring>

namespace
{
    constexpr const char* pitchNames[12] { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

    // Which note names the chord in a triad row.
    enum class Root
    {
        lowest,     // k0
        middle,     // k1
        highest,    // k2
        thirdBelow, // k0 - 4: the major third below the lowest note
    };

    struct TriadName
    {
        int lowerInterval; // k1 - k0
        int upperInterval; // k2 - k1
        Root root;
        const char* suffix;
    };

    // The three lowest held notes, by their two intervals in semitones.
    constexpr TriadName triadNames[] {
        { 4, 3, Root::lowest, "" },
        { 4, 5, Root::highest, "m" },
        { 4, 4, Root::lowest, "aug" },
        { 4, 2, Root::lowest, "dim5" },
        { 4, 7, Root::lowest, "maj7" },
        { 4, 1, Root::highest, "maj7" },
        { 5, 4, Root::middle, "" },
        { 5, 3, Root::middle, "m" },
        { 5, 2, Root::lowest, "sus4" },
        { 5, 5, Root::middle, "sus4" },
        { 3, 5, Root::highest, "" },
        { 3, 4, Root::lowest, "m" },
        { 3, 3, Root::lowest, "dim" },
        { 3, 6, Root::highest, "dim" },
        { 3, 2, Root::highest, "7" },
        { 3, 7, Root::lowest, "m7" },
        { 6, 3, Root::middle, "dim" },
        { 6, 5, Root::thirdBelow, "7maj9" },
        { 2, 5, Root::lowest, "sus2" },
        { 2, 4, Root::middle, "7" },
        { 2, 3, Root::middle, "m7" },
        { 2, 2, Root::lowest, "add9" },
        { 7, 3, Root::lowest, "7" },
        { 7, 4, Root::lowest, "maj7" },
        { 1, 4, Root::middle, "maj7" },
    };

    // With exactly four notes: the suffix for the interval from the third to the fourth.
    struct FourthNoteSuffix
    {
        int interval;
        const char* suffix;
    };

    constexpr FourthNoteSuffix fourthNoteSuffixes[] {
        { 3, "7" },
        { 2, "6" },
        { 4, "maj7" },
        { 7, "add9" },
    };

    struct NameCorrection
    {
        const char* key;
        const char* replacement;
    };

    // Applied in this order (ascending key, byte order); a later key sees the
    // result of the earlier ones.
    constexpr NameCorrection corrections[] {
        { "76", "7b5" },
        { "77", "7" },
        { "7maj7", "7" },
        { "add97", "add9" },
        { "aug6", "7#5" },
        { "dim56", "dim5" },
        { "dim57", "dim5" },
        { "dim5maj7", "7b5" },
        { "dimmaj7", "m7b5" },
        { "m77", "m7b5" },
        { "m7maj7", "m7" },
        { "maj7maj7", "maj7" },
        { "sus47", "7sus4" },
    };

    constexpr int perfectFifth = 7;
    constexpr int perfectFourth = 5;

    const char* pitchNameText (int note) noexcept
    {
        const int pitchClass = note % 12; // sign of the note: negative notes have no name
        return pitchClass >= 0 ? pitchNames[pitchClass] : "";
    }

    void append (char* name, const char* text) noexcept
    {
        const auto used = std::strlen (name);
        const auto room = (std::size_t) TylMidiChordDetector::maxNameLength - used;
        const auto length = juce::jmin (std::strlen (text), room);
        std::memcpy (name + used, text, length);
        name[used + length] = '\0';
    }

    // Replaces every occurrence of key, scanning left to right, within the
    // fixed name buffer.
    void replaceAll (char* name, const char* key, const char* replacement) noexcept
    {
        const auto keyLength = std::strlen (key);
        const auto replacementLength = std::strlen (replacement);
        char result[TylMidiChordDetector::maxNameLength + 1];
        std::size_t written = 0;
        const char* source = name;

        while (*source != '\0')
        {
            if (std::strncmp (source, key, keyLength) == 0)
            {
                const auto length = juce::jmin (replacementLength, (std::size_t) TylMidiChordDetector::maxNameLength - written);
                std::memcpy (result + written, replacement, length);
                written += length;
                source += keyLength;
            }
            else if (written < (std::size_t) TylMidiChordDetector::maxNameLength)
            {
                result[written++] = *source++;
            }
            else
            {
                ++source;
            }
        }

        result[written] = '\0';
        std::memcpy (name, result, written + 1);
    }
}

TylMidiChordDetector::TylMidiChordDetector()
{
    startTimer (deliveryIntervalMilliseconds);
}

TylMidiChordDetector::~TylMidiChordDetector()
{
    stopTimer();
}

juce::String TylMidiChordDetector::pitchName (int note)
{
    return pitchNameText (note);
}

void TylMidiChordDetector::detectChord() noexcept
{
    for (;;)
    {
        chordName[0] = '\0';
        noteCount = 0;

        for (int note = 0; note < numNotes; ++note)
            if (heldNotes[(std::size_t) note] && noteCount < numNotes)
                sortedNotes[(std::size_t) noteCount++] = note;

        if (noteCount == 0)
        {
            handOver ("");
            return;
        }

        if (noteCount == 1)
            return; // the display keeps its last name

        const int k0 = sortedNotes[0];
        const int k1 = sortedNotes[1];

        if (noteCount == 2)
        {
            if (k1 - k0 == perfectFifth)
                append (chordName, pitchNameText (k0));
            else if (k1 - k0 == perfectFourth)
                append (chordName, pitchNameText (k1));
            break;
        }

        const int k2 = sortedNotes[2];
        const int lowerInterval = k1 - k0;
        const int upperInterval = k2 - k1;

        // A bass note far below the chord does not belong to it: forget it
        // until it is struck again and name the notes above.
        if (lowerInterval > perfectFifth)
        {
            heldNotes[(std::size_t) k0] = false;
            continue;
        }

        for (const auto& row : triadNames)
        {
            if (row.lowerInterval != lowerInterval || row.upperInterval != upperInterval)
                continue;

            const int rootNote = row.root == Root::lowest ? k0
                               : row.root == Root::middle ? k1
                               : row.root == Root::highest ? k2
                                                           : k0 - 4;
            append (chordName, pitchNameText (rootNote));
            append (chordName, row.suffix);
            break;
        }

        if (noteCount == 4 && chordName[0] != '\0')
        {
            const int fourthInterval = sortedNotes[3] - k2;

            for (const auto& row : fourthNoteSuffixes)
                if (row.interval == fourthInterval)
                    append (chordName, row.suffix);
        }

        for (const auto& correction : corrections)
            if (std::strstr (chordName, correction.key) != nullptr)
                replaceAll (chordName, correction.key, correction.replacement);

        break;
    }

    if (chordName[0] != '\0')
        handOver (chordName);
}

void TylMidiChordDetector::handOver (const char* name) noexcept
{
    auto& buffer = nameBuffers[(std::size_t) writeBuffer];
    std::strncpy (buffer.data(), name, buffer.size() - 1);
    buffer.back() = '\0';
    writeBuffer = middleBuffer.exchange (writeBuffer | freshFlag, std::memory_order_acq_rel) & indexMask;
}

bool TylMidiChordDetector::takePendingMessage (juce::String& message)
{
    if ((middleBuffer.load (std::memory_order_acquire) & freshFlag) == 0)
        return false;

    readBuffer = middleBuffer.exchange (readBuffer, std::memory_order_acq_rel) & indexMask;
    message = "CHORD=" + juce::String::fromUTF8 (nameBuffers[(std::size_t) readBuffer].data());
    return true;
}

void TylMidiChordDetector::timerCallback()
{
    juce::String message;

    if (takePendingMessage (message))
        sendActionMessage (message);
}
