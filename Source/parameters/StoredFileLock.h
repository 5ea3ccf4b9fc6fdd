#pragma once

#include <juce_core/juce_core.h>

#include <functional>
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
// Another program may remove the lock file all the same (a clean-up or sync
// tool). The next taker then locks a new file at the path while the holder
// still holds the old one, so a hold counts only while it holds the path:
// checked when it is taken, and again before each change that StoredFiles
// makes while it is held (commitWhileHeld), both under the lock of the
// folder. A holder whose lock file went takes the path back when nobody else
// can have changed the file meanwhile (the lock file now there is free and
// the file is the version it last saw); otherwise the hold is lost and makes
// no change, and the caller takes the lock anew and makes its whole change
// again (runUnderLock), reading the file as it is then. So is a hold whose
// folder lock another program kept longer than folderLockMilliseconds. A
// folder that cannot be locked at all is never passed over: the lock is not
// had, and describeFailure names the folder.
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
    // opened: <what is wrong>", that its folder cannot be locked, or that
    // another holder kept the lock file or the folder; empty while locked.
    juce::String describeFailure() const;

    // True when the lock file or its folder cannot be locked at all (rather
    // than being held): waiting again will not help.
    bool lockFileIsUnusable() const noexcept { return problem.isNotEmpty(); }

    // True once a change under this hold found the lock file removed or
    // replaced, or its folder's lock not to be had: nothing more is changed
    // under it (describeFailure says why).
    bool wasLost() const noexcept;

    // Lost, and this is the outermost hold of its thread, which may take
    // the lock anew (an inner hold leaves that to the outer one).
    bool mayTakeAgain() const noexcept { return outermost && wasLost(); }

    static juce::File lockFileFor (const juce::File& storedFile);

    // Makes one change to stored files (a rename that puts a file in place
    // or moves one aside) while every StoredFileLock this thread holds still
    // holds its path (taken back where that is safe), checked under the lock
    // of its folder so that no other taker checks a new lock file in
    // between. When one was lost (or its folder's lock not had), nothing is
    // changed and false is returned. Without any hold the change is simply
    // made.
    static bool commitWhileHeld (const std::function<bool()>& commit);

    // Why the last commitWhileHeld of this thread that refused made no
    // change, in describeFailure's words.
    static juce::String whyNothingWasCommitted();

    // True while a hold of this thread is lost: a write refused meanwhile
    // failed for the lock, not for the file, and its change is made again.
    static bool thisThreadHoldsALostLock();

    // How long a change waits for the folder's lock, which others hold only
    // for a check or a rename.
    static constexpr int folderLockMilliseconds = 1000;

    // Runs change (const StoredFileLock&), which reads the stored file,
    // changes it and writes it, under the file's lock; while the lock turns
    // out lost in it, the lock is taken anew and the change made again on
    // the file as it is then, within timeoutMilliseconds in all. Returns the
    // last run's result; the lock it ran under says whether it was had.
    template <typename Change>
    static auto runUnderLock (const juce::File& storedFile, int timeoutMilliseconds, Change&& change)
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);

        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();
            const StoredFileLock lock (storedFile, giveUpAt > now ? (int) (giveUpAt - now) : 0);
            auto result = change (lock);

            if (! lock.mayTakeAgain() || juce::Time::getMillisecondCounter() >= giveUpAt)
                return result;
        }
    }

    struct Shared;

private:
    juce::File lockFile;
    std::shared_ptr<Shared> shared;
    bool locked = false;
    bool outermost = false;
    int waitedMilliseconds = 0;
    bool folderTimedOut = false; // not locked: another holder kept the folder's lock
    juce::String problem;        // not locked: the lock file's (or, with folderProblem, the folder's) problem
    bool folderProblem = false;

    JUCE_DECLARE_NON_COPYABLE (StoredFileLock)
};
