// mrv-service under load: the built program on a free loopback port, its
// database seeded with 10,000 shared programs, asked over HTTP as the
// instrument asks it (a new connection per request). Goals: the list (the
// newest 2,000 of the 10,000) in under 50 ms; 200 requests a second from 20
// concurrent clients without an error.

#include "CloudScript.h"
#include "ServiceDatabase.h"
#include "support/ServiceProcess.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace
{
    constexpr int storedPrograms = 10000;
    constexpr int storedMaps = 50;
    constexpr int concurrentClients = 20;
    constexpr int requestsPerClient = 10;
    const std::string cloudPath = "/Products/MRV-2/cloud/cloud.asp";
    const std::string ownDeviceId = "YmVuY2htYXJrLWRldmljZS0wMDAwMDAwMDAwMDAwMDA=";

    // Rows straight into the tables in one transaction (10,000 saves through
    // the service would take as many synced commits).
    void seed (const std::string& path)
    {
        ServiceDatabase schema (path);   // creates the tables

        sqlite3* database = nullptr;
        sqlite3_open (path.c_str(), &database);
        sqlite3_exec (database, "BEGIN", nullptr, nullptr, nullptr);

        sqlite3_stmt* insertFile = nullptr;
        sqlite3_stmt* insertData = nullptr;
        sqlite3_prepare_v2 (database, "INSERT INTO files (file_type, file_name, file_notes, user_name, owner_key, uploaded) "
                                      "VALUES (?1, ?2, 'A program shared for the benchmark', ?3, ?4, 1709596800)", -1, &insertFile, nullptr);
        sqlite3_prepare_v2 (database, "INSERT INTO file_data (id, data) VALUES (?1, ?2)", -1, &insertData, nullptr);

        const std::string data (2048, 'Q');

        for (int i = 0; i < storedPrograms + storedMaps; ++i)
        {
            const auto name = "Program & Co <" + std::to_string (i) + ">";
            const auto user = "User " + std::to_string (i % 300);
            const auto owner = std::string (64, (char) ('a' + i % 26));
            sqlite3_bind_int (insertFile, 1, i < storedPrograms ? 1 : 2);
            sqlite3_bind_text (insertFile, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text (insertFile, 3, user.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text (insertFile, 4, owner.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step (insertFile);
            sqlite3_reset (insertFile);

            sqlite3_bind_int64 (insertData, 1, sqlite3_last_insert_rowid (database));
            sqlite3_bind_text (insertData, 2, data.c_str(), (int) data.size(), SQLITE_STATIC);
            sqlite3_step (insertData);
            sqlite3_reset (insertData);
        }

        sqlite3_finalize (insertFile);
        sqlite3_finalize (insertData);
        sqlite3_exec (database, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close (database);
    }

    // One service for every benchmark of the run, ended with the program.
    struct SeededService
    {
        SeededService()
        {
            folder = std::filesystem::temp_directory_path() / ("mrv-service-bench-" + std::to_string (::getpid()));
            std::filesystem::create_directories (folder);
            const auto path = (folder / "service.db").string();
            seed (path);
            process = std::make_unique<ServiceProcess> (MRV_SERVICE_APP, path);
        }

        ~SeededService()
        {
            process.reset();
            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
        }

        std::filesystem::path folder;
        std::unique_ptr<ServiceProcess> process;
    };

    SeededService& service()
    {
        static SeededService seeded;
        return seeded;
    }

    // One request as the instrument makes it (a new connection, no
    // compressed reply), through a bare socket so that the client's own work
    // stays out of the figures. The status, or 0; bodyBytes counts the reply.
    int get (int port, const std::string& path, size_t& replyBytes)
    {
        const int socket = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

        int status = 0;

        if (::connect (socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        {
            const auto request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
            ::send (socket, request.data(), request.size(), MSG_NOSIGNAL);

            std::string head;
            char buffer[65536];

            for (ssize_t received; (received = ::recv (socket, buffer, sizeof (buffer), 0)) > 0;)
            {
                if (head.size() < 16)
                    head.append (buffer, (size_t) std::min<ssize_t> (received, 16));

                replyBytes += (size_t) received;
            }

            if (head.rfind ("HTTP/1.1 ", 0) == 0)
                status = std::atoi (head.c_str() + 9);
        }

        ::close (socket);
        return status;
    }
}

static void ServiceListOfTenThousandFiles (benchmark::State& state)
{
    auto& seeded = service();

    if (! seeded.process->isListening())
    {
        state.SkipWithError ("mrv-service did not start");
        return;
    }

    const auto path = cloudPath + "?a=list&ftp=1&did=" + ownDeviceId;
    size_t bytes = 0;

    for (auto _ : state)
    {
        if (get (seeded.process->getPort(), path, bytes) != 200)
        {
            state.SkipWithError ("list failed");
            return;
        }
    }

    state.SetBytesProcessed ((int64_t) bytes);
    state.counters["files"] = (double) std::min<std::int64_t> (storedPrograms, CloudScript::maximumListedFiles);
}
BENCHMARK (ServiceListOfTenThousandFiles)->Unit (benchmark::kMillisecond)->UseRealTime();

static void ServiceTwentyConcurrentClients (benchmark::State& state)
{
    auto& seeded = service();

    if (! seeded.process->isListening())
    {
        state.SkipWithError ("mrv-service did not start");
        return;
    }

    const int port = seeded.process->getPort();
    const std::string paths[] = {
        cloudPath + "?a=list&ftp=2&did=" + ownDeviceId,
        cloudPath + "?a=find&did=" + ownDeviceId,
        cloudPath + "?a=load&fid=" + std::to_string (storedPrograms + 1),
        "/check_notifications.asp",
        "/verifyversion.asp?PID=MRV2",
        "/",
    };

    int64_t failures = 0;

    for (auto _ : state)
    {
        std::atomic<int> failed { 0 };
        std::vector<std::thread> clients;

        for (int c = 0; c < concurrentClients; ++c)
            clients.emplace_back ([&, c]
            {
                size_t replyBytes = 0;

                for (int i = 0; i < requestsPerClient; ++i)
                    failed += get (port, paths[(size_t) (c + i) % std::size (paths)], replyBytes) != 200 ? 1 : 0;
            });

        for (auto& client : clients)
            client.join();

        failures += failed;
    }

    if (failures > 0)
        state.SkipWithError ("requests failed");

    state.SetItemsProcessed (state.iterations() * concurrentClients * requestsPerClient);
    state.counters["failures"] = (double) failures;
}
BENCHMARK (ServiceTwentyConcurrentClients)->Unit (benchmark::kMillisecond)->UseRealTime();
