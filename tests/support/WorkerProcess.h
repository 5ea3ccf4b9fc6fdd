#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A worker program a test starts beside itself (another instance on the same
// files), never waited on without a deadline: what it writes (standard
// output and error) is read on a thread of its own as it comes, so a worker
// that hangs, or fills its pipe, holds the test up only until its deadline,
// when it is killed.
//
// The framework reports a worker that a signal ended (a crash, or the kill
// at the deadline) as exit code 0, so every worker writes its last words
// (lastWords, through endWith) as it returns from main, and has ended well
// only when it wrote them: finish() checks.
class WorkerProcess
{
public:
    static constexpr const char* lastWords = "worker: ended";

    // A worker's main returns through this once its work is done.
    static int endWith (int status)
    {
        std::printf ("%s\n", lastWords);
        std::fflush (stdout);
        return status;
    }

    explicit WorkerProcess (const juce::StringArray& command)
        : state (std::make_shared<State>())
    {
        started = state->process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

        if (! started)
            return;

        std::thread (readAll, state).detach();
    }

    ~WorkerProcess()
    {
        if (started && state->process.isRunning())
            kill();
    }

    bool hasStarted() const noexcept { return started; }

    // True once the worker has written text, within timeoutMs.
    bool waitForOutput (const juce::String& text, int timeoutMs)
    {
        std::unique_lock<std::mutex> hold (state->mutex);
        const std::string wanted (text.toRawUTF8());
        const auto written = [&]
        { return state->output.find (wanted) != std::string::npos; };
        const auto writtenOrEnded = [&]
        { return written() || state->allRead; };

        state->changed.wait_for (hold, std::chrono::milliseconds (timeoutMs), writtenOrEnded);
        return written();
    }

    struct Result
    {
        bool finished = false; // ended by itself within its time, its last words written
        juce::uint32 exitCode = 0;
        juce::String output; // standard output and error, as written
    };

    // Waits for the worker's end, at most timeoutMs (killed then), and for
    // the rest of what it wrote.
    Result finish (int timeoutMs)
    {
        Result result;

        if (! started)
            return result;

        result.finished = state->process.waitForProcessToFinish (timeoutMs);

        if (! result.finished)
            kill();

        result.exitCode = state->process.getExitCode();

        {
            std::unique_lock<std::mutex> hold (state->mutex);
            const auto allRead = [this]
            { return state->allRead; };
            state->changed.wait_for (hold, std::chrono::milliseconds (outputAfterEndMs), allRead);
            result.output = juce::String::fromUTF8 (state->output.data(), (int) state->output.size());
        }

        result.finished = result.finished && result.output.contains (lastWords);
        return result;
    }

    void kill()
    {
        state->process.kill();
        state->process.waitForProcessToFinish (reapAfterKillMs);
    }

    // Starts the worker and finishes it.
    static Result run (const juce::StringArray& command, int timeoutMs)
    {
        WorkerProcess worker (command);
        return worker.finish (timeoutMs);
    }

private:
    static constexpr int outputAfterEndMs = 10000;
    static constexpr int reapAfterKillMs = 10000;

    struct State
    {
        juce::ChildProcess process;
        std::mutex mutex;
        std::condition_variable changed;
        std::string output;
        bool allRead = false;
    };

    // On a thread of its own, which keeps what it reads from alive: when a
    // worker's own children keep its pipe open past a kill, the reader is
    // let go. A byte at a time: the framework's read waits until it has all
    // it was asked for, and a worker waited on says little.
    static void readAll (std::shared_ptr<State> reading)
    {
        for (;;)
        {
            char byte = 0;
            const int numRead = reading->process.readProcessOutput (&byte, 1);
            const std::lock_guard<std::mutex> hold (reading->mutex);

            if (numRead <= 0)
            {
                reading->allRead = true;
                reading->changed.notify_all();
                return;
            }

            reading->output.push_back (byte);
            reading->changed.notify_all();
        }
    }

    std::shared_ptr<State> state;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (WorkerProcess)
};
