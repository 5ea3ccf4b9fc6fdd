// mrv-service: the sharing service of MRV-II (cloud files, notifications,
// version check) on one SQLite database.

#include "HttpService.h"
#include "ServiceDatabase.h"
#include "ServiceOptions.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <thread>

namespace
{
    std::string timeNowText()
    {
        const auto now = std::time (nullptr);
        std::tm parts {};
        gmtime_r (&now, &parts);

        char text[32] = {};
        std::strftime (text, sizeof (text), "%Y-%m-%d %H:%M:%S", &parts);
        return text;
    }

    // Every connection is a file descriptor: the soft limit (often 1024) is
    // raised as far as the hard one allows, so that the connection cap and
    // not the descriptor limit decides who is let in.
    void allowConnections (int maximumConnections)
    {
        constexpr rlim_t descriptorsBesideConnections = 64;
        rlimit limit {};

        if (::getrlimit (RLIMIT_NOFILE, &limit) != 0)
            return;

        const auto wanted = std::min (limit.rlim_max, (rlim_t) HttpService::libraryConnectionLimit (maximumConnections)
                                                          + descriptorsBesideConnections);

        if (wanted > limit.rlim_cur)
        {
            limit.rlim_cur = wanted;
            ::setrlimit (RLIMIT_NOFILE, &limit);
        }
    }

    HttpService::Settings settingsFrom (const ServiceOptions& options)
    {
        HttpService::Settings settings;
        settings.maximumConnections = options.maximumConnections;
        settings.maximumConnectionsPerAddress = options.maximumConnectionsPerAddress;
        settings.trustedProxy = options.trustedProxy;
        settings.maximumDatabaseBytes = options.maximumDatabaseMegabytes * 1024 * 1024;
        settings.quotas.total.uploadsPerHour = options.uploadsPerHour;
        settings.quotas.total.uploadsPerDay = options.uploadsPerDay;
        return settings;
    }

    // Large blocks (request bodies, replies, a file's data on its way) are
    // mapped on their own and given back to the system when freed, and a
    // body's room is only taken as it fills: the allocator's own rule moves
    // this threshold up after the first large block is freed, after which
    // they come from heaps that keep their memory, and a few large bodies
    // leave the process at twice the memory it counts.
    void keepLargeBlocksApart()
    {
        constexpr int largeBlockBytes = 128 * 1024;
        ::mallopt (M_MMAP_THRESHOLD, largeBlockBytes);
    }

    // Stops on SIGTERM, SIGINT or SIGHUP. The signals are blocked in every
    // thread and taken by one watcher thread, which may then call anything.
    int serve (ServiceDatabase& database, const ServiceOptions& options)
    {
        sigset_t stopSignals;
        sigemptyset (&stopSignals);
        sigaddset (&stopSignals, SIGTERM);
        sigaddset (&stopSignals, SIGINT);
        sigaddset (&stopSignals, SIGHUP);
        pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

        allowConnections (options.maximumConnections);
        keepLargeBlocksApart();

        HttpService service (database, settingsFrom (options));
        const int port = service.bind (options.bindAddress, options.port);

        if (port < 0)
        {
            std::cerr << "mrv-service: cannot listen on " << options.bindAddress << " port " << options.port << std::endl;
            return 1;
        }

        // Tests read this line to learn the port; it is the only line on stdout.
        std::cout << "mrv-service listening on " << options.bindAddress << " port " << port << std::endl;

        std::thread signalWatcher ([&service, stopSignals]
        {
            int signalNumber = 0;
            sigwait (&stopSignals, &signalNumber);
            service.stop();
        });

        const bool served = service.run();

        // When serving ended by itself, the watcher still waits for a signal.
        pthread_kill (signalWatcher.native_handle(), SIGTERM);
        signalWatcher.join();

        return served ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    signal (SIGPIPE, SIG_IGN);

    std::string error;
    const auto options = ServiceOptions::parse (argc, argv, error);

    if (! options)
    {
        std::cerr << "mrv-service: " << error << "\n\n" << ServiceOptions::usage();
        return 2;
    }

    if (options->command == ServiceOptions::Command::help)
    {
        std::cout << ServiceOptions::usage();
        return 0;
    }

    try
    {
        // Only the service makes its database: an operator's command given
        // a mistyped path must not make an empty one (and its folders) there.
        const bool serving = options->command == ServiceOptions::Command::serve;
        const auto folder = std::filesystem::path (options->databasePath).parent_path();

        if (serving && ! folder.empty())
            std::filesystem::create_directories (folder);

        ServiceDatabase database (options->databasePath,
                                  serving ? ServiceDatabase::Opening::createIfMissing : ServiceDatabase::Opening::existingOnly);

        switch (options->command)
        {
            case ServiceOptions::Command::serve:
                return serve (database, *options);

            case ServiceOptions::Command::addNotification:
                std::cout << database.addNotification ({ 0, options->notificationProduct, options->notificationSystem, timeNowText(),
                                                         options->notificationLink, options->notificationText })
                          << std::endl;
                return 0;

            case ServiceOptions::Command::removeNotification:
                if (database.removeNotification (options->notificationId))
                    return 0;

                std::cerr << "mrv-service: no notification " << options->notificationId << std::endl;
                return 1;

            case ServiceOptions::Command::setVersion:
                database.setLatestVersion (options->versionProduct, options->version);
                return 0;

            case ServiceOptions::Command::removeFile:
            {
                const auto removed = database.removeFile (options->fileId);
                std::cout << removed << std::endl;

                if (removed > 0)
                    return 0;

                std::cerr << "mrv-service: no file " << options->fileId << std::endl;
                return 1;
            }

            case ServiceOptions::Command::removeFilesOfDevice:
                std::cout << database.removeFilesOf (options->ownerKey) << std::endl;
                return 0;

            case ServiceOptions::Command::removeFilesOlderThan:
            {
                constexpr std::int64_t secondsPerDay = 86400;
                std::cout << database.removeFilesUploadedBefore (std::time (nullptr) - options->olderThanDays * secondsPerDay) << std::endl;
                return 0;
            }

            case ServiceOptions::Command::help:
                break;
        }
    }
    catch (const ServiceDatabase::DatabaseError& failure)
    {
        if (failure.isFull())
            std::cerr << "mrv-service: the disk that holds " << options->databasePath << " is full, so the database cannot be used ("
                      << failure.what() << "). Free some room on that disk (1 MB is enough) and try again: from then on the "
                      << "service keeps room aside beside the database, so that it starts and deletes files on a full disk." << std::endl;
        else
            std::cerr << "mrv-service: " << failure.what() << std::endl;

        return 1;
    }
    catch (const std::exception& failure)
    {
        std::cerr << "mrv-service: " << failure.what() << std::endl;
        return 1;
    }

    return 0;
}
