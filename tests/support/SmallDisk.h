#pragma once

#include "support/ServiceProcess.h"

#include <sys/statvfs.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// A small file system of its own (tmpfs, `megabytes` big) mounted on
// `folder` in a mount namespace that a keeper process holds while the
// object lives (a user namespace of the test's own: no root needed).
// Programs run on it through launcher(); outside it, the folder stays
// as it was. isReady() is false where such namespaces are not allowed.
class SmallDisk
{
public:
    SmallDisk (const std::string& folderToUse, int megabytes) : folder (std::filesystem::absolute (folderToUse).string())
    {
        const std::string mountThenWait = "mount -t tmpfs -o size=" + std::to_string (megabytes) + "m tmpfs \"$0\" && exec sleep 3600";
        // Started as a service is, so that it goes with a test that aborts.
        if (! std::filesystem::exists ("/usr/bin/unshare") || ! std::filesystem::exists ("/usr/bin/nsenter")
            || (keeper = ServiceProcess::startHelper ({ "/usr/bin/unshare", "-rm", "/bin/sh", "-c", mountThenWait, folder })) == 0)
            return;

        const auto wanted = (std::int64_t) megabytes * 1024 * 1024;

        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
             ! ready && std::chrono::steady_clock::now() < end && ::waitpid (keeper, nullptr, WNOHANG) == 0;)
        {
            struct statvfs disk = {};
            ready = ::statvfs (insideFolder().c_str(), &disk) == 0 && (std::int64_t) disk.f_blocks * (std::int64_t) disk.f_frsize == wanted;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    ~SmallDisk()
    {
        if (keeper > 0)
        {
            ::kill (keeper, SIGKILL);
            ::waitpid (keeper, nullptr, 0);
        }
    }

    SmallDisk (const SmallDisk&) = delete;
    SmallDisk& operator= (const SmallDisk&) = delete;

    bool isReady() const { return ready; }

    // The command line that runs a program (appended to it) on the disk.
    std::vector<std::string> launcher() const
    {
        return { "/usr/bin/nsenter", "-t", std::to_string (keeper), "-U", "-m", "--" };
    }

    // One run of a command on the disk; its exit code.
    int run (std::vector<std::string> command, const std::string& errorLogPath = {}) const
    {
        auto arguments = launcher();
        arguments.insert (arguments.end(), command.begin(), command.end());
        return ServiceProcess::run (arguments, errorLogPath);
    }

    // What the file system has free, as its users see it.
    std::int64_t freeBytes() const
    {
        struct statvfs disk = {};
        return ::statvfs (insideFolder().c_str(), &disk) == 0 ? (std::int64_t) disk.f_bavail * (std::int64_t) disk.f_frsize : -1;
    }

    // Fills what is free with a file of zeros, as another program
    // writing to the same disk would.
    void fillUp() const
    {
        run ({ "/bin/sh", "-c", "cat /dev/zero >> \"$0\" 2>/dev/null; exit 0", folder + "/ballast" });
    }

    // A copy of a file made beside the disk, on it under the name; its
    // path there (empty when it could not be copied).
    std::string copyIn (const std::string& file, const std::string& name) const
    {
        const auto copy = folder + "/" + name;
        return run ({ "/bin/cp", file, copy }) == 0 ? copy : std::string();
    }

    // A file of the small file system, as this process reaches it.
    std::string pathOf (const std::string& name) const { return insideFolder() + "/" + name; }

    const std::string folder;

private:
    // The folder as the keeper sees it: the small file system.
    std::string insideFolder() const { return "/proc/" + std::to_string (keeper) + "/root" + folder; }

    pid_t keeper = 0;
    bool ready = false;
};
