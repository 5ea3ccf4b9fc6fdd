#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

// A clean-up or sync tool that deletes lock files while instances hold them:
// every few milliseconds, on a thread of its own, every "*.lock" file in one
// folder (the test's own), until it goes.
class LockFileRemover
{
public:
    explicit LockFileRemover (const juce::File& folderToClean, int intervalMilliseconds = 2)
        : folder (folderToClean), interval (intervalMilliseconds)
    {
        remover = std::thread ([this]
                               { run(); });
    }

    ~LockFileRemover()
    {
        stopping = true;
        remover.join();
    }

    LockFileRemover (const LockFileRemover&) = delete;
    LockFileRemover& operator= (const LockFileRemover&) = delete;

    // How many lock files it removed so far.
    int getRemovals() const noexcept { return removals.load(); }

private:
    void run()
    {
        while (! stopping)
        {
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.lock", juce::File::findFiles))
                if (entry.getFile().deleteFile())
                    ++removals;

            juce::Thread::sleep (interval);
        }
    }

    const juce::File folder;
    const int interval;
    std::atomic<bool> stopping { false };
    std::atomic<int> removals { 0 };
    std::thread remover;
};
