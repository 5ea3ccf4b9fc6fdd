#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

// Every open connection of the HTTP side, for the rules the server library
// does not keep by itself:
// - at most maximumPerAddress connections from one address (its limit key),
//   but for the trusted proxy's, which carries everyone's;
// - at most maximumConnections in all: past it, a connection of the
//   address that holds the most connections is closed to make room (of
//   equals, of the one whose network, an IPv4 /24 or an IPv6 /48, holds
//   the most), so that a newcomer is served at once however many idle or
//   slow ones came before it, and whoever opens many pays for them, not a
//   user with one, also when the many come one each from the many /64s of
//   one IPv6 block (the trusted proxy, which carries everyone's, counts as
//   holding one). Of that address, its oldest connection without a request
//   under way (idle between requests, or still sending its head), or when
//   it has none, its oldest request under way: one address holding the
//   whole cap with requests keeps no user with one connection out. (Of
//   equal holders, one with an idle connection goes first.) A connection
//   whose change is being made is never chosen;
// - a deadline for each request, counted from its first moment (the
//   connection's opening, or the end of the request before it on the same
//   connection): its head must be in within headerDeadline, and the whole
//   exchange, body and reply, done within requestDeadline. A connection that
//   trickles a byte now and then never looks idle to the library's own
//   time-out; here it is ended all the same;
// - a body must keep coming: at least minimumBodyBytesPerWindow in every
//   bodyWindow until it is complete, so that a sender who stalls (after
//   most of a large body, say) holds its memory for seconds, not for the
//   whole deadline;
// - a connection whose change to the database is being made is never ended
//   from then until its request ends, its reply sent (holdForWrite), so
//   that a change made is a change answered. (Such replies are a line of
//   text, which the socket takes at once; the library's own idle time-out
//   still ends a connection that stalls.)
//
// The server's threads report openings, heads, body bytes, request ends and
// closings; a watchdog thread calls endOverdue. One lock guards everything;
// a connection stays known until closed() is called, which the server does
// before it closes the socket, so the socket handed to `end` is always still
// the connection's own.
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
        int maximumConnections = 0;     // in all; 0: no cap of the watch's own
        std::size_t minimumBodyBytesPerWindow = 0;
        Clock::duration bodyWindow = std::chrono::seconds (3);
    };

    struct Connection;

    explicit ConnectionWatch (Rules rules);
    ~ConnectionWatch();

    // Whether one more connection from the address may open: a first check,
    // before the connection is set up.
    bool mayOpen (const std::string& addressKey);

    // The check that holds: connections the server's threads accepted at the
    // same moment may all have passed mayOpen; those past the address's cap
    // are handed to end (socket) at once (under the lock) and counted until
    // closed. Past maximumConnections, an idle one is ended instead (the
    // new one only when it is the one chosen: the rule above).
    Connection* opened (int socket, const std::string& addressKey, const std::function<void (int socket)>& end,
                        Clock::time_point now = Clock::now());

    // A request's head is in; awaitingBody when its body is to be read next.
    void headReceived (Connection*, bool awaitingBody = false, Clock::time_point now = Clock::now());
    void bodyReceived (Connection*, std::size_t bytes);
    void bodyEnded (Connection*);
    void requestEnded (Connection*, Clock::time_point now = Clock::now());

    // The request's change to the database begins: from now until the
    // request ends (requestEnded, once its reply is sent) nothing ends the
    // connection. False when it has been ended already (the change is then
    // not to be made).
    bool holdForWrite (Connection*);
    void closed (Connection*);

    // Calls end (socket) once for each connection past its deadline or
    // behind its body's pace, under the lock (end must not call back into
    // the watch).
    void endOverdue (const std::function<void (int socket)>& end, Clock::time_point now = Clock::now());

    std::size_t connectionsFrom (const std::string& addressKey);

    // Connections open and not yet ended.
    std::size_t openConnections();

private:
    struct Network;

    // Where a live connection stands among those that may make room: idle
    // (no request under way), busy (a request under way), or neither
    // (ended, or its change being made).
    enum class Standing
    {
        neither,
        idle,
        busy
    };

    using ByAge = std::set<std::pair<Clock::time_point, Connection*>>; // oldest first (by requestStarted)

    // The connections of one address (its limit key).
    struct Address
    {
        int connections = 0; // open, ended ones included until closed
        bool exempt = false; // the trusted proxy's: ranked as holding one
        Network* network = nullptr;
        std::string networkKey;
        ByAge idle, busy; // live ones that may make room, as they stand
    };

    // Addresses with a connection that may make room: first the one that
    // holds the most connections, of equals one with an idle connection,
    // then the one whose first such connection is oldest.
    using AddressRank = std::tuple<int, int, Clock::time_point, Address*>; // minus its connections, 0 when it has an idle one (else 1), oldest, address

    // The addresses of one network (NetworkAddress::networkKeyOf).
    struct Network
    {
        int addresses = 0;
        int connections = 0; // as its addresses count them when one must make room
        std::set<AddressRank> ranked;
    };

    // Networks by their first ranked address: first the one whose address
    // holds the most, of equals the network holding the most, then as the
    // addresses are ranked.
    using NetworkRank = std::tuple<int, int, int, Clock::time_point, Network*>; // minus its first's connections, minus its own, its first's idle flag and oldest, network

    bool isCapped (const std::string& addressKey) const;
    void endLocked (Connection&, const std::function<void (int socket)>& end);
    void stand (Connection&, Standing);
    static std::optional<AddressRank> rankOf (Address&);
    void unrank (Address&);
    void rank (Address&);
    void unrank (Network&);
    void rank (Network&);

    const Rules rules;
    std::mutex lock;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> connections;
    std::unordered_map<std::string, Address> addresses; // node maps: their entries never move
    std::unordered_map<std::string, Network> networks;
    std::set<NetworkRank> ranked;
    std::size_t live = 0;
};
