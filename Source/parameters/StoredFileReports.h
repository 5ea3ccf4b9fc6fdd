#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What happened to stored files that could not be used as they stood: one
// line per event, "<file name>: <what was wrong>; <what was done>", naming
// where the user's copy is. Each line goes to stderr at once (with the file's
// whole path), and to the owner's log (the host logger) once the owner
// connects one; lines from before that are kept until then.
//
// Threads: any thread but the audio thread (files are never read there).
class StoredFileReports
{
public:
    using Log = std::function<void (const juce::String& line)>;

    void add (const juce::File& file, const juce::String& problem, const juce::String& outcome);

    // The same, unless this very line was added before: for a file that is
    // found as it was at every look.
    void addOnce (const juce::File& file, const juce::String& problem, const juce::String& outcome);

    // Hands the kept lines to the log, then every later one; nullptr
    // disconnects (lines are kept again).
    void connectLog (Log log);

    // The lines so far, for those who look without a log.
    juce::StringArray getLines() const;

    // The outcome words for a copy kept beside the file.
    static juce::String keptAs (const juce::File& aside);

    // The outcome words for a damaged file that was not kept aside, with
    // why when that is known (StoredFiles::whyLeftInPlace): "it is reached
    // through a symbolic link, so it is left as it is".
    static juce::String leftInPlace (const juce::String& whyLeft);

private:
    juce::CriticalSection lock;
    juce::StringArray lines;
    int numLogged = 0;
    Log connectedLog;
};
