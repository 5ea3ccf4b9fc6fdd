// The built mrv-service attacked as a stranger on the network would, from
// loopback addresses of its own (127.0.0.2 and up), while a legitimate
// client on 127.0.0.1 keeps using it.

#include "CloudScript.h"
#include "DeviceKey.h"
#include "HttpService.h"
#include "ServiceRoutes.h"
#include "service/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

using serviceTest::clientFor;
using serviceTest::cloudPath;
using serviceTest::formEscaped;
using serviceTest::patience;
using serviceTest::saveBody;

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr long memoryGoalKilobytes = 100 * 1024;

    struct AttackedService
    {
        explicit AttackedService (std::vector<std::string> arguments = {},
                                  const std::function<void (const std::string& databasePath)>& seed = {},
                                  const std::string& program = MRV_SERVICE_APP)
        {
            if (seed)
                seed (databasePath);

            process = std::make_unique<ServiceProcess> (program, databasePath, std::move (arguments), errorLog);
        }

        int port() const { return process->getPort(); }

        std::string errors() const
        {
            std::stringstream text;
            text << std::ifstream (errorLog).rdbuf();
            return text.str();
        }

        serviceTest::ScratchDirectory scratch;
        std::string databasePath = scratch.file ("service.db");
        std::string errorLog = scratch.file ("stderr.txt");
        std::unique_ptr<ServiceProcess> process;
    };

    // A service whose memory the test bounds: the program as users run it,
    // which differs from MRV_SERVICE_APP only in a build with sanitizers.
    struct MeasuredService : AttackedService
    {
        explicit MeasuredService (std::vector<std::string> arguments = {},
                                  const std::function<void (const std::string& databasePath)>& seed = {})
            : AttackedService (std::move (arguments), seed, MRV_MEASURED_SERVICE_APP)
        {
        }
    };

    // Many sockets at once: the soft descriptor limit is often 1024.
    void allowManyDescriptors()
    {
        rlimit limit {};
        getrlimit (RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit (RLIMIT_NOFILE, &limit);
    }

    // Connections from one address that send nothing (or only what is given).
    std::vector<int> openConnections (int port, const std::string& fromAddress, int count, const std::string& firstBytes = {})
    {
        std::vector<int> sockets;

        for (int i = 0; i < count; ++i)
        {
            const int socket = rawHttp::connectFrom (fromAddress, port);

            if (socket >= 0 && ! firstBytes.empty())
                ::send (socket, firstBytes.data(), firstBytes.size(), MSG_NOSIGNAL);

            sockets.push_back (socket);
        }

        return sockets;
    }

    // True when the service has closed the connection (end of stream or reset).
    bool closedByPeer (int socket, int waitMs)
    {
        pollfd readable { socket, POLLIN, 0 };

        if (::poll (&readable, 1, waitMs) <= 0)
            return false;

        char buffer[4096];
        ssize_t received = 0;

        while ((received = ::recv (socket, buffer, sizeof (buffer), MSG_DONTWAIT)) > 0) {}

        return received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    // How many of the sockets the service has closed, once `expected` of
    // them are (or once patience has run out).
    int countClosedByPeer (const std::vector<int>& sockets, int expected)
    {
        const auto end = Clock::now() + patience;
        std::vector<bool> closed (sockets.size(), false);
        int count = 0;

        while (count < expected && Clock::now() < end)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

            for (std::size_t i = 0; i < sockets.size(); ++i)
                if (! closed[i] && closedByPeer (sockets[i], 0))
                {
                    closed[i] = true;
                    ++count;
                }
        }

        return count;
    }

    // Waits until the service has closed every socket (or patience has
    // run out); whether it has.
    bool allClosedByPeer (const std::vector<int>& sockets)
    {
        const auto end = Clock::now() + patience;
        std::vector<bool> closed (sockets.size(), false);
        std::size_t count = 0;

        while (count < sockets.size() && Clock::now() < end)
        {
            for (std::size_t i = 0; i < sockets.size(); ++i)
                if (! closed[i] && closedByPeer (sockets[i], 0))
                {
                    closed[i] = true;
                    ++count;
                }

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return count == sockets.size();
    }

    void closeAll (std::vector<int>& sockets)
    {
        for (const int socket : sockets)
            if (socket >= 0)
                ::close (socket);

        sockets.clear();
    }

    // Sends the rest of a request begun on the socket, and the status of its
    // reply (0 without one); the socket is closed.
    int finishRequest (int socket, const std::string& rest)
    {
        ::send (socket, rest.data(), rest.size(), MSG_NOSIGNAL);
        std::string received;
        rawHttp::readUntilClosed (socket, received, rawHttp::patientReplyMs);
        ::close (socket);
        const auto reply = rawHttp::parse (received);
        return reply ? reply->status : 0;
    }

    std::string lowerCase (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }

    // Once every client has had its reply: a clean stop that finds no
    // request still under way (a request whose end went unnoticed would
    // keep it waiting, and be reported).
    void expectStopsWithNothingUnderWay (const AttackedService& service)
    {
        ::kill (service.process->getProcessId(), SIGTERM);
        ASSERT_TRUE (service.process->waitForExit (rawHttp::patientReplyMs));
        EXPECT_EQ (service.process->getExitCode(), 0);
        EXPECT_EQ (service.errors().find ("still under way"), std::string::npos) << service.errors();
    }

    // The service on a small disk, its stderr in a file of the scratch
    // folder for each start.
    std::unique_ptr<ServiceProcess> startOnDisk (const serviceTest::SmallDisk& disk, const std::string& databasePath,
                                                 const serviceTest::ScratchDirectory& scratch)
    {
        static std::atomic<int> starts { 0 };
        return std::make_unique<ServiceProcess> (MRV_SERVICE_APP, databasePath, std::vector<std::string> {},
                                                 scratch.file ("stderr-" + std::to_string (++starts) + ".txt"), disk.launcher());
    }

    int upload (int port, const std::string& fromAddress, const std::string& deviceId, const std::string& data = "QUJD",
                const rawHttp::Headers& headers = {})
    {
        const auto reply = clientFor (port, fromAddress).postForm (cloudPath, saveBody (deviceId, "Tester", 1, "Shared file", "", data), headers);
        return reply ? reply->status : 0;
    }
}

TEST (HttpServiceAttacks, RangesAreNeverApplied)
{
    MeasuredService service;
    ASSERT_TRUE (service.process->isListening());

    const std::string data (1024 * 1024, 'A');   // the largest file a save takes
    ASSERT_EQ (upload (service.port(), "127.0.0.1", serviceTest::newDeviceId(), data), 200);

    std::string manyRanges = "bytes=0-";

    for (int i = 1; i < 300; ++i)
        manyRanges += ",0-";

    const auto client = clientFor (service.port(), "127.0.0.2");
    const std::string load = std::string (cloudPath) + "?a=load&fid=1";

    for (const auto& range : { manyRanges, std::string ("bytes=0-0"), std::string ("bytes=-1") })
    {
        const auto reply = client.get (load, { { "Range", range } });
        ASSERT_TRUE (reply) << range.substr (0, 20);
        EXPECT_EQ (reply->status, 200);
        EXPECT_EQ (reply->body.size(), data.size());
        EXPECT_FALSE (reply->hasHeader ("Content-Range"));
        EXPECT_EQ (reply->header ("Accept-Ranges"), "none");
    }

    EXPECT_LT (service.process->residentKilobytes(), memoryGoalKilobytes);
}

TEST (HttpServiceAttacks, HeaderFloodIsCutOffWhileOthersAreServed)
{
    MeasuredService service;
    ASSERT_TRUE (service.process->isListening());

    // One connection sends header lines as fast as it can (up to 300 MB).
    std::atomic<std::size_t> sent { 0 };
    std::atomic<bool> flooding { true };
    std::string floodReply;

    std::thread flood ([&]
    {
        const int socket = rawHttp::connectFrom ("127.0.0.2", service.port());
        const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        ::send (socket, start.data(), start.size(), MSG_NOSIGNAL);

        const std::string line = "X-Flood: " + std::string (1000, 'f') + "\r\n";
        std::string block;

        while (block.size() < 64 * 1024)
            block += line;

        while (sent < 300u * 1024 * 1024)
        {
            const auto count = ::send (socket, block.data(), block.size(), MSG_NOSIGNAL);

            if (count <= 0)
                break;

            sent += (std::size_t) count;
        }

        rawHttp::readUntilClosed (socket, floodReply, 2000);
        ::close (socket);
        flooding = false;
    });

    EXPECT_EQ (serviceTest::unansweredLists (service.port(), 5), 0);
    flood.join();

    // Cut off after its first few kilobytes (what the sockets' buffers
    // took in between), not read to the end.
    EXPECT_LT (sent, 64u * 1024 * 1024);
    EXPECT_LT (service.process->residentKilobytes(), memoryGoalKilobytes);

    // Many short lines fare no better: at most 64 are read.
    std::string manyLines = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";

    for (int i = 0; i < 100; ++i)
        manyLines += "a: b\r\n";

    const auto reply = clientFor (service.port(), "127.0.0.2").exchange (manyLines + "\r\n");
    ASSERT_TRUE (reply);
    EXPECT_EQ (reply->status, 431);
}

TEST (HttpServiceAttacks, SlowAndIdleConnectionsNeitherKeepOthersOutNorStay)
{
    allowManyDescriptors();
    MeasuredService service;
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // 200 senders that trickle their head a byte every half second, and 300
    // connections that send nothing, spread over addresses under the
    // per-address cap (64).
    std::vector<int> slow, idle;

    for (int a = 0; a < 8; ++a)
    {
        auto some = openConnections (port, "127.0.0." + std::to_string (10 + a), 25, "GET / HTTP/1.1\r\n");
        slow.insert (slow.end(), some.begin(), some.end());
    }

    for (int a = 0; a < 10; ++a)
    {
        auto some = openConnections (port, "127.0.1." + std::to_string (1 + a), 30);
        idle.insert (idle.end(), some.begin(), some.end());
    }

    std::atomic<bool> trickling { true };

    std::thread trickler ([&]
    {
        while (trickling)
        {
            for (const int socket : slow)
                ::send (socket, "X", 1, MSG_NOSIGNAL);

            std::this_thread::sleep_for (std::chrono::milliseconds (500));
        }
    });

    EXPECT_EQ (serviceTest::unansweredLists (port, 5), 0);

    // Past the cap, one address gets no more connections.
    auto beyondCap = openConnections (port, "127.0.0.99", 70);
    EXPECT_EQ (countClosedByPeer (beyondCap, 6), 6);
    EXPECT_LT (service.process->residentKilobytes(), memoryGoalKilobytes);

    // Every head is due within 5 s: all of them go, the trickling ones too
    // (a byte now and then keeps them from ever looking idle).
    EXPECT_TRUE (allClosedByPeer (slow));
    EXPECT_TRUE (allClosedByPeer (idle));

    trickling = false;
    trickler.join();
    closeAll (slow);
    closeAll (idle);
    closeAll (beyondCap);
}

TEST (HttpServiceAttacks, NewDeviceIdsMeetTheAddressNetworkAndServiceQuotas)
{
    // Everyone together 100 an hour: an address may take 2 of them, a
    // network (an IPv4 /24) 5.
    AttackedService service ({ "--uploads-per-hour", "100" });
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    for (int i = 0; i < 2; ++i)
        ASSERT_EQ (upload (port, "127.0.0.1", serviceTest::newDeviceId()), 200) << i;

    const auto refused = clientFor (port).postForm (cloudPath, saveBody (serviceTest::newDeviceId(), "Tester", 1, "One more", "", "QUJD"));
    ASSERT_TRUE (refused);
    EXPECT_EQ (refused->status, 429);
    EXPECT_NE (refused->body.find ("network"), std::string::npos);

    // 25 addresses of one network take its five, whatever their device ids;
    // 25 more, each from a network of its own, two each: 55 of the 100.
    int accepted = 0;

    for (int a = 0; a < 25; ++a)
        for (int i = 0; i < 3; ++i)
            accepted += upload (port, "127.0.5." + std::to_string (1 + a), serviceTest::newDeviceId()) == 200 ? 1 : 0;

    EXPECT_EQ (accepted, 5);

    for (int a = 0; a < 25; ++a)
        for (int i = 0; i < 3; ++i)
            accepted += upload (port, "127.0." + std::to_string (10 + a) + ".1", serviceTest::newDeviceId()) == 200 ? 1 : 0;

    EXPECT_EQ (accepted, 55);

    // Someone new is still let in, and lists show every accepted file.
    EXPECT_EQ (upload (port, "127.0.100.1", serviceTest::newDeviceId()), 200);
    const auto list = clientFor (port).get (std::string (cloudPath) + "?a=list&ftp=1");
    ASSERT_TRUE (list);
    EXPECT_EQ (std::count (list->body.begin(), list->body.end(), '\n') - 3, 2 + 55 + 1);
}

TEST (HttpServiceAttacks, PastTheDatabaseBudgetUploadsAreRefusedAndNothingElseChanges)
{
    AttackedService service ({ "--max-db-mb", "1" });
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();
    const auto owner = serviceTest::newDeviceId();

    ASSERT_EQ (upload (port, "127.0.0.1", owner), 200);

    const auto refused = clientFor (port).postForm (cloudPath, saveBody (owner, "Tester", 1, "Large", "", std::string (1024 * 1024, 'A')));
    ASSERT_TRUE (refused);
    EXPECT_EQ (refused->status, 507);
    EXPECT_NE (refused->body.find ("full"), std::string::npos);

    EXPECT_EQ (clientFor (port).get (std::string (cloudPath) + "?a=load&fid=1")->body, "QUJD");
    EXPECT_EQ (upload (port, "127.0.0.1", owner), 200);
    EXPECT_EQ (clientFor (port).get (std::string (cloudPath) + "?a=del&fid=1&did=" + formEscaped (owner))->status, 200);
}

TEST (HttpServiceAttacks, ListsFitTheClientsLimitWhateverNamesUsersChose)
{
    // 700 files named with the longest runs of characters XML must escape.
    AttackedService service ({}, [] (const std::string& databasePath)
    {
        serviceTest::insertFiles (databasePath, 700, 1, std::string (CloudScript::maximumFileNameChars, '"'),
                                  std::string (CloudScript::maximumDescriptionChars, '"'));
    });
    ASSERT_TRUE (service.process->isListening());

    const auto list = clientFor (service.port()).get (std::string (cloudPath) + "?a=list&ftp=1&did=" + formEscaped (serviceTest::newDeviceId()));
    ASSERT_TRUE (list);
    EXPECT_EQ (list->status, 200);
    EXPECT_LE (list->body.size(), CloudScript::maximumListBytes);   // the instrument reads up to 4 MB
    EXPECT_NE (list->body.find ("<FILE ID=\"700\""), std::string::npos);
}

TEST (HttpServiceAttacks, HeadNeverDeletes)
{
    AttackedService service;
    ASSERT_TRUE (service.process->isListening());
    const auto owner = serviceTest::newDeviceId();
    ASSERT_EQ (upload (service.port(), "127.0.0.1", owner), 200);

    const auto client = clientFor (service.port());
    const auto deletion = std::string (cloudPath) + "?a=del&fid=1&did=" + formEscaped (owner);
    const auto head = client.request ("HEAD", deletion);
    ASSERT_TRUE (head);
    EXPECT_EQ (head->status, 405);
    EXPECT_EQ (head->header ("Allow"), "GET, POST");
    EXPECT_EQ (client.get (std::string (cloudPath) + "?a=load&fid=1")->body, "QUJD");

    EXPECT_EQ (client.request ("HEAD", "/")->status, 200);
    EXPECT_EQ (client.get (deletion)->status, 200);
    EXPECT_EQ (client.get (std::string (cloudPath) + "?a=load&fid=1")->status, 404);
}

TEST (HttpServiceAttacks, UnexpectedContentTypesAreRefusedAndLogged)
{
    AttackedService service;
    ASSERT_TRUE (service.process->isListening());

    const auto body = saveBody (serviceTest::newDeviceId(), "Tester", 1, "File", "", "QUJD");

    for (const char* type : { "multipart/form-data; boundary=xyz", "application/json", "text/plain" })
    {
        const auto reply = clientFor (service.port()).request ("POST", cloudPath, { { "Content-Type", type } }, body);
        ASSERT_TRUE (reply) << type;
        EXPECT_EQ (reply->status, 400) << type;
    }

    service.process->kill (SIGTERM);
    const auto errors = service.errors();
    EXPECT_NE (errors.find ("content type \"multipart/form-data; boundary=xyz\""), std::string::npos) << errors;
    EXPECT_NE (errors.find ("content type \"application/json\""), std::string::npos) << errors;
}

TEST (HttpServiceAttacks, NoReplyNamesTheServerLibrary)
{
    AttackedService service;
    ASSERT_TRUE (service.process->isListening());
    const auto client = clientFor (service.port(), "127.0.0.2");

    // Answers of our own, and those the library gives by itself to requests
    // it cannot take.
    const std::string close = "Connection: close\r\n";
    const std::string messages[] = {
        "GET / HTTP/1.1\r\nHost: a\r\n" + close + "\r\n",
        "GET /nothing HTTP/1.1\r\nHost: a\r\n" + close + "\r\n",
        "GET /Products/MRV-2/cloud/cloud.asp?a=list&ftp=9 HTTP/1.1\r\nHost: a\r\n" + close + "\r\n",
        "GET /?" + std::string (9000, 'x') + " HTTP/1.1\r\nHost: a\r\n" + close + "\r\n",
        "GET /?" + std::string (40000, 'x') + " HTTP/1.1\r\nHost: a\r\n" + close + "\r\n",
        "GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string (40000, 'x') + "\r\n" + close + "\r\n",
        "POST /Products/MRV-2/cloud/cloud.asp HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999\r\n" + close + "\r\n",
        "POST /Products/MRV-2/cloud/cloud.asp HTTP/1.1\r\nHost: a\r\nContent-Length: abc\r\n" + close + "\r\n",
        "POST /Products/MRV-2/cloud/cloud.asp HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n" + close + "\r\nzz\r\n",
        "GET / HTTP/1.1\r\n" + close + "\r\n",
        "GET / HTTP/7.0\r\nHost: a\r\n" + close + "\r\n",
        "NONSENSE\r\n\r\n",
    };

    int replies = 0;

    for (const auto& message : messages)
    {
        const auto reply = client.exchange (message);

        if (! reply)
            continue;

        ++replies;
        const auto text = lowerCase (reply->head + "\r\n\r\n" + reply->body);
        EXPECT_EQ (text.find ("microhttpd"), std::string::npos) << text;
        EXPECT_EQ (text.find ("httplib"), std::string::npos) << text;
        EXPECT_FALSE (reply->hasHeader ("Server")) << text;
        EXPECT_FALSE (reply->hasHeader ("X-Powered-By")) << text;
    }

    EXPECT_GE (replies, 10);
}

TEST (HttpServiceAttacks, OnlyTheTrustedProxyNamesTheClient)
{
    allowManyDescriptors();
    AttackedService service ({ "--trust-proxy", "127.0.0.2", "--max-connections-per-address", "4" });
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // The proxy carries everyone's connections; anyone else is capped:
    // once the direct one past the cap is gone, each of the proxy's is
    // still there, and served.
    auto throughProxy = openConnections (port, "127.0.0.2", 10);
    auto direct = openConnections (port, "127.0.0.3", 5);
    EXPECT_EQ (countClosedByPeer (direct, 1), 1);

    for (const int socket : throughProxy)
        EXPECT_EQ (finishRequest (socket, "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"), 200);

    throughProxy.clear(); // closed by finishRequest
    closeAll (direct);

    // Uploads through the proxy count for the address it names last (an
    // address's share of the default quota: 20 an hour).
    const rawHttp::Headers forOne { { "X-Forwarded-For", "203.0.113.7" } };

    for (int i = 0; i < 20; ++i)
        ASSERT_EQ (upload (port, "127.0.0.2", serviceTest::newDeviceId(), "QUJD", forOne), 200) << i;

    EXPECT_EQ (upload (port, "127.0.0.2", serviceTest::newDeviceId(), "QUJD", forOne), 429);
    EXPECT_EQ (upload (port, "127.0.0.2", serviceTest::newDeviceId(), "QUJD", { { "X-Forwarded-For", "203.0.114.8" } }), 200);
    EXPECT_EQ (upload (port, "127.0.0.2", serviceTest::newDeviceId(), "QUJD", { { "X-Forwarded-For", "203.0.114.8, 203.0.113.7" } }), 429);

    // From anyone else the header is the client's own word, and ignored.
    EXPECT_EQ (upload (port, "127.0.0.3", serviceTest::newDeviceId(), "QUJD", forOne), 200);
}

namespace
{
    // Requests sent by `threads` clients at once from the address, each
    // message on a connection of its own; the statuses of the replies (0
    // for none).
    std::vector<int> sendAll (int port, const std::string& fromAddress, const std::vector<std::string>& messages, int threads = 8)
    {
        std::vector<int> statuses (messages.size(), 0);
        std::atomic<std::size_t> next { 0 };
        std::vector<std::thread> clients;

        for (int t = 0; t < threads; ++t)
            clients.emplace_back ([&]
            {
                const auto client = clientFor (port, fromAddress);

                for (std::size_t i; (i = next++) < messages.size();)
                    if (const auto reply = client.exchange (messages[i]))
                        statuses[i] = reply->status;
            });

        for (auto& client : clients)
            client.join();

        return statuses;
    }
}

TEST (HttpServiceAttacks, ManyQueryArgumentsAreAnsweredAndLeaveNothingBehind)
{
    MeasuredService service;
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // 500 to 2,000 arguments in 1 to 8 KB of query: more than the library
    // can split in a connection's memory.
    std::vector<std::string> messages;

    for (int i = 0; i < 1200; ++i)
    {
        const int arguments = 500 + (i * 37) % 1500;
        const int valueChars = 1 + (i % 3);
        std::string query;

        for (int a = 0; a < arguments; ++a)
            query += (a == 0 ? "" : "&") + std::string (1, (char) ('a' + a % 26)) + "=" + std::string ((std::size_t) valueChars, 'v');

        messages.push_back ("GET " + std::string (cloudPath) + "?" + query + " HTTP/1.1\r\nHost: a\r\n\r\n");
    }

    const std::vector<std::string> warmUp (messages.begin(), messages.begin() + 200);
    const std::vector<std::string> attack (messages.begin() + 200, messages.end());

    for (const int status : sendAll (port, "127.0.0.2", warmUp))
        ASSERT_TRUE (status == 400 || status == 414 || status == 431) << status;

    const auto memoryBefore = service.process->residentKilobytes();

    for (const int status : sendAll (port, "127.0.0.2", attack))
        ASSERT_TRUE (status == 400 || status == 414 || status == 431) << status;

    // A thousand requests of up to 8 KB each: what each took is given back.
    EXPECT_LT (service.process->residentKilobytes() - memoryBefore, 1024);
    EXPECT_EQ (serviceTest::unansweredLists (port, 3), 0);

    // Nothing is left in progress.
    expectStopsWithNothingUnderWay (service);
}

TEST (HttpServiceAttacks, MadeUpDeletionsNeverWaitForTheWriter)
{
    AttackedService service;
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();
    const auto owner = serviceTest::newDeviceId();
    ASSERT_EQ (upload (port, "127.0.0.1", owner), 200);

    // Another program holds the database's write lock meanwhile: whatever
    // waits for the writer waits for it.
    sqlite3* holder = nullptr;
    ASSERT_EQ (sqlite3_open (service.databasePath.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ (sqlite3_exec (holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Ten addresses, four connections each at once (more than the writer's
    // queue takes), deleting files that are not theirs or not there: each
    // is answered at once, none waits.
    const auto stranger = formEscaped (serviceTest::newDeviceId());
    const std::vector<std::string> deletions {
        "GET " + std::string (cloudPath) + "?a=del&fid=1&did=" + stranger + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
        "GET " + std::string (cloudPath) + "?a=del&fid=99&did=" + stranger + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
        "GET " + std::string (cloudPath) + "?a=del&fid=1&did=" + stranger + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
        "GET " + std::string (cloudPath) + "?a=del&fid=99&did=" + formEscaped (owner) + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
    };
    std::vector<std::vector<int>> statuses (10);
    std::vector<std::thread> strangers;

    for (std::size_t a = 0; a < statuses.size(); ++a)
        strangers.emplace_back ([&, a] { statuses[a] = sendAll (port, "127.0.6." + std::to_string (1 + a), deletions, 4); });

    for (auto& thread : strangers)
        thread.join();

    sqlite3_exec (holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close (holder);

    for (const auto& fromAddress : statuses)
        EXPECT_EQ (fromAddress, (std::vector<int> { 403, 404, 403, 404 }));

    // The file stayed, and its owner deletes it.
    const auto client = clientFor (port);
    EXPECT_EQ (client.get (std::string (cloudPath) + "?a=load&fid=1")->body, "QUJD");
    EXPECT_EQ (client.get (std::string (cloudPath) + "?a=del&fid=1&did=" + formEscaped (owner))->status, 200);
}

TEST (HttpServiceAttacks, ASaveHeldUpByAnotherWriterIsBusyAndTakesNoQuota)
{
    // One upload an hour for each address (1/50 of everyone's 50).
    AttackedService service ({ "--uploads-per-hour", "50" });
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // Another program (an operator's command, a backup) holds the write
    // lock for longer than a writer waits.
    sqlite3* holder = nullptr;
    ASSERT_EQ (sqlite3_open (service.databasePath.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ (sqlite3_exec (holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto owner = serviceTest::newDeviceId();
    const int heldUp = upload (port, "127.0.9.1", owner);
    sqlite3_exec (holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close (holder);

    EXPECT_EQ (heldUp, 503);
    EXPECT_EQ (clientFor (port).get (std::string (cloudPath) + "?a=list&ftp=1")->body.find ("<FILE "), std::string::npos);

    // The address's one upload of the hour is still there.
    EXPECT_EQ (upload (port, "127.0.9.1", owner), 200);
    EXPECT_EQ (upload (port, "127.0.9.1", serviceTest::newDeviceId()), 429);
}

TEST (HttpServiceAttacks, StalledBodiesHoldOnlyTheirSendersShareAndSoonGo)
{
    allowManyDescriptors();
    MeasuredService service;
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // 9 addresses x 4 connections, each declaring the largest body and
    // sending all of it but its last 64 KB, then a byte a second: never
    // silent long enough for the idle time-out, far behind the pace a body
    // must keep.
    const auto declared = ServiceRoutes::maximumBodyBytes;
    const std::string head = "POST " + std::string (cloudPath) + " HTTP/1.1\r\nHost: a\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string (declared) + "\r\n\r\n";
    const std::string body (declared - 64 * 1024, 'a');
    std::vector<std::pair<int, Clock::time_point>> stalled; // socket, opened
    std::mutex stalledLock;
    std::vector<std::thread> senders;

    for (int a = 0; a < 9; ++a)
        senders.emplace_back ([&, a]
        {
            for (int c = 0; c < 4; ++c)
            {
                const auto opened = Clock::now();
                const int socket = rawHttp::connectFrom ("127.0.3." + std::to_string (1 + a), port);
                ::send (socket, head.data(), head.size(), MSG_NOSIGNAL);

                for (std::size_t sent = 0; sent < body.size();)
                {
                    const auto count = ::send (socket, body.data() + sent, body.size() - sent, MSG_NOSIGNAL);

                    if (count <= 0)
                        break;

                    sent += (std::size_t) count;
                }

                const std::lock_guard<std::mutex> guard (stalledLock);
                stalled.emplace_back (socket, opened);
            }
        });

    for (auto& sender : senders)
        sender.join();

    std::atomic<bool> trickling { true };
    std::thread trickler ([&]
                          {
        while (trickling)
        {
            for (const auto& [socket, opened] : stalled)
                ::send (socket, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);

            std::this_thread::sleep_for (std::chrono::seconds (1));
        } });

    // Everyone else is served meanwhile, uploads included, and the service
    // holds no more than its budget.
    EXPECT_EQ (serviceTest::unansweredLists (port), 0);
    EXPECT_EQ (upload (port, "127.0.0.1", serviceTest::newDeviceId(), std::string (40000, 'A')), 200);
    EXPECT_LT (service.process->residentKilobytes(), (long) (HttpService::memoryGoalBytes / 1024));

    // A body that falls behind its pace is dropped: each before its
    // request's deadline, the only other rule that would end it.
    const auto deadlineOf = [] (Clock::time_point opened)
    { return opened + std::chrono::seconds (HttpService::requestDeadlineSeconds); };
    auto lastDeadline = Clock::now();

    for (const auto& [socket, opened] : stalled)
        lastDeadline = std::max (lastDeadline, deadlineOf (opened));

    std::vector<bool> closed (stalled.size(), false);
    std::size_t closedInTime = 0, closedLate = 0;

    while (closedInTime + closedLate < stalled.size() && Clock::now() < lastDeadline + patience)
    {
        for (std::size_t i = 0; i < stalled.size(); ++i)
            if (! closed[i] && closedByPeer (stalled[i].first, 0))
            {
                closed[i] = true;
                (Clock::now() < deadlineOf (stalled[i].second) ? closedInTime : closedLate) += 1;
            }

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    trickling = false;
    trickler.join();

    EXPECT_EQ (closedInTime, stalled.size());

    for (const auto& [socket, opened] : stalled)
        ::close (socket);
}

TEST (HttpServiceAttacks, PastTheConnectionCapTheOldestIdleMakeRoom)
{
    allowManyDescriptors();
    MeasuredService service ({ "--max-connections", "200" });
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // 2,000 connections from 40 addresses, half idle, half trickling a head
    // byte now and then, reopened as soon as the service closes them.
    std::atomic<bool> attacking { true };
    std::atomic<int> reopened { 0 };

    std::thread horde ([&]
    {
        constexpr int addresses = 40, perAddress = 50;
        std::vector<int> sockets (addresses * perAddress, -1);
        const auto open = [&] (std::size_t i)
        {
            if (sockets[i] >= 0)
                ::close (sockets[i]);

            sockets[i] = rawHttp::connectFrom ("127.0.4." + std::to_string (1 + i / perAddress), port);

            if (i % 2 == 1 && sockets[i] >= 0)
                ::send (sockets[i], "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
        };

        for (std::size_t i = 0; i < sockets.size(); ++i)
            open (i);

        while (attacking)
        {
            for (std::size_t i = 0; i < sockets.size() && attacking; ++i)
                if (sockets[i] < 0 || closedByPeer (sockets[i], 0)
                    || (i % 2 == 1 && ::send (sockets[i], "X", 1, MSG_NOSIGNAL) <= 0))
                {
                    open (i);
                    ++reopened;
                }

            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        }

        closeAll (sockets);
    });

    for (const auto end = Clock::now() + patience; reopened < 2000 && Clock::now() < end;)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    EXPECT_GE (reopened, 2000);
    EXPECT_EQ (serviceTest::unansweredLists (port, 20), 0);
    EXPECT_LT (service.process->residentKilobytes(), memoryGoalKilobytes);

    attacking = false;
    horde.join();
}

TEST (HttpServiceAttacks, PastTheConnectionCapACrowdMakesRoomNotAUserWithOne)
{
    allowManyDescriptors();
    AttackedService service ({ "--max-connections", "20" });
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // A user whose head comes in two parts, and between them a crowd of
    // idle connections from one address, three times the cap.
    const int user = rawHttp::connectFrom ("127.0.0.1", port);
    ASSERT_GE (user, 0);
    const std::string firstPart = "GET / HTTP/1.1\r\n", lastPart = "Host: a\r\nConnection: close\r\n\r\n";
    ::send (user, firstPart.data(), firstPart.size(), MSG_NOSIGNAL);

    auto crowd = openConnections (port, "127.0.0.7", 60);
    EXPECT_EQ (countClosedByPeer (crowd, 41), 41);

    EXPECT_EQ (finishRequest (user, lastPart), 200);
    closeAll (crowd);
}

TEST (HttpServiceAttacks, PastTheConnectionCapAUserWithOneIsAnsweredEveryTime)
{
    allowManyDescriptors();
    AttackedService service ({ "--max-connections", "20" });
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // One address keeps twice the cap open, each connection sending a large
    // body at twice the pace a body must keep: every request the cap holds
    // is under way, none idle. What the service closes is opened again.
    const std::string head = "POST " + std::string (cloudPath) + " HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                                                 "Content-Length: "
                             + std::to_string (ServiceRoutes::maximumBodyBytes) + "\r\n\r\n";
    const std::string piece (HttpService::minimumBodyBytesPerSecond / 2, 'a');
    std::atomic<bool> attacking { true };
    std::atomic<int> reopened { 0 };

    std::thread crowd ([&]
                       {
        std::vector<int> sockets (40, -1);

        while (attacking)
        {
            for (auto& socket : sockets)
                if (socket < 0 || closedByPeer (socket, 0) || ::send (socket, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <= 0)
                {
                    if (socket >= 0)
                        ::close (socket);

                    socket = rawHttp::connectFrom ("127.0.0.7", port);
                    ::send (socket, head.data(), head.size(), MSG_NOSIGNAL);
                    ++reopened;
                }

            std::this_thread::sleep_for (std::chrono::milliseconds (250));
        }

        closeAll (sockets); });

    // Meanwhile a user, one connection at a time, is answered every time.
    while (reopened < 40)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    constexpr int requests = 300;
    int answered = 0;

    for (int i = 0; i < requests; ++i)
    {
        const auto reply = clientFor (port).get ("/");
        answered += reply && reply->status == 200 ? 1 : 0;
    }

    attacking = false;
    crowd.join();

    EXPECT_EQ (answered, requests);
}

TEST (HttpServiceAttacks, NoSenderPushesEveryoneElsesFilesOffTheList)
{
    AttackedService service ({ "--uploads-per-hour", "100000" }, [] (const std::string& databasePath)
    {
        serviceTest::insertFiles (databasePath, 1000, 1, "Earlier program", "Shared before");
    });
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // Six addresses share as many files as their quotas let them, with the
    // longest names made only of characters XML must escape (about 8 KB an
    // entry): without shares, enough to fill every list three times over.
    const auto name = formEscaped (std::string (CloudScript::maximumFileNameChars, '"'));
    const auto notes = formEscaped (std::string (CloudScript::maximumDescriptionChars, '"'));
    int accepted = 0;

    for (int a = 0; a < 6; ++a)
    {
        const auto client = clientFor (port, "127.0." + std::to_string (20 + a) + ".1");

        for (int i = 0; i < 70; ++i)
        {
            const auto body = "a=save&did=" + formEscaped (serviceTest::newDeviceId()) + "&unm=Flood&ftp=1&fnm=" + name
                            + "&fnt=" + notes + "&fdt=QUJD";
            const auto reply = client.postForm (cloudPath, body);
            accepted += reply && reply->status == 200 ? 1 : 0;
        }
    }

    EXPECT_EQ (accepted, 360);

    const auto list = clientFor (port).get (std::string (cloudPath) + "?a=list&ftp=1");
    ASSERT_TRUE (list);
    EXPECT_LE (list->body.size(), CloudScript::maximumListBytes);

    std::size_t earlier = 0;

    for (auto at = list->body.find ("Earlier program"); at != std::string::npos; at = list->body.find ("Earlier program", at + 1))
        ++earlier;

    EXPECT_EQ (earlier, 1000u);

    // The newest shared files are still listed, within their senders' shares.
    EXPECT_EQ (list->body.find ("<FILE ID=\"1360\""), list->body.find ("<FILE "));
    const auto floodEntries = (std::size_t) std::count (list->body.begin(), list->body.end(), '\n') - 3 - earlier;
    EXPECT_GE (floodEntries, 6u);
    const auto escapedEntryBytes = (CloudScript::maximumFileNameChars + CloudScript::maximumDescriptionChars) * std::strlen ("&quot;");
    EXPECT_LE (floodEntries * escapedEntryBytes, 6 * CloudScript::addressListShare.bytes);
}

TEST (HttpServiceAttacks, OnAFullDiskUploadsGet507AndDeletionsMakeRoom)
{
    // The database on a small file system of its own (tmpfs, mounted in a
    // mount namespace of the service's own).
    serviceTest::ScratchDirectory scratch;
    const auto folder = scratch.file ("small-disk");
    std::filesystem::create_directories (folder);
    const std::string mountThenRun = "mount -t tmpfs -o size=10m tmpfs \"$0\" && exec \"$@\"";

    if (! std::filesystem::exists ("/usr/bin/unshare")
        || ServiceProcess::run ({ "/usr/bin/unshare", "-rm", "/bin/sh", "-c", "mount -t tmpfs tmpfs \"$0\"", folder }) != 0)
        GTEST_SKIP() << "no mount namespace for a small file system here";

    // One upload an hour for each address (1/50 of everyone's 50): one
    // that the full disk refused must not use it up.
    ServiceProcess service (MRV_SERVICE_APP, folder + "/service.db", { "--uploads-per-hour", "50" }, scratch.file ("stderr.txt"),
                            { "/usr/bin/unshare", "-rm", "/bin/sh", "-c", mountThenRun, folder });
    ASSERT_TRUE (service.isListening());
    const int port = service.getPort();

    // Files of 1 MB until the disk is full, each from an address and a
    // device of its own (so that no quota is met first).
    const std::string data (CloudScript::maximumDataChars, 'A');
    std::vector<std::string> owners;
    std::vector<int> statuses;
    const auto senderOf = [] (std::size_t i) { return "127.0." + std::to_string (30 + i) + ".1"; };

    for (std::size_t i = 0; i < 12 && (statuses.empty() || statuses.back() == 200); ++i)
    {
        owners.push_back (serviceTest::newDeviceId());
        statuses.push_back (upload (port, senderOf (i), owners.back(), data));
    }

    ASSERT_GE (statuses.size(), 2u);
    EXPECT_EQ (statuses.front(), 200);
    EXPECT_EQ (statuses.back(), 507);

    // Everything else goes on; the owner's deletion makes room for more,
    // and the refused sender shares its file after all.
    EXPECT_EQ (serviceTest::unansweredLists (port, 2), 0);
    const auto deletion = clientFor (port).get (std::string (cloudPath) + "?a=del&fid=1&did=" + formEscaped (owners.front()));
    ASSERT_TRUE (deletion);
    EXPECT_EQ (deletion->status, 200);
    EXPECT_EQ (upload (port, senderOf (statuses.size() - 1), owners.back(), std::string (200000, 'B')), 200);
    EXPECT_EQ (upload (port, senderOf (statuses.size() - 1), owners.back(), "QUJD"), 429);
}

TEST (HttpServiceAttacks, OnAFullDiskEveryDeletionFreesRoomAndTheServiceStillStarts)
{
    serviceTest::ScratchDirectory scratch;
    serviceTest::SmallDisk disk (scratch.folder ("small-disk"), 24);

    if (! disk.isReady())
        GTEST_SKIP() << "no mount namespace for a small file system here";

    // Four files shared long ago (for the operator's removal by age), made
    // beside the small disk and copied onto it.
    constexpr int earlierFiles = 4;
    const std::string data (CloudScript::maximumDataChars, 'A');
    const auto seedPath = scratch.file ("seed.db");
    serviceTest::insertFiles (seedPath, earlierFiles, 1, "Earlier", "", data);
    const auto databasePath = disk.copyIn (seedPath, "service.db");
    ASSERT_FALSE (databasePath.empty());

    const auto start = [&]
    { return startOnDisk (disk, databasePath, scratch); };

    auto service = start();
    ASSERT_TRUE (service->isListening());
    const int port = service->getPort();

    // Files of 1 MB until the disk is full, each from a device and an
    // address of its own (so that no quota is met first).
    std::vector<std::string> owners (earlierFiles); // by file id - 1 (none for the earlier files)
    int status = 200;

    while (status == 200 && owners.size() < 40)
    {
        owners.push_back (serviceTest::newDeviceId());
        status = upload (port, "127.0." + std::to_string (30 + owners.size()) + ".1", owners.back(), data);
    }

    ASSERT_EQ (status, 507);
    owners.pop_back();
    ASSERT_GE (owners.size(), (std::size_t) earlierFiles + 12);
    EXPECT_LT (disk.freeBytes(), 1024 * 1024);

    // Ten owners delete their files one after another: each deletion is
    // made and gives the room of its file back to the disk.
    const auto deletion = [&] (std::size_t index)
    {
        const auto reply = clientFor (port).get (std::string (cloudPath) + "?a=del&fid=" + std::to_string (index + 1)
                                                 + "&did=" + formEscaped (owners[index]));
        return reply ? reply->status : 0;
    };

    for (std::size_t i = earlierFiles; i < earlierFiles + 10; ++i)
    {
        const auto freeBefore = disk.freeBytes();
        ASSERT_EQ (deletion (i), 200) << i;
        EXPECT_GT (disk.freeBytes(), freeBefore + 3 * 1024 * 1024 / 4) << i;
        EXPECT_EQ (serviceTest::unansweredLists (port, 1), 0);
    }

    // Stopped (its log emptied and gone), then another program takes every
    // byte left.
    ::kill (service->getProcessId(), SIGTERM);
    ASSERT_TRUE (service->waitForExit (rawHttp::patientReplyMs));
    EXPECT_EQ (service->getExitCode(), 0);
    disk.fillUp();
    ASSERT_LT (disk.freeBytes(), 64 * 1024);

    // A start on the full disk: lists and downloads are served, uploads refused.
    service = start();
    ASSERT_TRUE (service->isListening());
    const int restartedPort = service->getPort();
    const auto list = clientFor (restartedPort).get (std::string (cloudPath) + "?a=list&ftp=1");
    ASSERT_TRUE (list);
    EXPECT_EQ (list->status, 200);
    EXPECT_NE (list->body.find ("<FILE ID=\"" + std::to_string (owners.size()) + "\""), std::string::npos);
    const auto download = clientFor (restartedPort).get (std::string (cloudPath) + "?a=load&fid=" + std::to_string (owners.size()));
    ASSERT_TRUE (download);
    EXPECT_EQ (download->status, 200);
    EXPECT_EQ (download->body.size(), data.size());
    EXPECT_EQ (upload (restartedPort, "127.0.99.1", serviceTest::newDeviceId(), data), 507);
    ::kill (service->getProcessId(), SIGTERM);
    ASSERT_TRUE (service->waitForExit (rawHttp::patientReplyMs));

    // The operator's removals, each on a full disk with the service stopped.
    const std::vector<std::vector<std::string>> removals {
        { "--remove-file", std::to_string (owners.size()) },
        { "--remove-files-of-device", owners[owners.size() - 2] },
        { "--remove-files-older-than", "1" },
    };

    for (const auto& removal : removals)
    {
        disk.fillUp();
        const auto freeBefore = disk.freeBytes();
        auto command = std::vector<std::string> { MRV_SERVICE_APP, "--db", databasePath };
        command.insert (command.end(), removal.begin(), removal.end());
        EXPECT_EQ (disk.run (command, scratch.file ("command.txt")), 0)
            << removal.front() << ": " << std::ifstream (scratch.file ("command.txt")).rdbuf();
        EXPECT_GT (disk.freeBytes(), freeBefore + 3 * 1024 * 1024 / 4) << removal.front();
    }
}

TEST (HttpServiceAttacks, OnAFullDiskDeletionsOutliveCrashesAndALostSpare)
{
    serviceTest::ScratchDirectory scratch;
    serviceTest::SmallDisk disk (scratch.folder ("small-disk"), 24);

    if (! disk.isReady())
        GTEST_SKIP() << "no mount namespace for a small file system here";

    // 14 files of 1 MB, each of a device of its own, made beside the disk
    // and copied onto it.
    constexpr int files = 14;
    std::vector<std::string> owners;

    for (int i = 0; i < files; ++i)
        owners.push_back (serviceTest::newDeviceId());

    const auto seedPath = scratch.file ("seed.db");
    serviceTest::insertFiles (seedPath, files, 1, "Shared", "", std::string (CloudScript::maximumDataChars, 'A'),
                              [&owners] (int i)
                              { return deviceKeyFor (owners[(std::size_t) i]); });
    const auto databasePath = disk.copyIn (seedPath, "service.db");
    ASSERT_FALSE (databasePath.empty());

    const auto start = [&]
    { return startOnDisk (disk, databasePath, scratch); };

    const auto deletion = [&owners] (int fileId)
    {
        return "GET " + std::string (cloudPath) + "?a=del&fid=" + std::to_string (fileId) + "&did="
               + formEscaped (owners[(std::size_t) fileId - 1]) + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
    };

    // Five times: the disk filled by another program, an owner's deletion,
    // and the service killed while it is under way (or just after).
    for (int round = 0; round < 5; ++round)
    {
        auto service = start();
        ASSERT_TRUE (service->isListening()) << round;
        disk.fillUp();
        const int socket = rawHttp::connectFrom ("127.0.0.1", service->getPort());
        const auto request = deletion (1 + round);
        ::send (socket, request.data(), request.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for (std::chrono::milliseconds (round * 3));
        service->kill (SIGKILL);
        ::close (socket);
    }

    // Then the spare taken away by hand, and every byte the disk had left
    // taken too.
    ASSERT_EQ (disk.run ({ "/bin/rm", "-f", databasePath + "-spare" }), 0);
    disk.fillUp();
    ASSERT_LT (disk.freeBytes(), 64 * 1024);

    // Every owner's deletion is made: those the crashes ended before their
    // change find their file still there.
    auto service = start();
    ASSERT_TRUE (service->isListening());
    int deleted = 0, gone = 0;

    for (int fileId = 1; fileId < files; ++fileId)
    {
        const auto reply = clientFor (service->getPort()).exchange (deletion (fileId));
        ASSERT_TRUE (reply) << fileId;
        deleted += reply->status == 200 ? 1 : 0;
        gone += reply->status == 404 && fileId <= 5 ? 1 : 0;
    }

    EXPECT_EQ (deleted + gone, files - 1);
    EXPECT_GE (deleted, files - 1 - 5);

    // The room came back: the spare first, then the disk's.
    EXPECT_EQ (std::filesystem::file_size (disk.pathOf ("service.db-spare")), (std::uintmax_t) ServiceDatabase::spareBytes);
    EXPECT_GT (disk.freeBytes(), 3 * 1024 * 1024);

    // The operator's removal on the full disk, the service stopped: the
    // last file goes, and the command says how many did.
    service->kill (SIGTERM);
    ASSERT_TRUE (service->waitForExit (rawHttp::patientReplyMs));
    disk.fillUp();
    const auto printed = scratch.file ("removed.txt");
    EXPECT_EQ (disk.run ({ "/bin/sh", "-c", "exec \"$0\" --db \"$1\" --remove-file \"$2\" > \"$3\"", MRV_SERVICE_APP, databasePath,
                           std::to_string (files), printed },
                         scratch.file ("command.txt")),
               0)
        << std::ifstream (scratch.file ("command.txt")).rdbuf();
    std::stringstream removed;
    removed << std::ifstream (printed).rdbuf();
    EXPECT_EQ (removed.str(), "1\n");

    // All of it is in the database's file, sound.
    ASSERT_EQ (disk.run ({ "/bin/cp", databasePath, scratch.file ("check.db") }), 0);
    EXPECT_EQ (ServiceDatabase (scratch.file ("check.db")).integrityCheck(), "ok");
}

TEST (HttpServiceAttacks, OnAFullDiskWithNothingSetAsideEveryCommandSaysWhatToDo)
{
    serviceTest::ScratchDirectory scratch;
    serviceTest::SmallDisk disk (scratch.folder ("small-disk"), 8);

    if (! disk.isReady())
        GTEST_SKIP() << "no mount namespace for a small file system here";

    // A database copied onto a disk that another program then fills: no
    // room was ever set aside beside it.
    const auto seedPath = scratch.file ("seed.db");
    serviceTest::insertFiles (seedPath, 1, 1, "Shared", "");
    const auto databasePath = disk.copyIn (seedPath, "service.db");
    ASSERT_FALSE (databasePath.empty());
    disk.fillUp();

    auto commands = serviceTest::operatorCommands();
    commands.insert (commands.begin(), std::vector<std::string> {}); // serving

    for (auto& arguments : commands)
    {
        const auto name = arguments.empty() ? std::string ("serving") : arguments.front();
        arguments.insert (arguments.begin(), { MRV_SERVICE_APP, "--port", "0", "--db", databasePath });
        EXPECT_EQ (disk.run (arguments, scratch.file ("stderr.txt")), 1) << name;

        std::stringstream errors;
        errors << std::ifstream (scratch.file ("stderr.txt")).rdbuf();
        EXPECT_NE (errors.str().find ("is full"), std::string::npos) << name << ": " << errors.str();
        EXPECT_NE (errors.str().find ("Free some room on that disk"), std::string::npos) << name << ": " << errors.str();
    }

    // Done so, the service starts.
    ASSERT_EQ (disk.run ({ "/bin/rm", disk.folder + "/ballast" }), 0);
    ServiceProcess service (MRV_SERVICE_APP, databasePath, {}, scratch.file ("stderr.txt"), disk.launcher());
    EXPECT_TRUE (service.isListening());
}

TEST (HttpServiceAttacks, AnUploadCrowdTakesOnlyItsSharesAndNeverHoldsUpLists)
{
    MeasuredService service;
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // 25 addresses, each of a network of its own, upload as fast as they are
    // answered; from 5 more networks, uploads whose senders hang up once
    // they are sent (their connections may be waiting for the writer).
    std::atomic<bool> crowding { true };
    std::atomic<int> accepted { 0 }, cutOff { 0 };
    std::vector<std::thread> crowd;

    for (int a = 0; a < 25; ++a)
        crowd.emplace_back ([&, a]
        {
            const auto client = clientFor (port, "127.0." + std::to_string (100 + a) + ".1");

            while (crowding)
            {
                const auto reply = client.postForm (cloudPath, saveBody (serviceTest::newDeviceId(), "Crowd", 1, "Quota grab", "", "QUJD"));
                accepted += reply && reply->status == 200 ? 1 : 0;
            }
        });

    for (int a = 0; a < 5; ++a)
        crowd.emplace_back ([&, a]
        {
            for (int i = 0; crowding; ++i)
            {
                const auto body = saveBody (serviceTest::newDeviceId(), "Gone", 1, "Not waited for", "", "QUJD");
                const auto message = "POST " + std::string (cloudPath) + " HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                     "Content-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body;
                const int socket = rawHttp::connectFrom ("127.0." + std::to_string (130 + a) + "." + std::to_string (1 + i % 200), port);

                if (socket >= 0)
                {
                    ::send (socket, message.data(), message.size(), MSG_NOSIGNAL);
                    ::close (socket);
                    ++cutOff;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

    // The legitimate user lists all the while: never a wait of a second.
    int unanswered = 0;

    for (const auto end = Clock::now() + std::chrono::seconds (3); Clock::now() < end;)
        unanswered += serviceTest::unansweredLists (port, 5);

    crowding = false;

    for (auto& sender : crowd)
        sender.join();

    EXPECT_EQ (unanswered, 0);
    EXPECT_GT (cutOff, 0);

    // Everyone's 1,000 an hour, an address's share 20 of them.
    EXPECT_GT (accepted, 0);
    EXPECT_LE (accepted, 25 * 20);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (upload (port, "127.0.0.1", serviceTest::newDeviceId()), 200) << i;

    EXPECT_LT (service.process->residentKilobytes(), memoryGoalKilobytes);

    // Nothing is left in progress, or suspended.
    expectStopsWithNothingUnderWay (service);
}

namespace
{
    constexpr const char* namespaceVariable = "MRV_SERVICE_TEST_IN_NAMESPACE";

    // Whether this process is the test run again by runTestInNetworkNamespace.
    bool inNetworkNamespace()
    {
        return std::getenv (namespaceVariable) != nullptr;
    }

    // Runs the current test again, in a process of its own, in a user and
    // network namespace of its own, whose loopback device is up and then
    // set up by the shell commands `setUp` (the namespace's root may). The
    // test's exit code; -1 when no such namespace can be made here.
    int runTestInNetworkNamespace (const std::string& setUp)
    {
        const auto commands = "PATH=/usr/sbin:/sbin:$PATH; ip link set lo up && " + setUp;

        if (! std::filesystem::exists ("/usr/bin/unshare") || ServiceProcess::run ({ "/usr/bin/unshare", "-rn", "/bin/sh", "-c", commands }) != 0)
            return -1;

        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto testProgram = std::filesystem::read_symlink ("/proc/self/exe").string();
        return ServiceProcess::run ({ "/usr/bin/unshare", "-rn", "/bin/sh", "-c",
                                      commands + " && export " + namespaceVariable + "=1 && exec \"$@\"", "sh", testProgram,
                                      std::string ("--gtest_filter=") + test->test_suite_name() + "." + test->name() });
    }
}

// Runs the test's body in a network namespace set up by `setUp` (see
// runTestInNetworkNamespace), or skips it where there is none.
#define RUN_IN_NETWORK_NAMESPACE(setUp)                             \
    if (! inNetworkNamespace())                                     \
    {                                                               \
        const auto exitCode = runTestInNetworkNamespace (setUp);    \
                                                                    \
        if (exitCode < 0)                                           \
            GTEST_SKIP() << "no network namespace of our own here"; \
                                                                    \
        EXPECT_EQ (exitCode, 0);                                    \
        return;                                                     \
    }

namespace
{
    // Sends a request on a connection of its own from the address and reads
    // no more of the reply than its status; the socket stays open (-1 when
    // it could not be sent).
    int requestWithoutReading (int port, const std::string& fromAddress, const std::string& message, int& status)
    {
        const int socket = rawHttp::connectFrom (fromAddress, port);

        if (socket < 0 || ::send (socket, message.data(), message.size(), MSG_NOSIGNAL) != (ssize_t) message.size())
        {
            if (socket >= 0)
                ::close (socket);

            return -1;
        }

        std::string statusLine;
        char byte = 0;

        while (statusLine.size() < 12)
        {
            pollfd readable { socket, POLLIN, 0 };

            if (::poll (&readable, 1, rawHttp::patientReplyMs) != 1 || ::recv (socket, &byte, 1, 0) != 1)
                break;

            statusLine += byte;
        }

        status = statusLine.size() == 12 ? std::atoi (statusLine.c_str() + 9) : 0;
        return socket;
    }

    // Sends the head and then the body on a connection from the address
    // (all but the last bytes of what the head declares), then nothing; the
    // same again as soon as the service has closed it, until `attacking`
    // is false.
    void keepBodyStalled (int port, const std::string& fromAddress, const std::string& head, const std::string& body,
                          const std::atomic<bool>& attacking)
    {
        while (attacking)
        {
            const int socket = rawHttp::connectFrom (fromAddress, port);
            const timeval sendTimeout { 1, 0 };

            if (socket >= 0 && ::setsockopt (socket, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof (sendTimeout)) == 0
                && ::send (socket, head.data(), head.size(), MSG_NOSIGNAL) > 0)
                for (std::size_t sent = 0; sent < body.size() && attacking;)
                {
                    const auto count = ::send (socket, body.data() + sent, body.size() - sent, MSG_NOSIGNAL);

                    if (count <= 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                        break;

                    sent += (std::size_t) std::max<ssize_t> (count, 0);
                }

            while (socket >= 0 && attacking && ! closedByPeer (socket, 50))
            {
            }

            if (socket >= 0)
                ::close (socket);

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }
}

TEST (HttpServiceAttacks, DownloadsAndListsNeverReadKeepTheServiceWithinItsMemory)
{
    // The kernel holds at most 64 KB of what a connection sends, as over a
    // real network, where a reply to a client that does not read waits in
    // the service (on loopback the kernel would take a whole 4 MB).
    RUN_IN_NETWORK_NAMESPACE ("echo '4096 16384 65536' > /proc/sys/net/ipv4/tcp_wmem");
    allowManyDescriptors();

    // The largest files a save takes, and 1,000 programs from many users
    // whose list is about 1.4 MB: more than the attack could leave over
    // between blocks of 1 MB.
    constexpr std::size_t fileBytes = CloudScript::maximumDataChars;
    MeasuredService service ({}, [] (const std::string& databasePath)
                             {
        serviceTest::insertFiles (databasePath, 4, 1, "Large", "", std::string (fileBytes, 'A'));
        serviceTest::insertFiles (databasePath, 1000, 2, std::string (CloudScript::maximumFileNameChars, 'n'),
                                  std::string (CloudScript::maximumDescriptionChars, 'd'), "QUJD", {},
                                  [] (int i)
                                  { return "203.0." + std::to_string (i % 100) + "." + std::to_string (1 + i % 7); }); });
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // Stalled 4 MB bodies from 12 addresses x 2, more than their budget
    // takes: all but the last bytes of each, then nothing, sent again as
    // soon as the service has closed it (past the budget at once, the others
    // within their pace window), so that they fill the bodies' budget for as
    // long as the attack lasts.
    const auto declared = ServiceRoutes::maximumBodyBytes;
    const auto bodyHead = "POST " + std::string (cloudPath) + " HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          + "Content-Length: " + std::to_string (declared) + "\r\n\r\n";
    const std::string body (declared - 16, 'a');
    std::atomic<bool> attacking { true };
    std::vector<std::thread> stallers;

    for (int a = 0; a < 12 * 2; ++a)
        stallers.emplace_back ([&, a]
                               { keepBodyStalled (port, "127.0.3." + std::to_string (1 + a / 2), bodyHead, body, attacking); });

    // Filled once another address's largest body is refused at its head
    // (else the service waits for that body, until its pace ends it).
    const auto bodiesFull = [port, &bodyHead]
    {
        const int socket = rawHttp::connectFrom ("127.0.4.1", port);
        std::string received;

        if (socket >= 0 && ::send (socket, bodyHead.data(), bodyHead.size(), MSG_NOSIGNAL) > 0)
            rawHttp::readUntilClosed (socket, received, rawHttp::patientReplyMs);

        if (socket >= 0)
            ::close (socket);

        const auto reply = rawHttp::parse (received);
        return reply && reply->status == 503;
    };

    // A staller is now and then between a closed body and its next one:
    // full within a few tries.
    const auto bodiesFullSoon = [&bodiesFull]
    {
        for (const auto end = Clock::now() + patience; Clock::now() < end;)
            if (bodiesFull())
                return true;

        return false;
    };

    EXPECT_TRUE (bodiesFullSoon());

    // Then downloads never read, 6 each from 3 addresses of one network, 1
    // address of another and 2 of a third, the service's own memory
    // sampled all the while: each network holds no more than its share of
    // the downloads, each address no more than its own.
    std::atomic<int> answered { 0 }, busy { 0 };
    std::atomic<bool> sampling { true };
    std::atomic<long> peakOwnKilobytes { 0 };
    std::vector<int> sockets;
    std::mutex socketsLock;

    std::thread sampler ([&]
                         {
        while (sampling)
        {
            peakOwnKilobytes = std::max (peakOwnKilobytes.load(), service.process->ownKilobytes());
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        } });

    const std::vector<std::string> downloaders { "127.0.8.1", "127.0.8.2", "127.0.8.3", "127.0.9.1", "127.0.10.1", "127.0.10.2" };
    constexpr int downloadsEach = 6;
    std::vector<std::thread> attackers;

    for (const auto& address : downloaders)
        attackers.emplace_back ([&, address]
                                {
            for (int c = 0; c < downloadsEach; ++c)
            {
                int status = 0;
                const auto message = "GET " + std::string (cloudPath) + "?a=load&fid=" + std::to_string (1 + c % 4) + " HTTP/1.1\r\nHost: a\r\n\r\n";
                const int socket = requestWithoutReading (port, address, message, status);
                answered += status == 200 ? 1 : 0;
                busy += status == 503 ? 1 : 0;
                const std::lock_guard<std::mutex> guard (socketsLock);
                sockets.push_back (socket);
            } });

    for (auto& attacker : attackers)
        attacker.join();

    // Meanwhile every list is answered, and a user of another network still downloads.
    for (int i = 0; i < 3; ++i)
    {
        const auto list = clientFor (port).get (std::string (cloudPath) + "?a=list&ftp=2");
        ASSERT_TRUE (list);
        EXPECT_EQ (list->status, 200) << i;
        EXPECT_GT (list->body.size(), 1024u * 1024u) << i;
    }

    const auto userDownload = clientFor (port, "127.0.20.1").get (std::string (cloudPath) + "?a=load&fid=2");
    ASSERT_TRUE (userDownload);
    EXPECT_EQ (userDownload->status, 200);
    EXPECT_EQ (userDownload->body.size(), fileBytes);

    // Then, on top, lists nobody reads from 8 more networks, 2 addresses
    // each, 5 requests an address on connections of their own: they fill
    // what the bodies and downloads leave of the budget, and those refused
    // (503) stay open, answered, until the service closes them. (What
    // many more answered connections add, each, is a benchmark's figure.)
    std::atomic<int> listsHeld { 0 }, listsRefused { 0 };
    std::vector<std::thread> listers;

    for (int a = 0; a < 8 * 2; ++a)
        listers.emplace_back ([&, a]
                              {
            const auto address = "127.0." + std::to_string (11 + a / 2) + "." + std::to_string (1 + a % 2);
            const auto message = "GET " + std::string (cloudPath) + "?a=list&ftp=2 HTTP/1.1\r\nHost: a\r\n\r\n";

            for (int c = 0; c < 5; ++c)
            {
                int status = 0;
                const int socket = requestWithoutReading (port, address, message, status);
                listsHeld += status == 200 ? 1 : 0;
                listsRefused += status == 503 ? 1 : 0;
                const std::lock_guard<std::mutex> guard (socketsLock);
                sockets.push_back (socket);
            } });

    for (auto& lister : listers)
        lister.join();

    // Each address held at most its share of lists, one (about 1.4 MB) at once.
    EXPECT_GT (listsHeld, 0);
    EXPECT_LE (listsHeld, 8 * 2);
    EXPECT_EQ (listsHeld + listsRefused, 8 * 2 * 5);

    // The memory sampled a moment longer, the bodies' budget still full.
    std::this_thread::sleep_for (std::chrono::seconds (1));
    EXPECT_TRUE (bodiesFullSoon());

    attacking = false;

    for (auto& staller : stallers)
        staller.join();

    sampling = false;
    sampler.join();

    // Each download and list was answered, or refused (503) before it was
    // made: the service's own memory stayed within its goal.
    constexpr int perNetwork = (int) (HttpService::downloadBytesPerNetwork / fileBytes);
    constexpr int perAddress = (int) (HttpService::downloadBytesPerAddress / fileBytes);
    EXPECT_EQ (answered, 2 * perNetwork + perAddress);
    EXPECT_EQ (answered + busy, (int) downloaders.size() * downloadsEach);
    EXPECT_LT (peakOwnKilobytes, (long) (HttpService::memoryGoalBytes / 1024));

    closeAll (sockets);

    // Once they are gone (as soon as the service sees them closed), their
    // addresses download again.
    std::optional<rawHttp::Reply> download;

    for (const auto end = Clock::now() + patience; Clock::now() < end && ! (download && download->status == 200);)
        download = clientFor (port, "127.0.8.1").get (std::string (cloudPath) + "?a=load&fid=1");

    ASSERT_TRUE (download);
    EXPECT_EQ (download->status, 200);
    EXPECT_EQ (download->body.size(), fileBytes);
}

TEST (HttpServiceAttacks, PastTheConnectionCapOneIPv6BlockMakesRoomNotAUserWithOne)
{
    // IPv6 keeps no loopback block: 2001:db8::/32 is routed to the loopback
    // device, so that clients come from as many IPv6 networks as they like.
    RUN_IN_NETWORK_NAMESPACE ("ip -6 route add local 2001:db8::/32 dev lo");

    allowManyDescriptors();
    AttackedService service ({ "--bind", "::1", "--max-connections", "20" });
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // A user whose head comes in two parts, and between them one idle
    // connection from each of 60 /64s of one /48: each of them holds as
    // many as the user.
    const int user = rawHttp::connectFrom ("2001:db8:6::1", port);
    ASSERT_GE (user, 0);
    const std::string firstPart = "GET / HTTP/1.1\r\n", lastPart = "Host: a\r\nConnection: close\r\n\r\n";
    ::send (user, firstPart.data(), firstPart.size(), MSG_NOSIGNAL);

    std::vector<int> crowd;

    for (int i = 0; i < 60; ++i)
    {
        char address[64];
        std::snprintf (address, sizeof (address), "2001:db8:5:%x::1", i);
        crowd.push_back (rawHttp::connectFrom (address, port));
    }

    EXPECT_EQ (std::count (crowd.begin(), crowd.end(), -1), 0);
    EXPECT_EQ (countClosedByPeer (crowd, 41), 41);

    EXPECT_EQ (finishRequest (user, lastPart), 200);
    closeAll (crowd);
}

TEST (HttpServiceAttacks, AFloodFromTenNetworksHidesNoOtherNetworksFiles)
{
    // 1,000 earlier files from users in 50 networks.
    AttackedService service ({ "--uploads-per-hour", "100000" }, [] (const std::string& databasePath)
                             { serviceTest::insertFiles (databasePath, 1000, 1, "Earlier program", "Shared before", "QUJD", {},
                                                         [] (int i)
                                                         { return "203.0." + std::to_string (i % 50) + "." + std::to_string (1 + i % 7); }); });
    ASSERT_TRUE (service.process->isListening());
    const int port = service.port();

    // 20 addresses in 10 /24s share files with the longest names made only
    // of characters XML must escape (about 8 KB an entry), 16 each: 2.5 MB
    // of entries, more than a whole list, each network within its share.
    const auto name = formEscaped (std::string (CloudScript::maximumFileNameChars, '"'));
    const auto notes = formEscaped (std::string (CloudScript::maximumDescriptionChars, '"'));
    std::atomic<int> accepted { 0 };
    std::vector<std::thread> flood;

    for (int a = 0; a < 20; ++a)
        flood.emplace_back ([&, a]
                            {
            const auto client = clientFor (port, "127.0." + std::to_string (40 + a / 2) + "." + std::to_string (1 + a % 2));

            for (int i = 0; i < 16; ++i)
            {
                const auto body = "a=save&did=" + formEscaped (serviceTest::newDeviceId()) + "&unm=Flood&ftp=1&fnm=" + name
                                + "&fnt=" + notes + "&fdt=QUJD";
                auto reply = client.postForm (cloudPath, body);

                // The writer's queue full (twenty senders at once on a slow
                // disk): sent again, as the instrument's user would.
                while (reply && reply->status == 503 && reply->body.find ("busy") != std::string::npos)
                    reply = client.postForm (cloudPath, body);

                accepted += reply && reply->status == 200 ? 1 : 0;
            } });

    for (auto& sender : flood)
        sender.join();

    ASSERT_EQ (accepted, 320);

    const auto list = clientFor (port).get (std::string (cloudPath) + "?a=list&ftp=1");
    ASSERT_TRUE (list);
    EXPECT_LE (list->body.size(), CloudScript::maximumListBytes);

    // Every earlier file stays listed beside the flood's, newest first.
    std::size_t earlier = 0;

    for (auto at = list->body.find ("Earlier program"); at != std::string::npos; at = list->body.find ("Earlier program", at + 1))
        ++earlier;

    EXPECT_EQ (earlier, 1000u);
    const auto floodEntries = (std::size_t) std::count (list->body.begin(), list->body.end(), '\n') - 3 - earlier;
    EXPECT_GE (floodEntries, 100u);
    std::vector<long> ids;

    for (auto at = list->body.find ("<FILE ID=\""); at != std::string::npos; at = list->body.find ("<FILE ID=\"", at + 1))
        ids.push_back (std::atol (list->body.c_str() + at + 10));

    ASSERT_FALSE (ids.empty());
    EXPECT_EQ (ids.front(), 1320);
    EXPECT_TRUE (std::is_sorted (ids.rbegin(), ids.rend()));
}
