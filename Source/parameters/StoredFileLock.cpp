#include "parameters/StoredFileLock.h"

#include "platform/FileLock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

// One per lock file in the process. The threads of this process take turns
// in the order they asked (a thread that gives the lock up and asks again at
// once never starves one that waits), and the holder's thread may take it
// again; the file lock, taken by the outermost hold only, keeps other
// processes out. Only the holder touches fileLock.
struct StoredFileLock::Shared
{
    explicit Shared (const juce::File& file) : fileLock (file) {}

    std::mutex mutex;
    std::condition_variable turnChanged;
    std::thread::id holder;                   // none while free
    int depth = 0;
    std::deque<std::thread::id> waiting;      // first in line first

    platform::FileLock fileLock;
};

namespace
{
    std::shared_ptr<StoredFileLock::Shared> sharedLockFor (const juce::File& lockFile)
    {
        // A handful of files per process, kept for its life.
        static std::mutex registryLock;
        static std::map<juce::String, std::shared_ptr<StoredFileLock::Shared>> registry;

        const std::lock_guard<std::mutex> hold (registryLock);
        auto& entry = registry[lockFile.getFullPathName()];

        if (entry == nullptr)
            entry = std::make_shared<StoredFileLock::Shared> (lockFile);

        return entry;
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
    shared = sharedLockFor (lockFile);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMilliseconds));
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold (shared->mutex);

    if (shared->holder == self)
    {
        ++shared->depth;
        locked = true;
        return;
    }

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
        locked = true;
        return;
    }

    problem = shared->fileLock.getProblem();
    hold.lock();
    shared->holder = {};
    shared->depth = 0;
    shared->turnChanged.notify_all();
}

juce::String StoredFileLock::describeFailure() const
{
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
    shared->holder = {};
    shared->turnChanged.notify_all();
}
