#include "HttpService.h"

#include "FormFields.h"

#include <httplib.h>
#include <sys/socket.h>

#include <iostream>
#include <thread>

namespace
{
    const char* const cloudScriptPath = R"(/Products/MRV-2/cloud/cloud\.asp)";
    const char* const notificationsPath = R"(/check_notifications\.asp)";
    const char* const versionPath = R"(/verifyversion\.asp)";

    // Moves the body in: a list of ten thousand files is a megabyte or two.
    void send (httplib::Response& response, ServiceReply reply)
    {
        response.status = reply.status;
        response.body = std::move (reply.body);
        response.headers.erase ("Content-Type");
        response.set_header ("Content-Type", reply.contentType);
    }

    // A short fixed text for the statuses the server sets by itself.
    const char* textForStatus (int status)
    {
        switch (status)
        {
            case 400: return "Bad request.";
            case 404: return "Not found.";
            case 405: return "Method not allowed.";
            case 413: return "Request too large.";
            case 414: return "Address too long.";
            case 415: return "Unsupported content encoding.";
            default:  return status >= 500 ? "The service could not complete the request." : "Request refused.";
        }
    }
}

// The library listens with a queue of five connections: under twenty
// clients at once the kernel drops the rest, and each waits a second to try
// again. Listening a second time on the bound socket lengthens the queue.
class HttpService::Server : public httplib::Server
{
public:
    void lengthenListenQueue()
    {
        const socket_t socket = svr_sock_;

        if (socket != INVALID_SOCKET)
            ::listen (socket, SOMAXCONN);
    }
};

HttpService::HttpService (ServiceDatabase& databaseToUse)
    : database (databaseToUse),
      cloud (databaseToUse, saveLimiter),
      feeds (databaseToUse),
      server (std::make_unique<Server>())
{
    server->new_task_queue = [] { return new httplib::ThreadPool (workerThreads); };
    server->set_payload_max_length (maximumRequestBodyBytes);
    server->set_read_timeout (readTimeoutSeconds, 0);
    server->set_write_timeout (readTimeoutSeconds, 0);
    server->set_keep_alive_timeout (keepAliveSeconds);

    // Only SO_REUSEADDR: with the library's default SO_REUSEPORT a second
    // service could share the port and take half of the requests.
    server->set_socket_options ([] (socket_t socket)
    {
        int yes = 1;
        ::setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    });

    addRoutes();
}

HttpService::~HttpService() = default;

void HttpService::addRoutes()
{
    // A compressed body would be inflated before any limit applies.
    server->set_pre_routing_handler ([] (const httplib::Request& request, httplib::Response& response)
    {
        const auto encoding = request.get_header_value ("Content-Encoding");

        if (encoding.empty() || encoding == "identity")
            return httplib::Server::HandlerResponse::Unhandled;

        response.status = 415;
        return httplib::Server::HandlerResponse::Handled;
    });

    server->set_error_handler ([] (const httplib::Request&, httplib::Response& response)
    {
        if (response.body.empty())
            response.set_content (textForStatus (response.status), "text/plain; charset=utf-8");
    });

    server->set_exception_handler ([] (const httplib::Request&, httplib::Response& response, std::exception_ptr)
    {
        send (response, ServiceReply::internalError());
    });

    // Every answer goes through here: whatever fails inside is logged for the
    // operator and answered with a fixed text.
    const auto answer = [] (httplib::Response& response, auto&& makeReply)
    {
        try
        {
            send (response, makeReply());
        }
        catch (const std::exception& failure)
        {
            std::cerr << "mrv-service: " << failure.what() << std::endl;
            send (response, ServiceReply::internalError());
        }
    };

    server->Get ("/", [] (const httplib::Request&, httplib::Response& response)
    {
        send (response, ServiceReply::text ("MRV-II service\n"));
    });

    server->Get (cloudScriptPath, [this, answer] (const httplib::Request& request, httplib::Response& response)
    {
        answer (response, [&] { return cloud.handleGet (formFields::queryOf (request.target)); });
    });

    // The body is read here: the library would read a form body itself only
    // up to 8 KB (its compiled-in limit), far below a shared program or map.
    server->Post (cloudScriptPath, [this, answer] (const httplib::Request&, httplib::Response& response,
                                                  const httplib::ContentReader& readContent)
    {
        std::string body;
        bool tooLarge = false;

        const bool whole = readContent ([&body, &tooLarge] (const char* data, std::size_t length)
        {
            tooLarge = body.size() + length > maximumRequestBodyBytes;

            if (! tooLarge)
                body.append (data, length);

            return ! tooLarge;
        });

        if (! whole)
        {
            // The library sets 413 itself for a declared length over the limit.
            response.status = tooLarge || response.status == 413 ? 413 : 400;
            response.set_content (textForStatus (response.status), "text/plain; charset=utf-8");
            return;
        }

        answer (response, [&] { return cloud.handlePost (body); });
    });

    server->Get (notificationsPath, [this, answer] (const httplib::Request&, httplib::Response& response)
    {
        answer (response, [&] { return feeds.notifications(); });
    });

    server->Get (versionPath, [this, answer] (const httplib::Request& request, httplib::Response& response)
    {
        answer (response, [&] { return feeds.latestVersion (formFields::queryOf (request.target)); });
    });
}

int HttpService::bind (const std::string& address, int port)
{
    const int boundPort = port == 0 ? server->bind_to_any_port (address)
                                    : (server->bind_to_port (address, port) ? port : -1);

    if (boundPort > 0)
        server->lengthenListenQueue();

    return boundPort;
}

bool HttpService::run()
{
    runEntered = true;
    const bool served = stopRequested || server->listen_after_bind();
    runFinished = true;
    return served;
}

void HttpService::stop()
{
    stopRequested = true;

    // A stop that came after run() checked the flag but before the server's
    // loop began would be lost: wait for the loop.
    while (runEntered && ! runFinished && ! server->is_running())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    server->stop();
}
