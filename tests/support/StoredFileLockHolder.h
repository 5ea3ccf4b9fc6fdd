#pragma once

#include <juce_core/juce_core.h>

// Another process holding the locks of stored files, as a second instance
// in the middle of a save, or a program that hangs while it holds them
// (tests/workers/StoredSettingsWorker.cpp, "hold-lock"): every wait for
// those locks runs out until letGo.
class StoredFileLockHolder
{
public:
    explicit StoredFileLockHolder (const juce::Array<juce::File>& storedFiles)
        : release (juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("mrv-lock-release-" + juce::Uuid().toString()))
    {
        juce::StringArray command { MRV_STORED_SETTINGS_WORKER, "hold-lock", release.getFullPathName() };

        for (const auto& file : storedFiles)
            command.add (file.getFullPathName());

        if (! worker.start (command, juce::ChildProcess::wantStdOut))
            return;

        // "held" once it holds them all; nothing when it could not.
        char said[5] {};
        holding = worker.readProcessOutput (said, (int) sizeof (said)) == (int) sizeof (said);
    }

    ~StoredFileLockHolder() { letGo(); }

    StoredFileLockHolder (const StoredFileLockHolder&) = delete;
    StoredFileLockHolder& operator= (const StoredFileLockHolder&) = delete;

    bool isHolding() const { return holding; }

    void letGo()
    {
        if (worker.isRunning())
        {
            release.create();

            if (! worker.waitForProcessToFinish (30000))
                worker.kill();
        }

        release.deleteFile();
        holding = false;
    }

private:
    juce::File release;
    juce::ChildProcess worker;
    bool holding = false;
};
