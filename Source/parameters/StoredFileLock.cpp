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

    platform::FileLock fileLock;
    bool lost = false; // its lock file was found removed or replaced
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
        shared->lost = false;
        locksHeldByThisThread().push_back (shared.get());
        locked = true;
        return;
    }

    problem = shared->fileLock.getProblem();
    hold.lock();
    shared->holder = {};
    shared->depth = 0;
    shared->turnChanged.notify_all();
}

bool StoredFileLock::wasLost() const noexcept
{
    return locked && shared->lost;
}

juce::String StoredFileLock::describeFailure() const
{
    if (wasLost())
        return "its lock file " + lockFile.getFileName()
               + " was removed (or replaced) by another program while the change was being made";

    if (locked)
        return {};

    if (problem.isNotEmpty())
        return "its lock file " + lockFile.getFileName() + " cannot be opened: " + problem;

    return "another instance of MRV-II (or another program) is holding its lock file " + lockFile.getFileName()
         + (waitedMilliseconds > 0 ? " (waited " + juce::String (waitedMilliseconds) + " ms)" : juce::String());
}

StoredFileLock::~StoredFileLock()
{
    if (! locked)
        return;

    const std::lock_guard<std::mutex> hold (shared->mutex);

    if (--shared->depth > 0)
        return;

    shared->fileLock.unlock();
    shared->lost = false;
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

    for (const auto* hold : held)
    {
        if (hold->lost)
            return false;

        folders.push_back (hold->fileLock.getFile().getParentDirectory().getFullPathName());
    }

    std::sort (folders.begin(), folders.end());
    folders.erase (std::unique (folders.begin(), folders.end()), folders.end());

    std::vector<std::unique_ptr<platform::FolderLock>> folderLocks;

    for (const auto& folder : folders)
    {
        folderLocks.push_back (std::make_unique<platform::FolderLock> (juce::File (folder), folderLockMilliseconds));

        if (! folderLocks.back()->wasHad())
            return false;
    }

    for (auto* hold : held)
    {
        if (! hold->fileLock.keepsPath())
        {
            hold->lost = true;
            return false;
        }
    }

    const bool committed = commit();

    // The stored files as this change left them: another holder's change
    // from now on shows as another version.
    for (auto* hold : held)
        hold->fileLock.guardedFileChanged();

    return committed;
}
