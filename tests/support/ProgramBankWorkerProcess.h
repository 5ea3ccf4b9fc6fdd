#pragma once

#include "support/WorkerProcess.h"

#include <juce_core/juce_core.h>

#include <memory>

// Another process on a settings folder's program bank: the worker program
// (tests/workers/ProgramBankWorker.cpp), as the plug-in beside the
// standalone, or as a program that hangs while it holds the bank's lock.
namespace bankWorker
{
    // The worker writes this once it holds the lock (hold-lock).
    constexpr const char* holdingWords = "holding the lock";

    // The worker writes this each time an edit was refused as busy, before
    // it tries again.
    constexpr const char* busyWords = "refused as busy, trying again";

#ifdef MRV_PROGRAM_BANK_WORKER
    inline juce::StringArray commandFor (const juce::File& settingsFolder, const juce::StringArray& arguments)
    {
        juce::StringArray command { MRV_PROGRAM_BANK_WORKER, settingsFolder.getFullPathName() };
        command.addArray (arguments);
        return command;
    }

    struct Worker : WorkerProcess
    {
        Worker (const juce::File& settingsFolder, const juce::StringArray& arguments)
            : WorkerProcess (commandFor (settingsFolder, arguments)) {}
    };

    // Runs it to its end (killed after timeoutMs).
    inline WorkerProcess::Result run (const juce::File& settingsFolder, const juce::StringArray& arguments, int timeoutMs = 60000)
    {
        return WorkerProcess::run (commandFor (settingsFolder, arguments), timeoutMs);
    }

    // Holds the bank file's lock for its life, as a program that hangs
    // while holding it: every wait for the lock runs out meanwhile.
    class LockHolder
    {
    public:
        explicit LockHolder (const juce::File& settingsFolder)
            : release (settingsFolder.getChildFile ("release"))
        {
            release.deleteFile();

            worker = std::make_unique<Worker> (settingsFolder, juce::StringArray { "hold-lock" });
            holding = worker->waitForOutput (holdingWords, 10000);
        }

        ~LockHolder() { letGo(); }

        bool isHolding() const { return holding; }

        void letGo()
        {
            if (! holding)
                return;

            release.create();
            worker->finish (10000);
            holding = false;
            release.deleteFile();
        }

    private:
        juce::File release;
        std::unique_ptr<Worker> worker;
        bool holding = false;
    };
#endif
}
