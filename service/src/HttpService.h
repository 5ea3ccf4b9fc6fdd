#pragma once

#include "CloudScript.h"
#include "ProductFeeds.h"
#include "SaveRateLimiter.h"
#include "ServiceDatabase.h"

#include <atomic>
#include <memory>
#include <string>


// The service's HTTP side. It answers exactly these addresses and nothing
// else (404, no listings):
//   GET  /                                    the probe: 200 while serving
//   GET  /Products/MRV-2/cloud/cloud.asp?...  find, list, load, del
//   POST /Products/MRV-2/cloud/cloud.asp      save (a form body)
//   GET  /check_notifications.asp             the notification list
//   GET  /verifyversion.asp?PID=...           the latest version of a product
// A body above maximumRequestBodyBytes gets 413, a compressed one 415; any
// failure inside gets 500 with a fixed text (the detail goes to stderr).
class HttpService
{
public:
    static constexpr std::size_t maximumRequestBodyBytes = 4 * 1024 * 1024;
    static constexpr int workerThreads = 32;
    static constexpr int readTimeoutSeconds = 5;
    static constexpr int keepAliveSeconds = 2;

    explicit HttpService (ServiceDatabase& database);
    ~HttpService();

    // Opens the listening socket; port 0 takes a free one. The port, or -1.
    int bind (const std::string& address, int port);

    // Serves on the calling thread until stop(). False when serving failed.
    bool run();

    // Any thread (the signal watcher): run() returns once the requests in
    // progress are answered.
    void stop();

private:
    void addRoutes();

    ServiceDatabase& database;
    SaveRateLimiter saveLimiter;
    CloudScript cloud;
    ProductFeeds feeds;
    class Server;
    std::unique_ptr<Server> server;

    std::atomic<bool> runEntered { false };
    std::atomic<bool> runFinished { false };
    std::atomic<bool> stopRequested { false };
};
