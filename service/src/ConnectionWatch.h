#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// Every open connection of the HTTP side, for the two rules the server
// library does not keep by itself:
// - at most maximumPerAddress connections from one address (its limit key),
//   but for the trusted proxy's, which carries everyone's;
// - a deadline for each request, counted from its first moment (the
//   connection's opening, or the end of the request before it on the same
//   connection): its head must be in within headerDeadline, and the whole
//   exchange, body and reply, done within requestDeadline. A connection that
//   trickles a byte now and then never looks idle to the library's own
//   time-out; here it is ended all the same.
//
// The server's threads report openings, heads, request ends and closings;
// a watchdog thread calls endOverdue. One lock guards everything; a
// connection stays known until closed() is called, which the server does
// before it closes the socket, so the socket endOverdue hands out is always
// still the connection's own.
class ConnectionWatch
{
public:
    using Clock = std::chrono::steady_clock;

    struct Rules
    {
        int maximumPerAddress = 64;
        Clock::duration headerDeadline = std::chrono::seconds (5);
        Clock::duration requestDeadline = std::chrono::seconds (30);
        std::string exemptAddressKey;   // the trusted proxy's limit key, or empty
    };

    struct Connection;

    explicit ConnectionWatch (Rules rules);
    ~ConnectionWatch();

    // Whether one more connection from the address may open: a first check,
    // before the connection is set up.
    bool mayOpen (const std::string& addressKey);

    // The check that holds: connections the server's threads accepted at the
    // same moment may all have passed mayOpen; those past the cap are handed
    // to end (socket) at once (under the lock) and counted until closed.
    Connection* opened (int socket, const std::string& addressKey, const std::function<void (int socket)>& end,
                        Clock::time_point now = Clock::now());
    void headReceived (Connection*);
    void requestEnded (Connection*, Clock::time_point now = Clock::now());
    void closed (Connection*);

    // Calls end (socket) once for each connection past its deadline, under
    // the lock (end must not call back into the watch).
    void endOverdue (const std::function<void (int socket)>& end, Clock::time_point now = Clock::now());

    std::size_t connectionsFrom (const std::string& addressKey);

private:
    bool isCapped (const std::string& addressKey) const;

    const Rules rules;
    std::mutex lock;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> connections;
    std::unordered_map<std::string, int> perAddress;
};
