#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, output[0]);

        if (! errorLogPath.empty())
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errorLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        started = spawn (arguments, &actions, processId);
        posix_spawn_file_actions_destroy (&actions);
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
            waitForExit (10000);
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
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);

        if (! errorLogPath.empty())
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errorLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        const bool started = spawn (arguments, &actions, child);
        posix_spawn_file_actions_destroy (&actions);

        if (! started)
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

private:
    long statusKilobytes (const std::string& field) const
    {
        std::ifstream status ("/proc/" + std::to_string (processId) + "/status");

        for (std::string line; std::getline (status, line);)
            if (line.rfind (field, 0) == 0)
                return std::atol (line.c_str() + field.size());

        return 0;
    }

    static bool spawn (const std::vector<std::string>& arguments, const posix_spawn_file_actions_t* actions, pid_t& child)
    {
        std::vector<std::string> copies (arguments);
        std::vector<char*> argv;

        for (auto& argument : copies)
            argv.push_back (argument.data());

        argv.push_back (nullptr);
        return ::posix_spawn (&child, argv[0], actions, nullptr, argv.data(), environ) == 0;
    }

    // "mrv-service listening on ADDRESS port N"; 0 when it never came.
    static int readAnnouncedPort (int stream)
    {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);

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
