// The built mrv-service as users run it: a process on a loopback port.

#include "ServiceDatabase.h"
#include "service/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using serviceTest::cloudPath;
using serviceTest::clientFor;
using serviceTest::formEscaped;
using serviceTest::saveBody;

namespace
{
    struct RunningService
    {
        serviceTest::ScratchDirectory scratch;
        std::string databasePath = scratch.file ("service.db");
        ServiceProcess process { MRV_SERVICE_APP, databasePath };
    };

    // Uploaders, each from a network of its own (within its upload quota),
    // sharing program-sized files one after another until the service is
    // gone or they are stopped; the names of the files whose upload was
    // answered 200.
    class Uploaders
    {
    public:
        Uploaders (int port, int count, int firstNetwork)
        {
            for (int t = 0; t < count; ++t)
                threads.emplace_back ([this, port, t, firstNetwork]
                {
                    auto client = clientFor (port, "127.0." + std::to_string (firstNetwork + t) + ".1");
                    const std::string data (4000, 'Q');

                    for (int i = 0; ! stopped; ++i)
                    {
                        const auto name = "File " + std::to_string (t) + "-" + std::to_string (i);
                        const auto reply = client.postForm (cloudPath, saveBody (serviceTest::newDeviceId(), "Abcd", 1, name, "", data));

                        if (! reply)
                            break;   // the service is gone

                        if (reply->status == 200)
                        {
                            const std::lock_guard<std::mutex> guard (lock);
                            answered.insert (name);
                        }
                    }
                });
        }

        ~Uploaders() { stop(); }

        // Whether that many uploads were answered within a minute.
        bool waitForAnswers (std::size_t count)
        {
            for (const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (1); std::chrono::steady_clock::now() < end;)
            {
                {
                    const std::lock_guard<std::mutex> guard (lock);

                    if (answered.size() >= count)
                        return true;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            return false;
        }

        std::set<std::string> stop()
        {
            stopped = true;

            for (auto& thread : threads)
                if (thread.joinable())
                    thread.join();

            return answered;
        }

    private:
        std::mutex lock;
        std::set<std::string> answered;
        std::atomic<bool> stopped { false };
        std::vector<std::thread> threads;
    };

    // The database is sound and holds every file whose upload was answered.
    void expectAllStored (const std::string& databasePath, const std::set<std::string>& answered)
    {
        ServiceDatabase database (databasePath);
        EXPECT_EQ (database.integrityCheck(), "ok");

        std::set<std::string> stored;
        database.forEachFile (1, [&stored] (const auto& file) { stored.insert (std::string (file.fileName)); });

        for (const auto& name : answered)
            EXPECT_EQ (stored.count (name), 1u) << name;
    }
}

TEST (ServiceProcess, AnswersOnlyItsAddressesWithShortTexts)
{
    RunningService service;
    ASSERT_TRUE (service.process.isListening());
    auto client = clientFor (service.process.getPort());

    const auto probe = client.get ("/");
    ASSERT_TRUE (probe);
    EXPECT_EQ (probe->status, 200);

    struct Case { const char* method; std::string path; int status; };
    const Case cases[] = {
        { "GET",  "/Products/",                                 404 },
        { "GET",  "/Products/MRV-2/cloud/",                     404 },
        { "GET",  "/Products/MRV-2/cloud/cloudXasp?a=find",     404 },
        { "GET",  "/../../etc/passwd",                          404 },
        { "GET",  "/service.db",                                404 },
        { "PUT",  cloudPath,                                    404 },
        { "GET",  std::string (cloudPath) + "?a=list&ftp=9",    400 },
        { "GET",  std::string (cloudPath) + "?a=load&fid=abc",  400 },
        { "GET",  std::string (cloudPath) + "?a=%G0",           400 },
        { "GET",  "/verifyversion.asp",                         400 },
        { "GET",  std::string (cloudPath) + "?a=list&ftp=1&x=" + std::string (9000, 'x'), 414 },
    };

    for (const auto& c : cases)
    {
        const auto reply = std::string (c.method) == "PUT" ? client.request ("PUT", c.path, { { "Content-Type", "text/plain" } }, "x") : client.get (c.path);
        ASSERT_TRUE (reply) << c.path;
        EXPECT_EQ (reply->status, c.status) << c.path;
        EXPECT_LT (reply->body.size(), 100u) << c.path;
        EXPECT_FALSE (reply->hasHeader ("EXCEPTION_WHAT")) << c.path;
    }

    // Oversized and compressed bodies are refused before they are read whole.
    const auto oversized = client.postForm (cloudPath, std::string (5 * 1024 * 1024, 'a'));
    ASSERT_TRUE (oversized);
    EXPECT_EQ (oversized->status, 413);

    // A form the size of a shared program is read whole (the library on its
    // own reads form bodies only up to 8 KB).
    const auto programSized = client.postForm (cloudPath, saveBody (serviceTest::newDeviceId(), "Abcd", 1, "Large", "", std::string (40000, 'A')));
    ASSERT_TRUE (programSized);
    EXPECT_EQ (programSized->status, 200) << programSized->body;

    const auto compressed = client.postForm (cloudPath, "a=save", { { "Content-Encoding", "gzip" } });
    ASSERT_TRUE (compressed);
    EXPECT_EQ (compressed->status, 415);
}

TEST (ServiceProcess, StopsCleanlyOnSigterm)
{
    RunningService service;
    ASSERT_TRUE (service.process.isListening());

    auto client = clientFor (service.process.getPort());
    ASSERT_EQ (client.postForm (cloudPath, saveBody (serviceTest::newDeviceId(), "Abcd", 1, "Kept", "", "QUJD"))->status, 200);

    service.process.kill (SIGTERM);
    ASSERT_TRUE (service.process.waitForExit (rawHttp::patientReplyMs));
    EXPECT_EQ (service.process.getExitCode(), 0);

    // Everything is in the database's own file: the log keeps only its
    // room, nothing that could be read into a copy put in the file's place,
    // and a copy of the file alone (a backup put back) holds the upload.
    EXPECT_EQ (serviceTest::logHeaderOf (service.databasePath), std::string (32, '\0'));
    const auto copy = service.scratch.file ("copy.db");
    std::filesystem::copy_file (service.databasePath, copy);
    EXPECT_EQ (ServiceDatabase (copy).loadFileData (1), "QUJD");
}

// After a kill the log holds changes the database's file does not have yet,
// and nothing in it says which database it belongs to: a backup put back
// as the README says (the log and its index removed first) is served as it
// was backed up, with nothing of that log read into it.
TEST (ServiceProcess, ABackupPutBackAfterAKillIsServedAsItWas)
{
    serviceTest::ScratchDirectory scratch;
    const auto databasePath = scratch.file ("service.db");
    const auto backupPath = scratch.file ("backup.db");
    const auto owner = serviceTest::newDeviceId();
    const auto share = [&owner] (int port, const std::string& name)
    {
        const auto reply = clientFor (port).postForm (cloudPath, saveBody (owner, "Abcd", 1, name, "", "QUJD"));
        return reply ? reply->status : 0;
    };

    {
        ServiceProcess service (MRV_SERVICE_APP, databasePath);
        ASSERT_TRUE (service.isListening());
        ASSERT_EQ (share (service.getPort(), "Backed up"), 200);
        service.kill (SIGTERM);
        ASSERT_EQ (service.getExitCode(), 0);
    }

    std::filesystem::copy_file (databasePath, backupPath);

    // Changes after the backup, the backed-up file deleted among them, then a kill.
    {
        ServiceProcess service (MRV_SERVICE_APP, databasePath);
        ASSERT_TRUE (service.isListening());
        const int port = service.getPort();
        ASSERT_EQ (share (port, "Made after the backup 1"), 200);
        const auto deletion = clientFor (port).get (std::string (cloudPath) + "?a=del&fid=1&did=" + formEscaped (owner));
        ASSERT_TRUE (deletion);
        ASSERT_EQ (deletion->status, 200);
        ASSERT_EQ (share (port, "Made after the backup 2"), 200);
        service.kill (SIGKILL);
    }

    ASSERT_NE (serviceTest::logHeaderOf (databasePath), std::string (32, '\0')) << "the kill left nothing in the log";

    std::filesystem::remove (databasePath + "-wal");
    std::filesystem::remove (databasePath + "-shm");
    std::filesystem::copy_file (backupPath, databasePath, std::filesystem::copy_options::overwrite_existing);

    {
        ServiceProcess service (MRV_SERVICE_APP, databasePath);
        ASSERT_TRUE (service.isListening());
        const auto client = clientFor (service.getPort());

        // A new log, its room set aside for deletions on a full disk.
        EXPECT_EQ (std::filesystem::file_size (databasePath + "-wal"), (std::uintmax_t) ServiceDatabase::logRoomBytes);

        const auto list = client.get (std::string (cloudPath) + "?a=list&ftp=1");
        ASSERT_TRUE (list);
        EXPECT_EQ (list->status, 200);
        EXPECT_NE (list->body.find ("FileName=\"Backed up\""), std::string::npos) << list->body;
        EXPECT_EQ (list->body.find ("Made after the backup"), std::string::npos) << list->body;

        const auto download = client.get (std::string (cloudPath) + "?a=load&fid=1");
        ASSERT_TRUE (download);
        EXPECT_EQ (download->status, 200);
        EXPECT_EQ (download->body, "QUJD");

        // And it goes on from there.
        EXPECT_EQ (share (service.getPort(), "Made after the restore"), 200);
        service.kill (SIGTERM);
        ASSERT_EQ (service.getExitCode(), 0);
    }

    EXPECT_EQ (ServiceDatabase (databasePath).integrityCheck(), "ok");
}

TEST (ServiceProcess, RefusesAPortThatIsTaken)
{
    RunningService first;
    ASSERT_TRUE (first.process.isListening());

    EXPECT_EQ (ServiceProcess::run ({ MRV_SERVICE_APP, "--port", std::to_string (first.process.getPort()),
                                      "--db", first.scratch.file ("other.db") }), 1);
    EXPECT_EQ (ServiceProcess::run ({ MRV_SERVICE_APP, "--port", "70000" }), 2);
}

// A test that aborts with its service running must not leave the service
// behind: it would hold the test's output open, and ctest would wait on it.
TEST (ServiceProcess, DiesWithTheTestThatStartedIt)
{
    serviceTest::ScratchDirectory scratch;
    const auto processIdFile = scratch.file ("service.pid");

    // Run in a copy of this process (the fast style of death test), which
    // writes where this one reads.
    GTEST_FLAG_SET (death_test_style, "fast");
    EXPECT_DEATH (
        {
            ServiceProcess service (MRV_SERVICE_APP, scratch.file ("service.db"));
            std::ofstream (processIdFile) << (service.isListening() ? service.getProcessId() : 0);
            std::abort();
        },
        "");

    pid_t service = 0;
    std::ifstream (processIdFile) >> service;
    ASSERT_GT (service, 0);

    // Gone, or a zombie its new parent has yet to collect.
    const auto isRunning = [service]
    {
        std::ifstream stat ("/proc/" + std::to_string (service) + "/stat");
        std::string line;

        if (! std::getline (stat, line) || line.rfind (')') == std::string::npos)
            return false;

        const auto state = line[line.rfind (')') + 2];
        return state != 'Z' && state != 'X';
    };

    for (const auto end = std::chrono::steady_clock::now() + serviceTest::patience; isRunning() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    const bool outlivedTheTest = isRunning();

    if (outlivedTheTest)
        ::kill (service, SIGKILL);

    EXPECT_FALSE (outlivedTheTest);
}

// Stopped while clients keep connecting, many times over: each stop is
// clean (the listening socket is given up while the server's threads are
// busy with connections).
TEST (ServiceProcess, StopsCleanlyWhileClientsKeepConnecting)
{
    for (int round = 0; round < 50; ++round)
    {
        RunningService service;
        ASSERT_TRUE (service.process.isListening());
        const int port = service.process.getPort();
        std::atomic<bool> stopped { false };
        std::atomic<int> answered { 0 };
        std::vector<std::thread> clients;

        for (int c = 0; c < 8; ++c)
            clients.emplace_back ([&, c]
                                  {
                while (! stopped)
                {
                    const auto reply = clientFor (port, "127.0." + std::to_string (40 + c) + ".1").get (std::string (cloudPath) + "?a=find&id=x");
                    answered += reply ? 1 : 0;
                } });

        for (const auto end = std::chrono::steady_clock::now() + serviceTest::patience;
             answered < 20 && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        service.process.kill (SIGTERM);
        const bool exited = service.process.waitForExit (rawHttp::patientReplyMs);
        stopped = true;

        for (auto& client : clients)
            client.join();

        ASSERT_GE (answered, 20) << "round " << round;
        ASSERT_TRUE (exited) << "round " << round;
        ASSERT_EQ (service.process.getExitCode(), 0) << "round " << round;
    }
}

TEST (ServiceProcess, KilledDuringSavesLosesNoAnsweredFile)
{
    RunningService service;
    ASSERT_TRUE (service.process.isListening());

    // Kill it while saves are in flight.
    Uploaders uploaders (service.process.getPort(), 4, 50);
    ASSERT_TRUE (uploaders.waitForAnswers (40));
    service.process.kill (SIGKILL);
    expectAllStored (service.databasePath, uploaders.stop());

    // A restarted service serves the same database.
    ServiceProcess restarted (MRV_SERVICE_APP, service.databasePath);
    ASSERT_TRUE (restarted.isListening());
    const auto list = clientFor (restarted.getPort()).get (std::string (cloudPath) + "?a=list&ftp=1");
    ASSERT_TRUE (list);
    EXPECT_EQ (list->status, 200);
}

TEST (ServiceProcess, ServesTwentyConcurrentClientsWithoutError)
{
    RunningService service;
    ASSERT_TRUE (service.process.isListening());

    {
        auto client = clientFor (service.process.getPort());
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ (client.postForm (cloudPath, saveBody (serviceTest::newDeviceId(), "Abcd", 1, "File " + std::to_string (i), "", "QUJD"))->status, 200);
    }

    std::atomic<int> failures { 0 };
    std::vector<std::thread> clients;

    for (int c = 0; c < 20; ++c)
        clients.emplace_back ([&, c]
        {
            auto client = clientFor (service.process.getPort());
            const auto deviceId = formEscaped (serviceTest::newDeviceId());
            const std::string paths[] = {
                std::string (cloudPath) + "?a=list&ftp=1&did=" + deviceId,
                std::string (cloudPath) + "?a=find&did=" + deviceId,
                std::string (cloudPath) + "?a=load&fid=" + std::to_string (1 + c % 5),
                "/check_notifications.asp",
                "/verifyversion.asp?PID=MRV2",
            };

            for (int i = 0; i < 10; ++i)
            {
                const auto reply = client.get (paths[(size_t) (c + i) % 5]);
                failures += (! reply || reply->status != 200) ? 1 : 0;
            }
        });

    for (auto& client : clients)
        client.join();

    EXPECT_EQ (failures, 0);
}

TEST (ServiceProcess, StoppedDuringSavesAnswersOnlyWhatItStored)
{
    RunningService service;
    ASSERT_TRUE (service.process.isListening());

    // Saves still waiting their turn are answered busy; the one under way is finished.
    Uploaders uploaders (service.process.getPort(), 8, 60);
    ASSERT_TRUE (uploaders.waitForAnswers (40));
    service.process.kill (SIGTERM);
    ASSERT_TRUE (service.process.waitForExit (rawHttp::patientReplyMs));
    EXPECT_EQ (service.process.getExitCode(), 0);
    expectAllStored (service.databasePath, uploaders.stop());
}

namespace
{
    std::string textOf (const std::string& path)
    {
        std::stringstream text;
        text << std::ifstream (path).rdbuf();
        return text.str();
    }

    int runService (const std::string& databasePath, const std::vector<std::string>& arguments, const std::string& errorLogPath)
    {
        std::vector<std::string> command { MRV_SERVICE_APP, "--port", "0", "--db", databasePath };
        command.insert (command.end(), arguments.begin(), arguments.end());
        return ServiceProcess::run (command, errorLogPath);
    }
}

TEST (ServiceProcess, OperatorCommandsRefuseADatabaseThatIsNotThere)
{
    serviceTest::ScratchDirectory scratch;
    const auto mistyped = scratch.file ("mistyped/service.db");
    const auto empty = scratch.file ("empty.db");
    std::ofstream { empty };

    for (const auto& path : { mistyped, empty })
        for (const auto& arguments : serviceTest::operatorCommands())
        {
            EXPECT_EQ (runService (path, arguments, scratch.file ("stderr.txt")), 1) << arguments.front();
            EXPECT_NE (textOf (scratch.file ("stderr.txt")).find ("there is no mrv-service database at " + path), std::string::npos)
                << arguments.front();
        }

    // Nothing made: neither the folder nor a database in the empty file.
    EXPECT_FALSE (std::filesystem::exists (scratch.file ("mistyped")));
    EXPECT_EQ (std::filesystem::file_size (empty), 0u);
}

TEST (ServiceProcess, RefusesADatabaseOfANewerServiceAndLeavesItAsItIs)
{
    serviceTest::ScratchDirectory scratch;
    const auto path = scratch.file ("service.db");
    serviceTest::insertFiles (path, 1, 1, "Kept", "");

    const auto userVersion = [&path]
    {
        sqlite3* database = nullptr;
        sqlite3_stmt* query = nullptr;
        sqlite3_open (path.c_str(), &database);
        sqlite3_prepare_v2 (database, "PRAGMA user_version", -1, &query, nullptr);
        const int version = sqlite3_step (query) == SQLITE_ROW ? sqlite3_column_int (query, 0) : -1;
        sqlite3_finalize (query);
        sqlite3_close (database);
        return version;
    };

    {
        sqlite3* database = nullptr;
        sqlite3_open (path.c_str(), &database);
        ASSERT_EQ (sqlite3_exec (database, "PRAGMA user_version = 3", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close (database);
    }

    auto commands = serviceTest::operatorCommands();
    commands.push_back ({}); // serving

    for (const auto& arguments : commands)
    {
        const auto name = arguments.empty() ? std::string ("serving") : arguments.front();
        EXPECT_EQ (runService (path, arguments, scratch.file ("stderr.txt")), 1) << name;
        EXPECT_NE (textOf (scratch.file ("stderr.txt")).find ("was made by a newer version of mrv-service"), std::string::npos) << name;
        EXPECT_EQ (userVersion(), 3) << name;
    }
}
