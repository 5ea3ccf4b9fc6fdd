#include "HttpService.h"

#include "NetworkAddress.h"

#include <microhttpd.h>

#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>
#include <variant>

// One request, from its first line to its end (the library's request
// context). Owned by its connection's state, so that it is freed with the
// connection whatever the library reports of the request itself. Touched
// only by the server thread that serves its connection, but for `change`
// and `writtenReply` while the connection is suspended for the writer:
// MHD_suspend_connection hands them to the writer's thread, and
// MHD_resume_connection (whose lock orders the writer's writes before the
// server thread's reads) hands them back. The library neither serves nor
// closes a suspended connection, so the state outlives the writer's job.
struct HttpService::RequestState
{
    RequestHead head;
    std::string budgetKey;   // the client's limit key, once the head is in
    bool headSeen = false;
    bool replied = false;
    bool counted = false;    // in requestsInProgress
    std::string body;
    std::size_t heldBytes = 0;                         // of the memory budget, for the body
    std::size_t heldBodyBytes = 0;                     // of the bodies' own budget
    std::size_t heldReplyBytes = 0;                    // of the memory budget, for the reply (before it is made, when its size is known)
    MemoryBudget* replyShare = nullptr;                // the downloads' or the lists' own budget, once the reply's room is held
    std::size_t heldShareBytes = 0;                    // of it
    std::optional<CloudScript::PendingWrite> change;   // a save or deletion for the writer
    std::optional<ServiceReply> writtenReply;          // the writer's reply, once resumed
};

// One connection, from its opening to its closing (the library's socket
// context): the watch's record and the request under way, if any.
struct HttpService::ConnectionState
{
    ConnectionWatch::Connection* watched = nullptr;
    std::unique_ptr<RequestState> request;
};

namespace
{
    std::string headerValue (MHD_Connection* connection, const char* name)
    {
        const char* value = MHD_lookup_connection_value (connection, MHD_HEADER_KIND, name);
        return value != nullptr ? value : std::string();
    }

    // Digits only; anything the library let through that is not a plain
    // number reads as larger than any limit.
    std::optional<std::uint64_t> contentLengthOf (MHD_Connection* connection)
    {
        const char* text = MHD_lookup_connection_value (connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);

        if (text == nullptr)
            return std::nullopt;

        std::uint64_t length = 0;
        std::size_t digits = 0;

        for (; text[digits] >= '0' && text[digits] <= '9'; ++digits)
            length = length * 10 + (std::uint64_t) (text[digits] - '0');

        return digits == 0 || digits > 18 || text[digits] != '\0' ? UINT64_MAX : length;
    }

    void deleteText (void* text)
    {
        delete static_cast<std::string*> (text);
    }

    // Ends a connection from outside its server thread: the thread sees the
    // socket closed and cleans up as for any other.
    void endConnection (int socket)
    {
        ::shutdown (socket, SHUT_RDWR);
    }

    HttpService::ConnectionState* connectionStateOf (MHD_Connection* connection)
    {
        const auto* info = MHD_get_connection_info (connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info != nullptr ? static_cast<HttpService::ConnectionState*> (info->socket_context) : nullptr;
    }

    int socketOf (MHD_Connection* connection)
    {
        const auto* info = MHD_get_connection_info (connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        return info != nullptr ? info->connect_fd : -1;
    }

    // The reply to a head the library cannot take, written straight to the
    // socket (nothing else has been sent for this request yet), which is
    // then shut: the library sees it closed and ends the connection.
    void refuseAtOnce (int socket, const ServiceReply& reply)
    {
        const char* reason = MHD_get_reason_phrase_for ((unsigned) reply.status);
        const auto message = "HTTP/1.1 " + std::to_string (reply.status) + " " + (reason != nullptr ? reason : "") + "\r\n"
                             "Content-Type: " + reply.contentType + "\r\n"
                             "Content-Length: " + std::to_string (reply.body.size()) + "\r\n"
                             "Accept-Ranges: none\r\n"
                             "Connection: close\r\n\r\n" + reply.body;

        if (socket < 0)
            return;

        // A fresh request's reply fits the socket's buffer; what does not go is lost.
        [[maybe_unused]] const auto sent = ::send (socket, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown (socket, SHUT_RDWR);
    }
}

//==============================================================================
struct HttpService::Callbacks
{
    static MHD_Result acceptPolicy (void* cls, const sockaddr* address, socklen_t)
    {
        auto& service = *static_cast<HttpService*> (cls);

        if (service.stopping)
            return MHD_NO;

        return service.watch.mayOpen (networkAddress::limitKeyOf (networkAddress::textOf (address))) ? MHD_YES : MHD_NO;
    }

    static void connectionChanged (void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode what)
    {
        auto& service = *static_cast<HttpService*> (cls);

        if (what == MHD_CONNECTION_NOTIFY_STARTED)
        {
            const auto* peer = MHD_get_connection_info (connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            const auto key = networkAddress::limitKeyOf (networkAddress::textOf (peer != nullptr ? peer->client_addr : nullptr));
            auto state = std::make_unique<ConnectionState>();
            state->watched = service.watch.opened (socketOf (connection), key, endConnection);
            *socketContext = state.release();
        }
        else if (*socketContext != nullptr)
        {
            const std::unique_ptr<ConnectionState> state (static_cast<ConnectionState*> (*socketContext));
            service.endRequest (*state);
            service.watch.closed (state->watched);
            *socketContext = nullptr;
        }
    }

    // The request line is in: the target as sent, before the library
    // splits and decodes it (the handlers read the query themselves).
    static void* requestStarted (void* cls, const char* target, MHD_Connection* connection)
    {
        auto& service = *static_cast<HttpService*> (cls);
        auto* owner = connectionStateOf (connection);

        if (owner == nullptr)   // every connection is reported before its first request
            return nullptr;

        // A request whose end the library never reported ends here.
        service.endRequest (*owner);
        owner->request = std::make_unique<RequestState>();
        owner->request->head.target = target != nullptr ? target : "";

        if (auto refusal = ServiceRoutes::checkTarget (owner->request->head.target))
        {
            owner->request->replied = true;
            refuseAtOnce (socketOf (connection), *refusal);
        }

        return owner->request.get();
    }

    static void requestCompleted (void* cls, MHD_Connection* connection, void** requestContext, MHD_RequestTerminationCode)
    {
        auto& service = *static_cast<HttpService*> (cls);

        if (auto* owner = connectionStateOf (connection); owner != nullptr && owner->request.get() == *requestContext)
            service.endRequest (*owner);

        *requestContext = nullptr;
    }

    static MHD_Result handleRequest (void* cls, MHD_Connection* connection, const char* url, const char* method,
                                     const char*, const char* uploadData, size_t* uploadDataSize, void** requestContext)
    {
        auto& service = *static_cast<HttpService*> (cls);

        if (*requestContext == nullptr)   // every request passes requestStarted first; this is a safety net
            *requestContext = requestStarted (cls, url, connection);

        auto* owner = connectionStateOf (connection);
        auto* state = static_cast<RequestState*> (*requestContext);

        if (owner == nullptr || state == nullptr || owner->request.get() != state)
            return MHD_NO;

        if (! state->headSeen)
        {
            // Refused before the library read its head: only closing is left.
            if (state->replied)
                return MHD_NO;

            return beginRequest (service, connection, *owner, method);
        }

        if (*uploadDataSize > 0)
        {
            const auto size = *uploadDataSize;
            *uploadDataSize = 0;
            return state->replied ? MHD_YES : receiveBody (service, *owner, uploadData, size);
        }

        if (state->replied)
            return MHD_YES;

        if (state->writtenReply)
        {
            auto reply = std::move (*state->writtenReply);
            state->writtenReply.reset();
            return queueReply (service, connection, *owner, std::move (reply));
        }

        return answer (service, connection, *owner);
    }

    // The reply at once; for a save or a deletion that passed its checks,
    // the connection suspended until the writer has made the change.
    static MHD_Result answer (HttpService& service, MHD_Connection* connection, ConnectionState& owner)
    {
        auto& state = *owner.request;
        const auto holdReply = [&service, &state] (CloudScript::ReplyKind kind, std::size_t bytes)
        {
            auto& share = kind == CloudScript::ReplyKind::download ? service.downloadMemory : service.listMemory;

            // One reply, one share: what it holds there is given back as one.
            if (state.replyShare != nullptr && state.replyShare != &share)
                return false;

            if (! share.hold (state.budgetKey, bytes))
                return false;

            if (! service.memory.hold (state.budgetKey, bytes))
            {
                share.release (state.budgetKey, bytes);
                return false;
            }

            state.replyShare = &share;
            state.heldShareBytes += bytes;
            state.heldReplyBytes += bytes;
            return true;
        };

        auto outcome = service.routes.route (state.head, state.body, holdReply);
        auto* change = std::get_if<CloudScript::PendingWrite> (&outcome);

        if (change == nullptr)
            return queueReply (service, connection, owner, std::move (std::get<ServiceReply> (outcome)));

        // The change holds what it needs of the body; the body's bytes stay
        // counted until the reply.
        state.change.emplace (std::move (*change));
        std::string().swap (state.body);
        service.watch.bodyEnded (owner.watched);

        auto* watched = owner.watched;
        const auto write = [&service, connection, &state, watched] (bool inTurn)
        {
            writeChange (service, connection, state, watched, inTurn);
        };

        if (service.writer.trySubmit (state.budgetKey, write, [connection] { MHD_suspend_connection (connection); }))
            return MHD_YES;

        state.change.reset();   // gives back what a save took of its quotas
        return queueReply (service, connection, owner, ServiceReply::busy());
    }

    // The writer's thread, while the connection is suspended. A connection
    // ended meanwhile (its deadline passed) gets no change made; one whose
    // change is made is held until its request ends, its reply sent (the
    // watch), so that no change goes unanswered.
    static void writeChange (HttpService& service, MHD_Connection* connection, RequestState& state,
                             ConnectionWatch::Connection* watched, bool inTurn)
    {
        const bool held = inTurn && service.watch.holdForWrite (watched);
        state.writtenReply = held ? service.routes.write (std::move (*state.change)) : ServiceReply::busy();
        state.change.reset();
        MHD_resume_connection (connection);
    }

    static MHD_Result beginRequest (HttpService& service, MHD_Connection* connection, ConnectionState& owner, const char* method)
    {
        auto& state = *owner.request;
        state.headSeen = true;
        state.counted = true;
        ++service.requestsInProgress;

        auto& head = state.head;
        head.method = method != nullptr ? method : "";
        head.contentType = headerValue (connection, MHD_HTTP_HEADER_CONTENT_TYPE);
        head.contentEncoding = headerValue (connection, MHD_HTTP_HEADER_CONTENT_ENCODING);
        head.contentLength = contentLengthOf (connection);
        head.chunked = MHD_lookup_connection_value (connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
        head.headerLines = (std::size_t) std::max (0, MHD_get_connection_values (connection, MHD_HEADER_KIND, nullptr, nullptr));
        head.clientAddress = service.clientAddressOf (connection);
        state.budgetKey = networkAddress::limitKeyOf (head.clientAddress);

        if (auto refusal = service.routes.checkHead (head))
        {
            service.watch.headReceived (owner.watched);
            return queueReply (service, connection, owner, std::move (*refusal));
        }

        // A declared body that could not be held now is refused before it is
        // sent; nothing is set aside for it (a body that never comes would
        // keep others out), only what arrives counts.
        const auto declared = (std::size_t) head.contentLength.value_or (0);

        if (! service.memory.hasRoom (state.budgetKey, declared) || ! service.bodyMemory.hasRoom (state.budgetKey, declared))
        {
            service.watch.headReceived (owner.watched);
            return queueReply (service, connection, owner, ServiceReply::busy());
        }

        service.watch.headReceived (owner.watched, head.chunked || declared > 0);
        return MHD_YES;
    }

    // A body past its limits can only be answered by closing the connection:
    // the library takes a reply only before the body or after all of it.
    // (A body with a declared length never gets here past the size limit.)
    static MHD_Result receiveBody (HttpService& service, ConnectionState& owner, const char* data, std::size_t size)
    {
        auto& state = *owner.request;

        if (state.body.size() + size > ServiceRoutes::maximumBodyBytes)
            return MHD_NO;

        if (! service.bodyMemory.hold (state.budgetKey, size))
            return MHD_NO;

        if (! service.memory.hold (state.budgetKey, size))
        {
            service.bodyMemory.release (state.budgetKey, size);
            return MHD_NO;
        }

        state.heldBodyBytes += size;
        state.heldBytes += size;

        // The whole body's room at once, so that it is never copied while it
        // grows; its pages are only taken as the bytes arrive.
        if (state.body.capacity() == 0)
            state.body.reserve ((std::size_t) std::min<std::uint64_t> (state.head.contentLength.value_or (ServiceRoutes::maximumBodyBytes),
                                                                        ServiceRoutes::maximumBodyBytes));

        state.body.append (data, size);
        service.watch.bodyReceived (owner.watched, size);
        return MHD_YES;
    }

    static MHD_Result queueReply (HttpService& service, MHD_Connection* connection, ConnectionState& owner, ServiceReply reply)
    {
        auto& state = *owner.request;
        state.replied = true;
        service.watch.bodyEnded (owner.watched);

        // The body is no longer needed once the reply is made.
        service.memory.release (state.budgetKey, state.heldBytes);
        service.bodyMemory.release (state.budgetKey, state.heldBodyBytes);
        state.heldBytes = state.heldBodyBytes = 0;
        std::string().swap (state.body);

        // A reply whose room was held before it was made (a download, a
        // list) keeps it, and gives back what it did not need; any other is
        // counted now, or refused.
        if (reply.body.size() > state.heldReplyBytes)
        {
            if (service.memory.hold (state.budgetKey, reply.body.size() - state.heldReplyBytes))
                state.heldReplyBytes = reply.body.size();
            else
                reply = ServiceReply::busy();
        }

        if (state.heldReplyBytes > reply.body.size())
        {
            service.memory.release (state.budgetKey, state.heldReplyBytes - reply.body.size());
            state.heldReplyBytes = reply.body.size();
        }

        if (state.heldShareBytes > reply.body.size())
        {
            state.replyShare->release (state.budgetKey, state.heldShareBytes - reply.body.size());
            state.heldShareBytes = reply.body.size();
        }

        // The reply's text moves into the library's response and is freed with it.
        auto* text = new std::string (std::move (reply.body));
        auto* response = MHD_create_response_from_buffer_with_free_callback_cls (text->size(), text->data(), deleteText, text);

        if (response == nullptr)
        {
            delete text;
            return MHD_NO;
        }

        MHD_add_response_header (response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
        MHD_add_response_header (response, MHD_HTTP_HEADER_ACCEPT_RANGES, "none");

        if (! reply.allow.empty())
            MHD_add_response_header (response, MHD_HTTP_HEADER_ALLOW, reply.allow.c_str());

        const auto queued = MHD_queue_response (connection, (unsigned) reply.status, response);
        MHD_destroy_response (response);
        return queued;
    }

    static MHD_Result appendForwardedFor (void* cls, MHD_ValueKind, const char* key, const char* value)
    {
        if (key != nullptr && value != nullptr && strcasecmp (key, "X-Forwarded-For") == 0)
        {
            auto& joined = *static_cast<std::string*> (cls);
            joined += joined.empty() ? "" : ",";
            joined += value;
        }

        return MHD_YES;
    }
};

void HttpService::endRequest (ConnectionState& owner)
{
    if (owner.request == nullptr)
        return;

    auto& state = *owner.request;
    memory.release (state.budgetKey, state.heldBytes + state.heldReplyBytes);
    bodyMemory.release (state.budgetKey, state.heldBodyBytes);

    if (state.replyShare != nullptr)
        state.replyShare->release (state.budgetKey, state.heldShareBytes);

    if (state.counted)
        --requestsInProgress;

    watch.requestEnded (owner.watched);
    owner.request.reset();
}

int HttpService::libraryConnectionLimit (int maximumConnections)
{
    // Room for the connections ended but not yet closed, spread unevenly
    // over the server threads (each takes its own part of the limit).
    constexpr int slackPerThread = 16;
    return maximumConnections + maximumConnections / 4 + slackPerThread * (int) serverThreads;
}

//==============================================================================
HttpService::HttpService (ServiceDatabase& databaseToUse, Settings settingsToUse)
    : settings (std::move (settingsToUse)),
      quotas (settings.quotas),
      cloud (databaseToUse, saveLimiter, quotas, settings.maximumDatabaseBytes),
      feeds (databaseToUse),
      routes (cloud, feeds),
      watch ({ settings.maximumConnectionsPerAddress,
               std::chrono::seconds (headerDeadlineSeconds),
               std::chrono::seconds (requestDeadlineSeconds),
               settings.trustedProxy.empty() ? std::string() : networkAddress::limitKeyOf (settings.trustedProxy),
               settings.maximumConnections,
               minimumBodyBytesPerSecond * bodyPaceWindowSeconds,
               std::chrono::seconds (bodyPaceWindowSeconds) })
{
}

HttpService::~HttpService()
{
    // No connection may be left suspended when the library stops.
    writer.stop();

    if (daemon != nullptr)
        MHD_stop_daemon (daemon);

    if (listeningSocket >= 0)
        ::close (listeningSocket);
}

int HttpService::bind (const std::string& address, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;

    addrinfo* found = nullptr;

    if (::getaddrinfo (address.c_str(), std::to_string (port).c_str(), &hints, &found) != 0)
        return -1;

    for (auto* candidate = found; candidate != nullptr && listeningSocket < 0; candidate = candidate->ai_next)
    {
        const int socket = ::socket (candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, candidate->ai_protocol);

        if (socket < 0)
            continue;

        // Only SO_REUSEADDR: with SO_REUSEPORT a second service could share
        // the port and take half of the requests.
        int yes = 1;
        ::setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

        if (::bind (socket, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen (socket, SOMAXCONN) == 0)
            listeningSocket = socket;
        else
            ::close (socket);
    }

    ::freeaddrinfo (found);

    if (listeningSocket < 0)
        return -1;

    sockaddr_storage bound {};
    socklen_t boundLength = sizeof (bound);
    ::getsockname (listeningSocket, reinterpret_cast<sockaddr*> (&bound), &boundLength);

    return ntohs (bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&> (bound).sin6_port
                                              : reinterpret_cast<const sockaddr_in&> (bound).sin_port);
}

bool HttpService::start()
{
    if (listeningSocket < 0)
        return false;

    daemon = MHD_start_daemon (MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME,
                               0,
                               &Callbacks::acceptPolicy, this,
                               &Callbacks::handleRequest, this,
                               MHD_OPTION_LISTEN_SOCKET, (MHD_socket) listeningSocket,
                               MHD_OPTION_THREAD_POOL_SIZE, serverThreads,
                               MHD_OPTION_CONNECTION_LIMIT, (unsigned) libraryConnectionLimit (settings.maximumConnections),
                               MHD_OPTION_CONNECTION_TIMEOUT, idleTimeoutSeconds,
                               MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionMemoryBytes,
                               MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::requestStarted, this,
                               MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::requestCompleted, this,
                               MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::connectionChanged, this,
                               MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1,
                               MHD_OPTION_END);

    if (daemon == nullptr)
        return false;

    listeningSocket = -1;   // the library's now
    return true;
}

bool HttpService::run()
{
    {
        const std::lock_guard<std::mutex> guard (stateLock);

        if (stopRequested)
            return true;
    }

    if (! start())
        return false;

    std::thread watchdog ([this] { watchDeadlines(); });

    {
        std::unique_lock<std::mutex> guard (stateLock);
        stateChanged.wait (guard, [this] { return stopRequested; });
    }

    finish();
    watchdog.join();
    return true;
}

void HttpService::stop()
{
    {
        const std::lock_guard<std::mutex> guard (stateLock);
        stopRequested = true;
    }

    stateChanged.notify_all();
}

// No new connections; the requests in progress get a moment to be
// answered, changes waiting for the writer included. Those still waiting
// then get 503 (a change under way is finished first): the library must
// not stop with a connection suspended.
//
// New connections are turned away by the accept policy rather than by the
// library's quiesce, whose removal of the listening socket races with its
// own server threads and aborts the process now and then.
void HttpService::finish()
{
    constexpr auto drainTime = std::chrono::seconds (2);
    constexpr auto lastRepliesTime = std::chrono::milliseconds (200);

    stopping = true;
    const auto waitForRequests = [this] (std::chrono::steady_clock::duration patience)
    {
        const auto end = std::chrono::steady_clock::now() + patience;

        while (requestsInProgress > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    };

    waitForRequests (drainTime);
    writer.stop();
    waitForRequests (lastRepliesTime);

    if (const int unanswered = requestsInProgress; unanswered > 0)
        std::cerr << "mrv-service: stopped with " << unanswered << " request" << (unanswered == 1 ? "" : "s")
                  << " still under way; their connections are closed unanswered" << std::endl;

    MHD_stop_daemon (daemon); // closes the listening socket too
    daemon = nullptr;
}

// Ends the connections past their deadline.
void HttpService::watchDeadlines()
{
    constexpr auto checkInterval = std::chrono::milliseconds (100);
    std::unique_lock<std::mutex> guard (stateLock);

    while (! stateChanged.wait_for (guard, checkInterval, [this] { return stopRequested; }))
        watch.endOverdue (endConnection);
}

std::string HttpService::clientAddressOf (MHD_Connection* connection) const
{
    const auto* info = MHD_get_connection_info (connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const auto peer = networkAddress::textOf (info != nullptr ? info->client_addr : nullptr);

    if (settings.trustedProxy.empty() || peer != settings.trustedProxy)
        return peer;

    std::string forwardedFor;
    MHD_get_connection_values (connection, MHD_HEADER_KIND, &Callbacks::appendForwardedFor, &forwardedFor);
    return networkAddress::forwardedClient (forwardedFor).value_or (peer);
}
