#pragma once

#include <juce_core/juce_core.h>

// Another process on a settings folder's program bank: the worker program
// (tests/workers/ProgramBankWorker.cpp), as the plug-in beside the
// standalone, or as a program that hangs while it holds the bank's lock.
namespace bankWorker
{
    inline juce::StringArray commandFor (const juce::File& settingsFolder, const juce::StringArray& arguments)
    {
        juce::StringArray command { MRV_PROGRAM_BANK_WORKER, settingsFolder.getFullPathName() };
        command.addArray (arguments);
        return command;
    }

    struct Result
    {
        bool finished = false;
        juce::uint32 exitCode = 0;
        juce::String output;
    };

    // Runs it to its end (killed after timeoutMs).
    inline Result run (const juce::File& settingsFolder, const juce::StringArray& arguments, int timeoutMs = 60000)
    {
        Result result;
        juce::ChildProcess worker;

        if (! worker.start (commandFor (settingsFolder, arguments), juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;

        // Output first: a worker blocked on a full pipe would never end.
        result.output = worker.readAllProcessOutput();
        result.finished = worker.waitForProcessToFinish (timeoutMs);

        if (! result.finished)
            worker.kill();

        result.exitCode = worker.getExitCode();
        return result;
    }

    // Holds the bank file's lock for its life, as a program that hangs
    // while holding it: every wait for the lock runs out meanwhile.
    class LockHolder
    {
    public:
        explicit LockHolder (const juce::File& settingsFolder)
            : held (settingsFolder.getChildFile ("held")), release (settingsFolder.getChildFile ("release"))
        {
            held.deleteFile();
            release.deleteFile();

            if (! worker.start (commandFor (settingsFolder, { "hold-lock" }), 0))
                return;

            for (int waited = 0; waited < 10000 && ! held.exists(); waited += 5)
                juce::Thread::sleep (5);
        }

        ~LockHolder() { letGo(); }

        bool isHolding() const { return held.exists() && worker.isRunning(); }

        void letGo()
        {
            if (! worker.isRunning())
                return;

            release.create();

            if (! worker.waitForProcessToFinish (10000))
                worker.kill();

            held.deleteFile();
            release.deleteFile();
        }

    private:
        juce::File held, release;
        juce::ChildProcess worker;
    };
}
