#include "parameters/StoredFileLock.h"

#include "platform/FileLock.h"

#include <chrono>
#include <map>
#include <mutex>

// One per lock file in the process. The mutex keeps the threads of this
// process apart (and lets its holder take it again); the file lock, taken by
// the outermost hold only, keeps other processes out. Only the mutex's
// holder touches depth and fileLock.
struct StoredFileLock::Shared
{
    explicit Shared (const juce::File& lockFile) : fileLock (lockFile) {}

    std::recursive_timed_mutex mutex;
    int depth = 0;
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

    if (! shared->mutex.try_lock_for (std::chrono::milliseconds (timeoutMilliseconds)))
        return;

    if (shared->depth == 0)
    {
        // The folder may not exist yet (a first start); the lock file is
        // made in it like the stored file will be.
        storedFile.getParentDirectory().createDirectory();

        if (! shared->fileLock.lock (timeoutMilliseconds))
        {
            problem = shared->fileLock.getProblem();
            shared->mutex.unlock();
            return;
        }
    }

    ++shared->depth;
    locked = true;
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

    if (--shared->depth == 0)
        shared->fileLock.unlock();

    shared->mutex.unlock();
}
