#include "parameters/StoredFileLock.h"

#include "platform/FileLock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// One per lock file in the process. The threads of this process take turns
// in the order they asked (a thread that gives the lock up and asks again at
// once never starves one that waits), and the holder's thread may take it
// again; the file lock, taken by the outermost hold only, keeps other
// processes out. Only the holder touches fileLock and lost.
struct StoredFileLock::Shared
{
    Shared (const juce::File& lockFile, const juce::File& storedFile) : fileLock (lockFile, storedFile) {}

    std::mutex mutex;
    std::condition_variable turnChanged;
    std::thread::id holder;                   // none while free
    int depth = 0;
    std::deque<std::thread::id> waiting;      // first in line first

    // Why a hold was found lost: nothing more is changed under it.
    enum class Loss
    {
        none,
        lockFileGone,   // its lock file was removed or replaced
        folderTimedOut, // another holder kept the folder's lock all the time
        folderUnusable  // the folder could not be locked at all (folderProblem says why)
    };

    platform::FileLock fileLock;
    Loss lost = Loss::none;
    juce::String folderProblem;
};

namespace
{
    std::shared_ptr<StoredFileLock::Shared> sharedLockFor (const juce::File& lockFile, const juce::File& storedFile)
    {
        // A handful of files per process, kept for its life.
        static std::mutex registryLock;
        static std::map<juce::String, std::shared_ptr<StoredFileLock::Shared>> registry;

        const std::lock_guard<std::mutex> hold (registryLock);
        auto& entry = registry[lockFile.getFullPathName()];

        if (entry == nullptr)
            entry = std::make_shared<StoredFileLock::Shared> (lockFile, storedFile);

        return entry;
    }

    // The locks this thread holds (outermost holds), for the check before a
    // change. Each Shared lives as long as the process.
    std::vector<StoredFileLock::Shared*>& locksHeldByThisThread()
    {
        thread_local std::vector<StoredFileLock::Shared*> held;
        return held;
    }

    juce::String& lastRefusalOfThisThread()
    {
        thread_local juce::String refusal;
        return refusal;
    }

    juce::String folderNameOf (const juce::File& lockFile)
    {
        return lockFile.getParentDirectory().getFullPathName();
    }

    // A hold found lost, in describeFailure's words.
    juce::String describeLoss (const StoredFileLock::Shared& shared)
    {
        using Loss = StoredFileLock::Shared::Loss;
        const auto& lockFile = shared.fileLock.getFile();

        switch (shared.lost)
        {
            case Loss::folderTimedOut:
                return "another program kept its folder " + folderNameOf (lockFile) + " locked for more than "
                       + juce::String (StoredFileLock::folderLockMilliseconds) + " ms while the change was being made";

            case Loss::folderUnusable:
                return "its folder " + folderNameOf (lockFile) + " cannot be locked (" + shared.folderProblem + ")";

            case Loss::lockFileGone:
            case Loss::none:
                break;
        }

        return "its lock file " + lockFile.getFileName()
               + " was removed (or replaced) by another program while the change was being made";
    }
}

juce::File StoredFileLock::lockFileFor (const juce::File& storedFile)
{
    return storedFile.getSiblingFile (storedFile.getFileName() + ".lock");
}

StoredFileLock::StoredFileLock (const juce::File& storedFile, int timeoutMilliseconds)
    : waitedMilliseconds (timeoutMilliseconds)
{
    if (storedFile == juce::File())
        return;

    lockFile = lockFileFor (storedFile);
    shared = sharedLockFor (lockFile, storedFile);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMilliseconds));
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold (shared->mutex);

    if (shared->holder == self)
    {
        ++shared->depth;
        locked = true;
        return;
    }

    outermost = true;

    shared->waiting.push_back (self);

    const bool myTurn = shared->turnChanged.wait_until (hold, deadline, [this, self]
    {
        return shared->holder == std::thread::id() && shared->waiting.front() == self;
    });

    shared->waiting.erase (std::find (shared->waiting.begin(), shared->waiting.end(), self));

    if (! myTurn)
    {
        shared->turnChanged.notify_all();
        return;
    }

    shared->holder = self;
    shared->depth = 1;
    hold.unlock();

    // The folder may not exist yet (a first start); the lock file is made in
    // it like the stored file will be.
    storedFile.getParentDirectory().createDirectory();

    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());

    if (shared->fileLock.lock ((int) juce::jmax ((std::chrono::milliseconds::rep) 0, remaining.count())))
    {
        shared->lost = Shared::Loss::none;
        locksHeldByThisThread().push_back (shared.get());
        locked = true;
        return;
    }

    using Failure = platform::FileLock::Failure;
    const auto failure = shared->fileLock.getFailure();
    folderTimedOut = failure == Failure::folderTimedOut;
    folderProblem = failure == Failure::folderUnusable;
    problem = failure == Failure::lockFileUnusable || folderProblem ? shared->fileLock.getProblem() : juce::String();
    hold.lock();
    shared->holder = {};
    shared->depth = 0;
    shared->turnChanged.notify_all();
}

bool StoredFileLock::wasLost() const noexcept
{
    return locked && shared->lost != Shared::Loss::none;
}

juce::String StoredFileLock::describeFailure() const
{
    if (wasLost())
        return describeLoss (*shared);

    if (locked)
        return {};

    const auto waited = waitedMilliseconds > 0 ? " (waited " + juce::String (waitedMilliseconds) + " ms)" : juce::String();

    if (folderProblem)
        return "its folder " + folderNameOf (lockFile) + " cannot be locked (" + problem + ")";

    if (problem.isNotEmpty())
        return "its lock file " + lockFile.getFileName() + " cannot be opened: " + problem;

    if (folderTimedOut)
        return "another program kept its folder " + folderNameOf (lockFile) + " locked" + waited;

    return "another instance of MRV-II (or another program) is holding its lock file " + lockFile.getFileName() + waited;
}

juce::String StoredFileLock::whyNothingWasCommitted()
{
    return lastRefusalOfThisThread();
}

bool StoredFileLock::thisThreadHoldsALostLock()
{
    const auto& held = locksHeldByThisThread();
    return std::any_of (held.begin(), held.end(), [] (const Shared* hold)
                        { return hold->lost != Shared::Loss::none; });
}

StoredFileLock::~StoredFileLock()
{
    if (! locked)
        return;

    const std::lock_guard<std::mutex> hold (shared->mutex);

    if (--shared->depth > 0)
        return;

    shared->fileLock.unlock();
    shared->lost = Shared::Loss::none;
    auto& held = locksHeldByThisThread();
    held.erase (std::remove (held.begin(), held.end(), shared.get()), held.end());
    shared->holder = {};
    shared->turnChanged.notify_all();
}

bool StoredFileLock::commitWhileHeld (const std::function<bool()>& commit)
{
    const auto& held = locksHeldByThisThread();

    if (held.empty())
        return commit();

    // Each folder once, in one order: a second lock on one folder would wait
    // for the first, and two takers locking two folders in turn for each other.
    std::vector<juce::String> folders;

    const auto refuse = [] (const Shared& hold)
    {
        lastRefusalOfThisThread() = describeLoss (hold);
        return false;
    };

    for (const auto* hold : held)
    {
        if (hold->lost != Shared::Loss::none)
            return refuse (*hold);

        folders.push_back (folderNameOf (hold->fileLock.getFile()));
    }

    std::sort (folders.begin(), folders.end());
    folders.erase (std::unique (folders.begin(), folders.end()), folders.end());

    std::vector<std::unique_ptr<platform::FolderLock>> folderLocks;

    for (const auto& folder : folders)
    {
        folderLocks.push_back (std::make_unique<platform::FolderLock> (juce::File (folder), folderLockMilliseconds));
        const auto& folderLock = *folderLocks.back();

        if (folderLock.wasHad())
            continue;

        // Nothing is changed without the check: the holds in that folder
        // are lost, so that their change is made again under a new lock (or
        // refused, naming the folder).
        const Shared* inFolder = held.front();

        for (auto* hold : held)
        {
            if (folderNameOf (hold->fileLock.getFile()) != folder)
                continue;

            hold->lost = folderLock.timedOut() ? Shared::Loss::folderTimedOut : Shared::Loss::folderUnusable;
            hold->folderProblem = folderLock.getProblem();
            inFolder = hold;
        }

        return refuse (*inFolder);
    }

    for (auto* hold : held)
    {
        if (! hold->fileLock.keepsPath())
        {
            hold->lost = Shared::Loss::lockFileGone;
            return refuse (*hold);
        }
    }

    const bool committed = commit();

    // The stored files as this change left them: another holder's change
    // from now on shows as another version.
    for (auto* hold : held)
        hold->fileLock.guardedFileChanged();

    return committed;
}
