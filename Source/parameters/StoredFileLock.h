#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Holds a stored file that several instances share (two tracks of one host,
// the plug-in beside the standalone) for one read-modify-write: while it is
// held, no other holder in this process or in another one gets it. A change
// made under it reads the file as it is then, changes that and writes it
// back, so no instance's change overwrites another's.
//
// The lock lives in "<file name>.lock" beside the file (an empty file, left
// there: removing it would let two holders lock two different files). Within
// a process the holder's thread may take it again while it holds it (an
// operation that calls another); other threads wait, and take their turns
// in the order they asked.
//
// Threads: any thread but the audio thread (it waits, up to the timeout).
class StoredFileLock
{
public:
    // Long enough for any change of ours to finish; a program that holds the
    // lock longer has hung, and the change is refused rather than waiting on.
    static constexpr int defaultTimeoutMilliseconds = 5000;

    explicit StoredFileLock (const juce::File& storedFile, int timeoutMilliseconds = defaultTimeoutMilliseconds);
    ~StoredFileLock();

    // False when the time ran out or the lock file could not be made: the
    // caller must then leave the stored file alone.
    bool isLocked() const noexcept { return locked; }

    // Why it is not locked, in words for the user: "<lock file> cannot be
    // opened: <what is wrong>", or that another holder kept it; empty while
    // locked.
    juce::String describeFailure() const;

    // True when the lock file could not be opened at all (rather than being
    // held): waiting again will not help.
    bool lockFileIsUnusable() const noexcept { return problem.isNotEmpty(); }

    static juce::File lockFileFor (const juce::File& storedFile);

    struct Shared;

private:
    juce::File lockFile;
    std::shared_ptr<Shared> shared;
    bool locked = false;
    int waitedMilliseconds = 0;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (StoredFileLock)
};
