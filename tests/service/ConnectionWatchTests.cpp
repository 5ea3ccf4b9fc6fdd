#include "ConnectionWatch.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace
{
    const auto keep = [] (int) { FAIL() << "ended a connection within the cap"; };

    // The sockets endOverdue ends at that moment.
    std::vector<int> endedAt (ConnectionWatch& watch, ConnectionWatch::Clock::time_point now)
    {
        std::vector<int> ended;
        watch.endOverdue ([&ended] (int socket) { ended.push_back (socket); }, now);
        return ended;
    }
}

TEST (ConnectionWatch, CapsConnectionsPerAddressButForTheTrustedProxy)
{
    ConnectionWatch watch ({ 2, 5s, 30s, "10.0.0.9" });
    std::vector<ConnectionWatch::Connection*> open;

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (watch.mayOpen ("10.0.0.1"));
        open.push_back (watch.opened (100 + i, "10.0.0.1", keep));
    }

    EXPECT_FALSE (watch.mayOpen ("10.0.0.1"));
    EXPECT_TRUE (watch.mayOpen ("10.0.0.2"));

    // Two server threads may both have let a third one in: it is ended at
    // once, and counted until it is closed.
    std::vector<int> ended;
    auto* third = watch.opened (102, "10.0.0.1", [&ended] (int socket) { ended.push_back (socket); });
    EXPECT_EQ (ended, std::vector<int> { 102 });
    watch.closed (third);

    watch.closed (open.front());
    EXPECT_TRUE (watch.mayOpen ("10.0.0.1"));

    for (int i = 0; i < 10; ++i)
        watch.opened (200 + i, "10.0.0.9", keep);

    EXPECT_TRUE (watch.mayOpen ("10.0.0.9"));
    EXPECT_EQ (watch.connectionsFrom ("10.0.0.9"), 10u);
}

TEST (ConnectionWatch, EndsEachConnectionOnceWhenItsRequestOverrunsItsDeadline)
{
    ConnectionWatch watch ({ 100, 5s, 30s, {} });
    const auto start = ConnectionWatch::Clock::now();

    auto* trickling = watch.opened (1, "a", keep, start);    // never completes its head
    auto* uploading = watch.opened (2, "a", keep, start);    // head in, body slow
    auto* keptAlive = watch.opened (3, "a", keep, start);    // one request done, then idle
    watch.headReceived (uploading);
    watch.headReceived (keptAlive);
    watch.requestEnded (keptAlive, start + 4s);

    EXPECT_EQ (endedAt (watch, start + 4s), std::vector<int> {});
    EXPECT_EQ (endedAt (watch, start + 6s), std::vector<int> { 1 });
    EXPECT_EQ (endedAt (watch, start + 8s), std::vector<int> {});        // already ended
    EXPECT_EQ (endedAt (watch, start + 10s), std::vector<int> { 3 });   // 5 s after its last request ended
    EXPECT_EQ (endedAt (watch, start + 31s), std::vector<int> { 2 });

    watch.closed (trickling);
    watch.closed (uploading);
    watch.closed (keptAlive);
    EXPECT_EQ (watch.connectionsFrom ("a"), 0u);
}

TEST (ConnectionWatch, PastTheCapTheOldestIdleConnectionMakesRoom)
{
    ConnectionWatch::Rules rules { 100, 5s, 30s, {} };
    rules.maximumConnections = 3;
    ConnectionWatch watch (rules);
    const auto start = ConnectionWatch::Clock::now();

    std::vector<int> ended;
    const auto end = [&ended] (int socket) { ended.push_back (socket); };

    auto* oldest = watch.opened (1, "a", end, start);
    auto* busy = watch.opened (2, "b", end, start + 1s);
    auto* keptAlive = watch.opened (3, "c", end, start + 2s);
    watch.headReceived (busy);                       // a request under way is never taken
    watch.headReceived (keptAlive);
    watch.requestEnded (keptAlive, start + 3s);      // idle again, since 3 s
    EXPECT_TRUE (ended.empty());

    // The fourth: the oldest idle one goes, then the kept-alive one.
    auto* fourth = watch.opened (4, "d", end, start + 4s);
    EXPECT_EQ (ended, std::vector<int> { 1 });
    auto* fifth = watch.opened (5, "e", end, start + 5s);
    EXPECT_EQ (ended, (std::vector<int> { 1, 3 }));
    EXPECT_EQ (watch.openConnections(), 3u);

    // Closed ones free their places; with only busy ones left, the newcomer goes.
    watch.closed (oldest);
    watch.closed (keptAlive);
    watch.headReceived (fourth);
    watch.headReceived (fifth);
    auto* sixth = watch.opened (6, "f", end, start + 6s);
    EXPECT_EQ (ended, (std::vector<int> { 1, 3, 6 }));

    for (auto* connection : { busy, fourth, fifth, sixth })
        watch.closed (connection);

    EXPECT_EQ (watch.openConnections(), 0u);
}

TEST (ConnectionWatch, PastTheCapTheAddressHoldingTheMostMakesRoom)
{
    ConnectionWatch::Rules rules { 100, 5s, 30s, {} };
    rules.maximumConnections = 4;
    ConnectionWatch watch (rules);
    const auto start = ConnectionWatch::Clock::now();

    std::vector<int> ended;
    const auto end = [&ended] (int socket) { ended.push_back (socket); };

    // A user still sending its head, the oldest of all; then a crowd from
    // one address, one a second.
    auto* user = watch.opened (1, "user", end, start);
    std::vector<ConnectionWatch::Connection*> crowd;

    for (int i = 0; i < 3; ++i)
        crowd.push_back (watch.opened (10 + i, "crowd", end, start + std::chrono::seconds (1 + i)));

    EXPECT_TRUE (ended.empty());

    // Newcomers past the cap, the crowd's own or anyone's: the crowd's
    // oldest idle connections make room, never the user's.
    crowd.push_back (watch.opened (13, "crowd", end, start + 5s));
    auto* newcomer = watch.opened (20, "newcomer", end, start + 6s);
    EXPECT_EQ (ended, (std::vector<int> { 10, 11 }));

    // With none of the crowd's idle, its oldest request under way goes
    // (but never one whose change is being made), still never the user's.
    watch.headReceived (crowd[2]);
    watch.headReceived (crowd[3]);
    ASSERT_TRUE (watch.holdForWrite (crowd[2]));
    auto* late = watch.opened (21, "late", end, start + 7s);
    EXPECT_EQ (ended, (std::vector<int> { 10, 11, 13 }));

    for (auto* connection : crowd)
        watch.closed (connection);

    for (auto* connection : { user, newcomer, late })
        watch.closed (connection);

    EXPECT_EQ (watch.openConnections(), 0u);
    EXPECT_EQ (watch.connectionsFrom ("crowd"), 0u);
}

// IPv6 addresses count per /64; one who holds a /48 has 65,536 of them, and
// one connection from each ties with a user's one: of equals, the network
// holding the most makes room.
TEST (ConnectionWatch, PastTheCapTheNetworkHoldingTheMostMakesRoom)
{
    ConnectionWatch::Rules rules { 100, 5s, 30s, {} };
    rules.maximumConnections = 6;
    ConnectionWatch watch (rules);
    const auto start = ConnectionWatch::Clock::now();

    std::vector<int> ended;
    const auto end = [&ended] (int socket)
    { ended.push_back (socket); };
    std::vector<ConnectionWatch::Connection*> opened;

    // A user still sending its head, the oldest of all, and another IPv4
    // user; then one connection from each of many /64s of one /48.
    opened.push_back (watch.opened (1, "2001:db8:6::/64", end, start));
    opened.push_back (watch.opened (2, "192.0.2.1", end, start + 1s));

    for (int i = 0; i < 8; ++i)
        opened.push_back (watch.opened (10 + i, "2001:db8:5:" + std::to_string (i) + "::/64", end,
                                        start + std::chrono::seconds (2 + i)));

    EXPECT_EQ (ended, (std::vector<int> { 10, 11, 12, 13 }));

    // Addresses of one IPv4 /24 are one network the same way.
    for (int i = 0; i < 4; ++i)
        opened.push_back (watch.opened (20 + i, "198.51.100." + std::to_string (1 + i), end, start + std::chrono::seconds (20 + i)));

    EXPECT_EQ (ended, (std::vector<int> { 10, 11, 12, 13, 14, 15, 16, 17 }));

    for (auto* connection : opened)
        watch.closed (connection);

    EXPECT_EQ (watch.openConnections(), 0u);
}

// The trusted proxy carries everyone's connections: past the cap it counts
// as one client, so a crowd reaching the service directly closes its own
// idle connections, not the proxy's kept-alive ones.
TEST (ConnectionWatch, PastTheCapTheTrustedProxyCountsAsOneClient)
{
    ConnectionWatch::Rules rules { 2, 5s, 30s, "proxy" };
    rules.maximumConnections = 6;
    ConnectionWatch watch (rules);
    const auto start = ConnectionWatch::Clock::now();

    std::vector<int> ended;
    const auto end = [&ended] (int socket) { ended.push_back (socket); };
    std::vector<ConnectionWatch::Connection*> opened;

    for (int i = 0; i < 4; ++i)
        opened.push_back (watch.opened (1 + i, "proxy", end, start + std::chrono::seconds (i)));

    for (int i = 0; i < 2; ++i)
        opened.push_back (watch.opened (10 + i, "crowd", end, start + std::chrono::seconds (10 + i)));

    EXPECT_TRUE (ended.empty());
    opened.push_back (watch.opened (20, "newcomer", end, start + 20s));
    EXPECT_EQ (ended, (std::vector<int> { 10 }));

    for (auto* connection : opened)
        watch.closed (connection);

    EXPECT_EQ (watch.openConnections(), 0u);
}

TEST (ConnectionWatch, ABodyThatStopsComingIsEndedWithinItsWindow)
{
    ConnectionWatch::Rules rules { 100, 5s, 30s, {} };
    rules.minimumBodyBytesPerWindow = 1000;
    rules.bodyWindow = 3s;
    ConnectionWatch watch (rules);
    const auto start = ConnectionWatch::Clock::now();

    auto* steady = watch.opened (1, "a", keep, start);
    auto* stalled = watch.opened (2, "a", keep, start);
    auto* done = watch.opened (3, "a", keep, start);

    for (auto* connection : { steady, stalled, done })
        watch.headReceived (connection, true, start);


    // Most of a body at once, then nothing: the next window ends it.
    watch.bodyReceived (stalled, 4000000);
    watch.bodyReceived (steady, 1500);
    watch.bodyReceived (done, 10);
    watch.bodyEnded (done);
    EXPECT_EQ (endedAt (watch, start + 3s), std::vector<int> {});

    watch.bodyReceived (steady, 1000);
    EXPECT_EQ (endedAt (watch, start + 6s), std::vector<int> { 2 });
    EXPECT_EQ (endedAt (watch, start + 9s), std::vector<int> { 1 });   // nothing more came

    for (auto* connection : { steady, stalled, done })
        watch.closed (connection);
}

TEST (ConnectionWatch, AConnectionIsNeverEndedWhileItsChangeIsBeingMade)
{
    ConnectionWatch watch ({ 100, 5s, 30s, {} });
    const auto start = ConnectionWatch::Clock::now();

    auto* saving = watch.opened (1, "a", keep, start);
    auto* late = watch.opened (2, "a", keep, start);
    watch.headReceived (saving, true, start);
    watch.headReceived (late, true, start);
    watch.bodyEnded (saving);
    watch.bodyEnded (late);


    // A whole body waiting for the writer is not behind any pace.
    EXPECT_EQ (endedAt (watch, start + 20s), std::vector<int> {});

    // Past the deadline: the one being written stays until its change is
    // made and answered, its reply sent and its request ended.
    ASSERT_TRUE (watch.holdForWrite (saving));
    EXPECT_EQ (endedAt (watch, start + 31s), std::vector<int> { 2 });
    EXPECT_FALSE (watch.holdForWrite (late));
    watch.bodyEnded (saving); // as the reply is queued
    EXPECT_EQ (endedAt (watch, start + 40s), std::vector<int> {});
    watch.requestEnded (saving, start + 40s);
    EXPECT_EQ (endedAt (watch, start + 46s), std::vector<int> { 1 }); // its next head is overdue

    watch.closed (saving);
    watch.closed (late);
}
