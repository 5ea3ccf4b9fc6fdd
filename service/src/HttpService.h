#pragma once

#include "CloudScript.h"
#include "ConnectionWatch.h"
#include "DatabaseWriter.h"
#include "MemoryBudget.h"
#include "ProductFeeds.h"
#include "SaveRateLimiter.h"
#include "ServiceDatabase.h"
#include "ServiceRoutes.h"
#include "UploadQuotas.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct MHD_Daemon;
struct MHD_Connection;

// The service's HTTP side, on GNU libmicrohttpd: a few threads, each waiting
// on its own epoll set, serve every connection; routes and handlers are
// ServiceRoutes'. Meant to face strangers:
// - a connection holds at most connectionMemoryBytes for its head (more
//   header bytes get 431, a longer address 414) and at most
//   ServiceRoutes::maximumHeaderLines header lines and
//   ServiceRoutes::maximumQueryArguments query arguments (414, answered
//   before the library splits the query, which it cannot do for many);
// - whatever a request took is the connection's, and is freed when the
//   request ends or, however it ends, when its connection closes;
// - connections are capped per address (past it new ones are closed at
//   once) and in total (past it an idle one of the address holding the
//   most is closed to let the new one in: ConnectionWatch);
// - each request's head must be in within 5 s and the whole exchange done
//   within 30 s, a body must keep coming at minimumBodyBytesPerSecond, and a
//   connection silent for idleTimeoutSeconds is closed, so slow or idle
//   connections never keep anyone else out;
// - request bodies and replies held in memory at once stay within
//   heldBytesBudget and heldBytesPerAddress, bodies alone within
//   bodyBytesBudget and bodyBytesPerAddress, downloads alone within
//   downloadBytesBudget and their shares per address and per network,
//   lists within their own shares per address and per network
//   (MemoryBudget; past them: 503, or for a body already arriving, the
//   connection closed), whatever the number of connections: a few slow
//   senders, or a few clients that never read their downloads, fill only
//   their own shares, and lists keep room of their own. A reply is counted
//   before it is made, as soon as its size is known (a download's before
//   the file is read), so that one refused never takes memory first;
// - no reply is ever cut into byte ranges (Range is not honoured), and no
//   reply names the library;
// - saves and deletions are made on a thread of their own (DatabaseWriter):
//   their connections are suspended meanwhile, so that a server thread
//   never waits for the disk; past the writer's queue they get 503.
// Behind a reverse proxy (Settings::trustedProxy), the client address of a
// connection from that proxy is the last entry of its X-Forwarded-For.
class HttpService
{
public:
    struct Settings
    {
        int maximumConnections = 2000;
        int maximumConnectionsPerAddress = 64;
        std::string trustedProxy;   // canonical numeric address, or empty
        std::int64_t maximumDatabaseBytes = CloudScript::defaultMaximumDatabaseBytes;
        UploadQuotas::Limits quotas = UploadQuotas::defaultLimits();
    };

    static constexpr std::size_t connectionMemoryBytes = 32 * 1024;
    static constexpr unsigned idleTimeoutSeconds = 10;
    static constexpr int headerDeadlineSeconds = 5;
    static constexpr int requestDeadlineSeconds = 30;
    // A connection held for its change is spared by the request deadline: a
    // peer that stops reading its reply is still closed, by the idle time-out.
    static_assert (idleTimeoutSeconds < (unsigned) requestDeadlineSeconds);
    // The request bodies and replies the service holds at once take at
    // most heldBytesBudget; beside them its working memory: a few MB for
    // threads and the database's connections, and some 33 KB (measured; up
    // to about 55 KB after some requests) for each open connection once it
    // has been answered (the library clears the whole of its
    // connectionMemoryBytes between requests). Its own memory stays under
    // memoryGoalBytes with up to some 450 answered connections while
    // everything held is at its budget; the default cap of 2,000 allows
    // some 155 to 195 MiB, varying with machine and run (the README's figures).
    static constexpr std::size_t memoryGoalBytes = 128 * 1024 * 1024;
    static constexpr std::size_t workingMemoryBytes = 28 * 1024 * 1024;
    static constexpr std::size_t heldBytesBudget = memoryGoalBytes - workingMemoryBytes;
    static constexpr std::size_t heldBytesPerAddress = heldBytesBudget / 8;
    // Replies always have a room of their own in it. Downloads take at most
    // downloadBytesBudget of it, and one address at most two of the largest
    // files at once, one network four, so that it takes five networks, not
    // a few clients that never read, to fill the downloads' share. The rest
    // is for lists (and the few bytes of the other replies' texts), which
    // may use the whole room, but one address at most the largest list at
    // once (a typical one is a fifteenth of it), one network two.
    static constexpr std::size_t downloadBytesPerAddress = 2 * CloudScript::maximumDataChars;
    static constexpr std::size_t downloadBytesPerNetwork = 2 * downloadBytesPerAddress;
    static constexpr std::size_t downloadBytesBudget = 4 * downloadBytesPerNetwork + downloadBytesPerAddress;
    static constexpr std::size_t listBytesPerAddress = CloudScript::maximumListBytes;
    static constexpr std::size_t listBytesPerNetwork = 2 * listBytesPerAddress;
    static constexpr std::size_t replyRoomBytes = downloadBytesBudget + 2 * listBytesPerNetwork;
    // Bodies take the rest: it takes ten addresses to fill it.
    static constexpr std::size_t bodyBytesBudget = heldBytesBudget - replyRoomBytes;
    static constexpr std::size_t bodyBytesPerAddress = 2 * ServiceRoutes::maximumBodyBytes;
    static_assert (bodyBytesBudget > 9 * bodyBytesPerAddress);
    static_assert (heldBytesPerAddress >= bodyBytesPerAddress + downloadBytesPerAddress + listBytesPerAddress);
    static constexpr std::size_t minimumBodyBytesPerSecond = 16 * 1024;
    static constexpr int bodyPaceWindowSeconds = 3;
    static constexpr unsigned serverThreads = 8;
    // Saves and deletions waiting for the writer: 32 in all, 4 from one
    // address, each for at most 5 s (the instrument gives up on a request
    // after 10 s).
    static constexpr DatabaseWriter::Limits writerLimits { 32, 4, std::chrono::seconds (5) };

    // What the library itself is let open: above the watch's cap, so that
    // it always accepts a newcomer (while the watch closes an idle one).
    static int libraryConnectionLimit (int maximumConnections);

    HttpService (ServiceDatabase& database, Settings settings);
    ~HttpService();

    // Opens the listening socket; port 0 takes a free one. The port, or -1.
    int bind (const std::string& address, int port);

    // Serves until stop(). False when serving could not start.
    bool run();

    // Any thread (the signal watcher): run() returns once the requests in
    // progress are answered (for at most a couple of seconds).
    void stop();

    struct RequestState;
    struct ConnectionState;

private:
    bool start();
    void finish();
    void watchDeadlines();

    // The library's callbacks (HttpService.cpp), each handed the service.
    struct Callbacks;
    friend struct Callbacks;

    std::string clientAddressOf (MHD_Connection*) const;

    // Frees what the connection's request took, if any (its server thread).
    void endRequest (ConnectionState&);

    const Settings settings;
    SaveRateLimiter saveLimiter;
    UploadQuotas quotas;
    CloudScript cloud;
    ProductFeeds feeds;
    ServiceRoutes routes;
    ConnectionWatch watch;
    MemoryBudget memory { heldBytesBudget, heldBytesPerAddress };
    MemoryBudget bodyMemory { bodyBytesBudget, bodyBytesPerAddress };
    MemoryBudget downloadMemory { downloadBytesBudget, downloadBytesPerAddress, downloadBytesPerNetwork };
    MemoryBudget listMemory { replyRoomBytes, listBytesPerAddress, listBytesPerNetwork };

    // After everything its jobs use, so that it stops first.
    DatabaseWriter writer { writerLimits };

    int listeningSocket = -1;
    MHD_Daemon* daemon = nullptr;

    // Requests between their head and their end (server threads).
    std::atomic<int> requestsInProgress { 0 };
    std::atomic<bool> stopping { false }; // new connections turned away

    std::mutex stateLock;                // guards stopRequested, for the waits below
    std::condition_variable stateChanged;
    bool stopRequested = false;
};
