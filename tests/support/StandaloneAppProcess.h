#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// Starts the built standalone application the way a user would, but with a
// home folder of the test's own (HOME and XDG_CONFIG_HOME below it) and any
// further environment variables ("NAME=value") the test sets, and ends it the
// way the desktop does: SIGTERM, then waiting for it to exit. Its stderr goes
// to errorOutput when one is given. A launcher runs it when one is given
// (a command the application's path is appended to, such as a small disk's).
// Needs a display (ctest runs under Xvfb).
class StandaloneAppProcess
{
public:
    StandaloneAppProcess (const juce::String& executablePath, const juce::File& homeFolder,
                          std::vector<std::string> extraEnvironment = {}, const juce::File& errorOutput = {},
                          std::vector<std::string> launcher = {})
    {
        extraEnvironment.push_back ("HOME=" + homeFolder.getFullPathName().toStdString());
        extraEnvironment.push_back ("XDG_CONFIG_HOME=" + homeFolder.getChildFile (".config").getFullPathName().toStdString());

        const auto isOverridden = [&extraEnvironment] (const std::string& entry)
        {
            for (const auto& extra : extraEnvironment)
                if (entry.compare (0, extra.find ('=') + 1, extra, 0, extra.find ('=') + 1) == 0)
                    return true;

            return false;
        };

        std::vector<std::string> environment;

        for (char** variable = environ; *variable != nullptr; ++variable)
            if (! isOverridden (*variable))
                environment.push_back (*variable);

        environment.insert (environment.end(), extraEnvironment.begin(), extraEnvironment.end());

        std::vector<char*> environmentPointers;
        for (auto& entry : environment)
            environmentPointers.push_back (entry.data());
        environmentPointers.push_back (nullptr);

        launcher.push_back (executablePath.toStdString());
        std::string program = launcher.front();
        std::vector<char*> arguments;
        for (auto& argument : launcher)
            arguments.push_back (argument.data());
        arguments.push_back (nullptr);

        posix_spawn_file_actions_t fileActions;
        ::posix_spawn_file_actions_init (&fileActions);

        const auto errorPath = errorOutput.getFullPathName().toStdString();
        if (errorOutput != juce::File())
            ::posix_spawn_file_actions_addopen (&fileActions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        started = ::posix_spawn (&processId, program.c_str(), &fileActions, nullptr, arguments.data(), environmentPointers.data()) == 0;
        ::posix_spawn_file_actions_destroy (&fileActions);
    }

    ~StandaloneAppProcess()
    {
        if (started && ! exited)
        {
            ::kill (processId, SIGKILL);
            ::waitpid (processId, nullptr, 0);
        }
    }

    StandaloneAppProcess (const StandaloneAppProcess&) = delete;
    StandaloneAppProcess& operator= (const StandaloneAppProcess&) = delete;

    bool hasStarted() const noexcept { return started; }

    // True while the process has not exited.
    bool isRunning()
    {
        if (! started || exited)
            return false;

        return ! reap (WNOHANG);
    }

    // Waits until the file exists (the application wrote it while starting)
    // and the process still runs.
    bool waitForFile (const juce::File& file, int timeoutMs)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
             juce::Time::getMillisecondCounter() < end;)
        {
            if (! isRunning())
                return false;

            if (file.existsAsFile())
                return true;

            juce::Thread::sleep (50);
        }

        return false;
    }

    // Sends SIGTERM and waits for the exit; true when the process ended by
    // itself within the time.
    bool terminateAndWait (int timeoutMs)
    {
        if (! started || exited)
            return exited;

        ::kill (processId, SIGTERM);
        return waitForExit (timeoutMs);
    }

    // True when the process ended by itself within the time (after the
    // test asked it to end some other way).
    bool waitForExit (int timeoutMs)
    {
        if (! started || exited)
            return exited;

        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
             juce::Time::getMillisecondCounter() < end;)
        {
            if (reap (WNOHANG))
                return true;

            juce::Thread::sleep (50);
        }

        return false;
    }

    long getProcessId() const noexcept { return (long) processId; }

    // After an exit: the exit code, or -1 when a signal ended the process.
    int getExitCode() const noexcept { return exitCode; }

private:
    bool reap (int options)
    {
        int status = 0;

        if (::waitpid (processId, &status, options) != processId)
            return false;

        exited = true;
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        return true;
    }

    pid_t processId = 0;
    bool started = false;
    bool exited = false;
    int exitCode = -1;
};
