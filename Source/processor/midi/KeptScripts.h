#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// The scripts whose changes are not saved yet, as the instrument's state
// carries them: the host keeps them with its project, the standalone
// application in its settings when it quits, so that no way out of the
// program loses typed work. In the state XML they are one child of the
// document element, after the program, which readers of the program alone
// never look at:
//
//   <UnsavedScripts>
//     <Script File="/home/me/drawbars.js" Current="1" Text="(UTF-8, Base64)"/>
//     <Script Text="..."/>                          a script never saved
//     <Script File="/home/me/big.js" Bytes="3000000" NotKept="1"/>
//   </UnsavedScripts>
//
// File is the full path Save writes to, absent for a new script; Text the
// script's text as UTF-8 in Base64, so that it comes back byte for byte
// (line ends and characters XML does not allow included). The state stays
// bounded (Bounds, the one rule for writing and reading): at most
// maximumScripts texts and maximumTextBytes of text in all; a script beyond
// that is named in the state without its text (NotKept, with its size in
// Bytes), so the restore can say what was lost, and at most maximumScripts
// are named so.
//
// Threads: the script processor publishes on the message thread whenever
// its set changes; createElement and read run on whichever thread the host
// asks for the state; a restore the host asked for off the message thread
// waits here for the message thread (and is written into the state
// meanwhile). One lock, held only to copy the entries.
class KeptScripts
{
public:
    struct Entry
    {
        juce::String file; // full path; empty for a script never saved
        juce::String text;
        juce::int64 textBytes = 0; // UTF-8
        bool textKept = true;      // false: beyond the bound, only named
        bool current = false;      // the current tab when it was kept

        // The same script: same file and same text.
        bool isSameScriptAs (const Entry& other) const;
    };

    // Far beyond any set of rule scripts (a few kilobytes each), and small
    // enough that the standalone's settings file, which holds the state in
    // Base64 once more, stays well inside its own bound.
    static constexpr int maximumScripts = 64;
    static constexpr juce::int64 maximumTextBytes = 2 * 1024 * 1024;

    static const char* const elementTag;

    // What a state holds, counted in order the same way when it is written
    // and when it is read, so that a state the instrument wrote comes back
    // whole: a text is kept while the texts kept before it and its own stay
    // within maximumTextBytes and maximumScripts; a script named without its
    // text counts toward those not at all, and at most maximumScripts are
    // named. Sizes come from outside: none can overflow the sum.
    class Bounds
    {
    public:
        bool textFits (juce::int64 bytes) const noexcept;
        bool isFullOfTexts() const noexcept { return texts >= maximumScripts; }
        bool isFullOfNames() const noexcept { return names >= maximumScripts; }

        // True, counting it, when the text fits.
        bool takeText (juce::int64 bytes) noexcept;

        // True, counting it, while fewer than maximumScripts were named.
        bool takeName() noexcept;

    private:
        int texts = 0;
        int names = 0;
        juce::int64 keptBytes = 0;
    };

    // Marks, in order, the entries whose text fits the bounds; the others
    // keep only their name and place. An entry without its text (textKept
    // false) never becomes kept.
    static void applyBounds (std::vector<Entry>& entries);

    // Message thread: the set the state carries from now on (bounded by the
    // caller with applyBounds).
    void publish (std::vector<Entry> entries);

    // Any thread: the element for the state, or nullptr when no script is
    // unsaved. Holds the published set and, after it, whatever restore is
    // still waiting for the message thread.
    std::unique_ptr<juce::XmlElement> createElement() const;

    // Any thread: the scripts a state's document element carries, bounded
    // as above: what is beyond the bounds, or damaged, is left out and
    // described in `problems`, one line each. Entries that the state named
    // without their text come back with textKept false and no text; one
    // whose Bytes is no plain size is damaged.
    static std::vector<Entry> read (const juce::XmlElement& stateDocument, juce::StringArray& problems);

    // A restore the host asked for off the message thread: any thread hands
    // it over, the message thread takes it.
    struct Restore
    {
        std::vector<Entry> entries;
        juce::StringArray problems;
    };

    void handOver (Restore restore);
    bool hasHandedOver() const;

    // Message thread: the waiting restores, in the order they came. They
    // stay in the state until dropHandedOver, so that a state asked for
    // while they are being restored still holds them.
    std::vector<Restore> handedOver() const;
    void dropHandedOver (size_t count);

private:
    static std::unique_ptr<juce::XmlElement> elementFor (const Entry& entry);

    juce::CriticalSection lock;
    std::vector<Entry> published;
    std::vector<Restore> waiting;
};
