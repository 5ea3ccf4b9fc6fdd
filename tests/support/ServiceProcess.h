#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// The built mrv-service (MRV_SERVICE_APP) as a separate process for a test:
// started on a free loopback port (--port 0) with the test's database, its
// port read from the one line it prints; its stderr goes to errorLogPath
// when one is given; `launcher`, when given, is the command line that the
// service's own is appended to (a program that prepares its surroundings
// and then runs it). Plain C++ (no JUCE), so the service's own tests, the
// instrument's tests and the benchmarks share it.
//
// The service dies with the thread that started it (PR_SET_PDEATHSIG): a
// test that aborts or is killed leaves no service behind, holding the test's
// output open and ctest waiting for it. So a service is started on a thread
// that outlives it (the test's own).
class ServiceProcess
{
public:
    ServiceProcess (const std::string& executable, const std::string& databasePath,
                    std::vector<std::string> extraArguments = {}, const std::string& errorLogPath = {},
                    const std::vector<std::string>& launcher = {})
    {
        std::vector<std::string> arguments (launcher);
        arguments.insert (arguments.end(), { executable, "--port", "0", "--db", databasePath });
        arguments.insert (arguments.end(), extraArguments.begin(), extraArguments.end());

        int output[2] = { -1, -1 };

        if (::pipe (output) != 0)
            return;

        ChildOutput childOutput;
        childOutput.standardOutput = output[1];
        childOutput.closed = output[0];
        childOutput.errorLogPath = errorLogPath.empty() ? nullptr : errorLogPath.c_str();

        started = spawn (arguments, childOutput, processId);
        ::close (output[1]);

        if (started)
            port = readAnnouncedPort (output[0]);

        ::close (output[0]);
    }

    ~ServiceProcess() { kill (SIGKILL); }

    ServiceProcess (const ServiceProcess&) = delete;
    ServiceProcess& operator= (const ServiceProcess&) = delete;

    bool isListening() const noexcept { return port > 0; }
    int getPort() const noexcept { return port; }
    pid_t getProcessId() const noexcept { return processId; }

    // The process's resident memory now (VmRSS), in kilobytes; 0 when unknown.
    long residentKilobytes() const { return statusKilobytes ("VmRSS:"); }

    // The process's own memory now (RssAnon): the resident memory without
    // the pages of files it maps (the database, read through a map).
    long ownKilobytes() const { return statusKilobytes ("RssAnon:"); }

    std::string getBaseUrl() const { return "http://127.0.0.1:" + std::to_string (port) + "/"; }

    // Sends the signal (SIGKILL by default) and collects the process.
    void kill (int signalNumber = SIGKILL)
    {
        if (started && ! exited)
        {
            ::kill (processId, signalNumber);
            waitForExit (60000);
        }
    }

    // True once the process has ended (within the time).
    bool waitForExit (int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (started && ! exited)
        {
            int status = 0;

            if (::waitpid (processId, &status, WNOHANG) == processId)
            {
                exited = true;
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
                break;
            }

            if (std::chrono::steady_clock::now() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return exited;
    }

    // After an exit: its code, or -1 when a signal ended it.
    int getExitCode() const noexcept { return exitCode; }

    // One run of the command line to its end (the feed commands); the exit
    // code, or -1 when it could not run or did not end within a minute
    // (it is then killed). Its stderr goes to errorLogPath when one is given.
    static int run (const std::vector<std::string>& arguments, const std::string& errorLogPath = {})
    {
        pid_t child = 0;
        ChildOutput childOutput;
        childOutput.errorLogPath = errorLogPath.empty() ? nullptr : errorLogPath.c_str();

        if (! spawn (arguments, childOutput, child))
            return -1;

        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        while (::waitpid (child, &status, WNOHANG) != child)
        {
            if (std::chrono::steady_clock::now() > end)
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, &status, 0);
                return -1;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // Starts another program that the test needs beside a service, as a
    // service is started (it dies with the thread that started it); its
    // process id, or 0 when it could not be run.
    static pid_t startHelper (const std::vector<std::string>& arguments)
    {
        pid_t child = 0;
        return spawn (arguments, {}, child) ? child : 0;
    }

private:
    long statusKilobytes (const std::string& field) const
    {
        std::ifstream status ("/proc/" + std::to_string (processId) + "/status");

        for (std::string line; std::getline (status, line);)
            if (line.rfind (field, 0) == 0)
                return std::atol (line.c_str() + field.size());

        return 0;
    }

    // What the child's descriptors become before it runs the program (-1 or
    // null: left as they are).
    struct ChildOutput
    {
        int standardOutput = -1;
        int closed = -1;
        const char* errorLogPath = nullptr;
    };

    // fork and exec rather than posix_spawn, which has no way to set the
    // parent-death signal. False when the program could not be run.
    static bool spawn (const std::vector<std::string>& arguments, const ChildOutput& childOutput, pid_t& child)
    {
        std::vector<std::string> copies (arguments);
        std::vector<char*> argv;

        for (auto& argument : copies)
            argv.push_back (argument.data());

        argv.push_back (nullptr);

        // The exec's error comes back through this pipe; a successful exec
        // closes it unwritten.
        int execError[2] = { -1, -1 };

        if (::pipe2 (execError, O_CLOEXEC) != 0)
            return false;

        const auto parent = ::getpid();
        child = ::fork();

        if (child == 0)
        {
            // Only async-signal-safe calls until the exec: another thread of
            // the test may have held a lock at the fork.
            const auto fail = [&execError]
            {
                const int error = errno;
                [[maybe_unused]] const auto written = ::write (execError[1], &error, sizeof (error));
                ::_exit (127);
            };

            ::prctl (PR_SET_PDEATHSIG, SIGKILL);

            if (::getppid() != parent) // it ended before the signal was set
                ::_exit (127);

            if (childOutput.standardOutput >= 0)
                ::dup2 (childOutput.standardOutput, STDOUT_FILENO);

            if (childOutput.closed >= 0)
                ::close (childOutput.closed);

            if (childOutput.errorLogPath != nullptr)
            {
                const int log = ::open (childOutput.errorLogPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);

                if (log < 0 || ::dup2 (log, STDERR_FILENO) < 0)
                    fail();

                ::close (log);
            }

            ::execve (argv[0], argv.data(), environ);
            fail();
        }

        ::close (execError[1]);

        if (child < 0)
        {
            ::close (execError[0]);
            return false;
        }

        int error = 0;
        ssize_t received = 0;

        do
            received = ::read (execError[0], &error, sizeof (error));
        while (received < 0 && errno == EINTR);

        ::close (execError[0]);

        if (received > 0)
        {
            ::waitpid (child, nullptr, 0);
            return false;
        }

        return true;
    }

    // "mrv-service listening on ADDRESS port N"; 0 when it never came.
    static int readAnnouncedPort (int stream)
    {
        std::string line;
        // Far beyond what a start takes on a loaded machine.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);

        while (line.find ('\n') == std::string::npos && std::chrono::steady_clock::now() < end)
        {
            pollfd request { stream, POLLIN, 0 };

            if (::poll (&request, 1, 100) <= 0)
                continue;

            char buffer[256];
            const auto received = ::read (stream, buffer, sizeof (buffer));

            if (received <= 0)
                break;

            line.append (buffer, (size_t) received);
        }

        const auto marker = line.find (" port ");
        return marker == std::string::npos ? 0 : std::atoi (line.c_str() + marker + 6);
    }

    pid_t processId = 0;
    bool started = false;
    bool exited = false;
    int exitCode = -1;
    int port = 0;
};
