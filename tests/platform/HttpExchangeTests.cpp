/*
 * Drives HttpExchange against a LoopbackServer on this machine. Each exchange runs on its own
 * thread through std::async, while the test thread plays the server: it accepts the request,
 * checks its text, sends a reply and then waits on the future. The cases cover how replies map to
 * outcomes and bounded bodies, form posts, redirects left unfollowed, schemes refused before any
 * connection, cancel and reset, the deadline, and the server seeing the connection end. A
 * getaddrinfo defined here holds lookups of one name until they are released, with counters under
 * stuckLookup::lock shared between that function and the test thread.
 */
#include "platform/HttpExchange.h"
#include "support/LoopbackServer.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <dlfcn.h>
#include <future>
#include <mutex>
#include <netdb.h>
#include <string>
#include <vector>

using platform::HttpExchange;
using Outcome = HttpExchange::Outcome;
using loopbackTest::ForkedHolder;
using loopbackTest::LoopbackServer;

// A name lookup that never answers, for one name, the way a resolver behind
// a dead network hangs: held until the test lets it go. Every other name is
// looked up as ever. (The definition here stands in front of the C
// library's for the whole test program.)
namespace stuckLookup
{
    // The name ends in .invalid, a top-level name reserved never to resolve, so the real resolver
    // could not answer it either.
    constexpr const char* hostName = "lookup-never-answers.invalid";

    std::mutex lock;
    std::condition_variable changed;
    // The number of lookups of hostName blocked right now, raised and lowered by the getaddrinfo
    // below while it holds lock.
    int waiting = 0;
    // While this is false, each lookup of hostName stays blocked; release sets it and hold clears
    // it.
    bool released = false;

    void hold()
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Only clears the flag so that lookups started from now on block; it wakes no one.
        released = false;
    }

    void release()
    {
        const std::lock_guard<std::mutex> guard (lock);
        released = true;
        // Wakes every blocked lookup, and each one then sees released as true and returns.
        changed.notify_all();
    }

    // True once exactly count lookups are blocked, false if that is not reached within timeoutMs;
    // the predicate is checked again each time the getaddrinfo below notifies.
    bool waitUntilWaiting (int count, int timeoutMs)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [count]
                                 { return waiting == count; });
    }
}

extern "C" int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    // Only the held name is intercepted; a null node, which is a lookup by service alone, passes
    // through to the system.
    if (node != nullptr && std::string (node) == stuckLookup::hostName)
    {
        std::unique_lock<std::mutex> guard (stuckLookup::lock);
        // Counting in and notifying before the wait lets waitUntilWaiting see this lookup arrive;
        // wait_for gives up the lock while it waits, so hold, release and the test can take it.
        ++stuckLookup::waiting;
        stuckLookup::changed.notify_all();
        // The wait is capped at sixty seconds so that a lookup nobody releases still ends; either
        // way it reports the temporary failure EAI_AGAIN and no result.
        stuckLookup::changed.wait_for (guard, std::chrono::seconds (60), []
                                       { return stuckLookup::released; });
        --stuckLookup::waiting;
        stuckLookup::changed.notify_all();
        return EAI_AGAIN;
    }

    using Lookup = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    // RTLD_NEXT finds the next getaddrinfo after this one in the search order, the C library's;
    // the static is initialised once, on first use, even when lookups run on several threads.
    static const auto systemLookup = reinterpret_cast<Lookup> (dlsym (RTLD_NEXT, "getaddrinfo"));
    return systemLookup (node, service, hints, result);
}

namespace
{
    // Twenty seconds, how long the test waits on any one step before taking it as stuck.
    constexpr int generousWaitMs = 20000;

    // The defaults allow 4096 reply bytes and a twenty-second deadline.
    HttpExchange::Request requestTo (const std::string& address, size_t maximumReplyBytes = 4096, int deadlineMs = 20000)
    {
        HttpExchange::Request request;
        request.address = address;
        request.maximumReplyBytes = maximumReplyBytes;
        request.deadlineMs = deadlineMs;
        return request;
    }

    // The exchange on a thread of its own, as a request thread makes it.
    std::future<HttpExchange::Result> performLater (HttpExchange& exchange, HttpExchange::Request request)
    {
        // The exchange is captured by reference and must outlive the future, while the request is
        // copied. A future from std::async waits for its task when destroyed, so leaving a scope
        // early still waits for perform to return.
        return std::async (std::launch::async, [&exchange, request]
                           { return exchange.perform (request); });
    }

    // True if perform returned within generousWaitMs; the result stays in the future for get.
    bool endsInTime (const std::future<HttpExchange::Result>& pending)
    {
        return pending.wait_for (std::chrono::milliseconds (generousWaitMs)) == std::future_status::ready;
    }

    // Each field must end in CRLF, and the blank line that closes the head is added here, so
    // replyHead (404) is the status line followed straight by the empty line.
    std::string replyHead (int status, const std::string& fields = "")
    {
        return "HTTP/1.1 " + std::to_string (status) + " Whatever\r\n" + fields + "\r\n";
    }

    std::string withLength (int status, const std::string& body)
    {
        // For example, withLength (200, "Organist") announces Content-Length: 8 and then sends
        // those eight bytes.
        return replyHead (status, "Content-Length: " + std::to_string (body.size()) + "\r\n") + body;
    }

    // The two ways an exchange still waiting is given up.
    struct GivingUp
    {
        const char* why;
        // When true the test cancels and the case expects Outcome::cancelled; otherwise it expects
        // the deadline's Outcome::timedOut.
        bool cancelled;
        int deadlineMs;
        Outcome outcome;
    };

    std::vector<GivingUp> cancelOrDeadline (int deadlineMs)
    {
        // The cancel case sets a deadline of 200000 ms, ten times the wait in endsInTime, so only
        // the cancel can end it in time; the deadline case uses the value passed in.
        return { { "cancel from another thread", true, generousWaitMs * 10, Outcome::cancelled },
                 { "deadline", false, deadlineMs, Outcome::timedOut } };
    }

    // The descriptors a program started now inherits, as it lists them itself.
    juce::String descriptorsAProgramInherits()
    {
        // ls runs as a new process, so /proc/self/fd there lists only the descriptors that
        // survived exec, each socket shown with a target of the form socketName builds. An empty
        // string comes back if ls cannot be started.
        juce::ChildProcess lister;
        return lister.start (juce::StringArray { "ls", "-l", "/proc/self/fd/" }) ? lister.readAllProcessOutput() : juce::String();
    }

    juce::String socketName (ino_t inode)
    {
        // Inode 42 gives socket:[42], the form Linux shows as the link target of a socket
        // descriptor.
        return "socket:[" + juce::String ((juce::int64) inode) + "]";
    }

    // A program started with an argument list, as a link's opener is, that
    // lives on until the test ends it.
    class ProgramLivingOn
    {
    public:
        // started stays false if sleep could not be started, and isRunning then reports false.
        ProgramLivingOn() { started = process.start (juce::StringArray { "sleep", "120" }); }

        ~ProgramLivingOn()
        {
            // Killed and then reaped at the end of each case, so no sleep outlives the test.
            process.kill();
            process.waitForProcessToFinish (generousWaitMs);
        }

        bool isRunning() { return started && process.isRunning(); }

    private:
        juce::ChildProcess process;
        bool started = false;
    };
}

TEST (HttpExchange, RepliesComeBackAsTheirOutcomeWithTheBodyOfA200Only)
{
    // 4096 bytes, used both as a body and as the request's maximumReplyBytes, so a body of exactly
    // the bound is allowed and one byte more is not.
    const std::string bound (4096, 'b');

    struct Case
    {
        const char* why;
        std::string reply;
        Outcome outcome;
        int status;
        std::string body;
    };
    // Only a complete outcome keeps a body. The status read from the reply is kept even when the
    // reply is refused or fails, and 0 means no status line could be read.
    const Case cases[] = {
        { "200 with its length", withLength (200, "Organist"), Outcome::complete, 200, "Organist" },
        { "200, empty", withLength (200, ""), Outcome::complete, 200, "" },
        { "200 to the end", replyHead (200, "Connection: close\r\n") + "until the end", Outcome::complete, 200, "until the end" },
        { "200 in chunks", replyHead (200, "Transfer-Encoding: chunked\r\n") + "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
          Outcome::complete, 200, "abcde" },
        { "200 right at the bound", withLength (200, bound), Outcome::complete, 200, bound },
        { "announced past the bound", withLength (200, bound + "!"), Outcome::tooLarge, 200, "" },
        { "sent past the bound", replyHead (200, "Connection: close\r\n") + bound + "!", Outcome::tooLarge, 200, "" },
        { "404 page", withLength (404, "<html>Not here</html>"), Outcome::otherStatus, 404, "" },
        { "500 page", withLength (500, "Internal error"), Outcome::otherStatus, 500, "" },
        { "cut off", replyHead (200, "Content-Length: 100\r\n") + "short", Outcome::failed, 200, "" },
        { "not HTTP at all", "garbage\r\n\r\n", Outcome::failed, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        LoopbackServer server;
        ASSERT_TRUE (server.isListening());

        HttpExchange exchange;
        auto pending = performLater (exchange, requestTo (server.address ("/x.asp?a=find"), bound.size()));
        ASSERT_TRUE (server.acceptRequest (generousWaitMs));
        // rfind at position 0 can match only at the start, so this checks that the request begins
        // with the GET line, with its path and query unchanged.
        EXPECT_EQ (server.requestText().rfind ("GET /x.asp?a=find HTTP/1.1\r\n", 0), 0u) << server.requestText();

        server.sendAll (c.reply);
        ASSERT_TRUE (endsInTime (pending));

        const auto result = pending.get();
        EXPECT_EQ (result.outcome, c.outcome);
        EXPECT_EQ (result.statusCode, c.status);
        EXPECT_EQ (result.body, c.body);
    }
}

TEST (HttpExchange, PostsItsDataAsAForm)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isListening());

    HttpExchange exchange;
    auto request = requestTo (server.address ("/cloud.asp"));
    // The plus, slash, equals signs and percent escape must reach the server exactly as given,
    // neither encoded nor decoded again.
    request.postData = "a=save&did=ab+/cd==&fnt=50%25";
    auto pending = performLater (exchange, request);

    ASSERT_TRUE (server.acceptRequest (generousWaitMs));
    server.sendAll (withLength (200, "Thanks"));
    ASSERT_TRUE (endsInTime (pending));

    EXPECT_EQ (pending.get().body, "Thanks");
    const auto& sent = server.requestText();
    EXPECT_EQ (sent.rfind ("POST /cloud.asp HTTP/1.1\r\n", 0), 0u) << sent;
    EXPECT_NE (sent.find ("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << sent;
    // Everything after the first blank line is the body.
    EXPECT_EQ (sent.substr (sent.find ("\r\n\r\n") + 4), request.postData);
}

// A redirect could carry the query to any address, or to another protocol:
// its status comes back, and the place it names is never asked.
TEST (HttpExchange, RedirectsAreNeverFollowed)
{
    // One server stands in for every redirect target; a followed redirect would leave a connection
    // waiting on it for the check below.
    LoopbackServer elsewhere;
    ASSERT_TRUE (elsewhere.isListening());

    for (const int status : { 301, 302, 303, 307, 308 })
    {
        SCOPED_TRACE (status);
        LoopbackServer server;
        HttpExchange exchange;
        auto pending = performLater (exchange, requestTo (server.address ("/cloud.asp?did=secret")));

        ASSERT_TRUE (server.acceptRequest (generousWaitMs));
        // Content-Length: 0 ends the reply at its head, so the exchange has the whole redirect at
        // once.
        server.sendAll (replyHead (status, "Location: " + elsewhere.address ("/collect") + "\r\nContent-Length: 0\r\n"));
        ASSERT_TRUE (endsInTime (pending));

        const auto result = pending.get();
        // A redirect status counts like any other status that is not 200 and is reported as it
        // stands.
        EXPECT_EQ (result.outcome, Outcome::otherStatus);
        EXPECT_EQ (result.statusCode, status);
        EXPECT_FALSE (elsewhere.hasWaitingConnection());
    }
}

TEST (HttpExchange, AddressesOtherThanHttpAndHttpsAreRefusedUnsent)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isListening());
    // These are the host and port of a live server, so an address wrongly accepted would reach it
    // and be caught by the check after the loop.
    const auto hostAndPort = "127.0.0.1:" + std::to_string (server.port()) + "/";

    // Besides other schemes, the list refuses a missing scheme, a scheme-relative address, a
    // near-miss scheme, a single slash and the empty string.
    const std::string refused[] = { "ftp://" + hostAndPort, "file:///etc/passwd", "gopher://" + hostAndPort, "dict://" + hostAndPort,
                                    "telnet://" + hostAndPort, hostAndPort, "//" + hostAndPort, "httpx://" + hostAndPort,
                                    "http:/" + hostAndPort, "" };

    for (const auto& address : refused)
    {
        SCOPED_TRACE (address);
        HttpExchange exchange;
        // Called directly on this thread, because a refusal is expected to return without any
        // connection for the server to answer.
        const auto result = exchange.perform (requestTo (address));
        EXPECT_EQ (result.outcome, Outcome::refused);
        EXPECT_EQ (result.statusCode, 0);
    }

    EXPECT_FALSE (server.hasWaitingConnection());

    // The scheme in any case is still the scheme.
    HttpExchange exchange;
    // An upper-case HTTP scheme is accepted and runs through to a complete reply.
    auto pending = performLater (exchange, requestTo ("HTTP://" + hostAndPort));
    ASSERT_TRUE (server.acceptRequest (generousWaitMs));
    server.sendAll (withLength (200, "ok"));
    ASSERT_TRUE (endsInTime (pending));
    EXPECT_EQ (pending.get().outcome, Outcome::complete);
}

// A reply that trickles in for minutes never stalls; a cancel from another
// thread or the deadline ends it where it is, and the server sees the end.
TEST (HttpExchange, ATricklingReplyEndsAtACancelFromAnotherThreadOrAtTheDeadline)
{
    for (const auto& c : cancelOrDeadline (1500))
    {
        SCOPED_TRACE (c.why);
        LoopbackServer server;
        HttpExchange exchange;
        // A one-megabyte bound leaves the 100000-byte body well inside it, so only the cancel or
        // the deadline can end the exchange.
        auto pending = performLater (exchange, requestTo (server.address(), 1024 * 1024, c.deadlineMs));

        ASSERT_TRUE (server.acceptRequest (generousWaitMs));
        server.startTrickle (withLength (200, std::string (100000, 'x')), 50, 100);

        // The cancel comes from the test thread while perform runs on its own thread, at whatever
        // point it has reached.
        if (c.cancelled)
            exchange.cancel();

        ASSERT_TRUE (endsInTime (pending));
        const auto result = pending.get();
        EXPECT_EQ (result.outcome, c.outcome);
        // The part received before the end is not handed back.
        EXPECT_TRUE (result.body.empty());
        // The exchange must close its socket, not merely stop reading from it.
        EXPECT_TRUE (server.clientHungUp (generousWaitMs));
    }
}

TEST (HttpExchange, ACancelHoldsUntilResetAndThenTheNextExchangeRuns)
{
    LoopbackServer server;
    HttpExchange exchange;
    // A cancel made before perform already counts.
    exchange.cancel();

    // This returns cancelled on the calling thread with no connection made.
    EXPECT_EQ (exchange.perform (requestTo (server.address())).outcome, Outcome::cancelled);
    EXPECT_FALSE (server.hasWaitingConnection()) << "nothing was sent";

    // Without reset the cancel would still hold, and this exchange would come back cancelled too.
    exchange.reset();
    auto pending = performLater (exchange, requestTo (server.address()));
    ASSERT_TRUE (server.acceptRequest (generousWaitMs));
    server.sendAll (withLength (200, "again"));
    ASSERT_TRUE (endsInTime (pending));
    EXPECT_EQ (pending.get().body, "again");
}

// However a request is given up, the server sees its connection end at once,
// though programs started meanwhile live on: one that ran a program (as a
// browser opened from a link does) never had the socket, and a forked copy
// of the process that holds it cannot keep the connection open.
TEST (HttpExchange, AConnectionGivenUpEndsForTheServerThoughProgramsStartedMeanwhileLiveOn)
{
    // The reply bound for these cases; the 1500-byte body in the third case goes 500 past it.
    const size_t bound = 1000;

    struct Case
    {
        const char* why;
        std::string reply;
        bool cancelled;
        int deadlineMs;
        Outcome outcome;
        int status;
    };
    // The 500 page announces 100000 bytes but sends only a few, so it must end as otherStatus
    // without its body. The deadline case sends a head with neither a length nor a close, then
    // three bytes, leaving the body open until the 6000 ms deadline. In both cases the status read
    // before giving up is still reported.
    const Case cases[] = {
        { "cancelled while waiting", "", true, generousWaitMs, Outcome::cancelled, 0 },
        { "an error page", replyHead (500, "Content-Length: 100000\r\n") + "<html>", false, generousWaitMs, Outcome::otherStatus, 500 },
        { "a reply past its bound", replyHead (200, "Connection: close\r\n") + std::string (bound + 500, 'x'), false, generousWaitMs, Outcome::tooLarge, 200 },
        { "the deadline", replyHead (200) + "abc", false, 6000, Outcome::timedOut, 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        LoopbackServer server;
        HttpExchange exchange;
        auto pending = performLater (exchange, requestTo (server.address(), bound, c.deadlineMs));
        ASSERT_TRUE (server.acceptRequest (generousWaitMs));

        // 0 would mean the server found no socket for the client.
        const auto clientSocket = server.clientSocketInode();
        ASSERT_NE (clientSocket, 0u) << "the client's socket is open";

        // Both are started while the client's socket is still open, and both must still be alive
        // after the exchange ends.
        ProgramLivingOn program;
        const ForkedHolder forked;
        ASSERT_TRUE (program.isRunning());

        const auto inherited = descriptorsAProgramInherits();
        // The server's accepted socket does show up, which proves the listing can see sockets at
        // all; the client's socket must not.
        EXPECT_TRUE (inherited.contains (socketName (server.connectionInode()))) << "a socket opened without close-on-exec is inherited";
        EXPECT_FALSE (inherited.contains (socketName (clientSocket))) << inherited;

        // In the cancelled case the reply is empty.
        server.send (c.reply);

        if (c.cancelled)
            exchange.cancel();

        ASSERT_TRUE (endsInTime (pending));
        const auto result = pending.get();
        EXPECT_EQ (result.outcome, c.outcome);
        EXPECT_EQ (result.statusCode, c.status);

        // Ten seconds, half of the generous wait.
        EXPECT_TRUE (server.clientHungUp (generousWaitMs / 2));
        // Ending the connection must end neither the program nor the forked copy.
        EXPECT_TRUE (program.isRunning());
        EXPECT_TRUE (forked.isAlive());
    }
}

// A lookup stuck in the resolver holds up neither a cancel nor the deadline:
// its thread is left to finish by itself.
TEST (HttpExchange, AStuckNameLookupHoldsUpNeitherACancelNorTheDeadline)
{
    const auto address = std::string ("http://") + stuckLookup::hostName + "/";

    // Counts the lookups blocked so far. An earlier case's lookup is not released until after the
    // loop, so the expected count rises by one with each case.
    int stuck = 0;
    // From here on, every lookup of the held name blocks.
    stuckLookup::hold();

    for (const auto& c : cancelOrDeadline (1000))
    {
        SCOPED_TRACE (c.why);
        HttpExchange exchange;
        auto pending = performLater (exchange, requestTo (address, 4096, c.deadlineMs));
        // The cancel or the deadline is tried only once the lookup is known to be blocked: a count
        // of 1 in the first case and 2 in the second.
        ASSERT_TRUE (stuckLookup::waitUntilWaiting (++stuck, generousWaitMs));

        if (c.cancelled)
            exchange.cancel();

        const bool ended = endsInTime (pending);

        // Releasing before the assertion means a case that failed to end does not leave perform,
        // and with it the future's destructor, blocked for up to the sixty-second cap.
        if (! ended)
            stuckLookup::release();

        ASSERT_TRUE (ended);
        EXPECT_EQ (pending.get().outcome, c.outcome);
    }

    // The lookups given up on end once the resolver answers.
    stuckLookup::release();
    // Once released, both lookups return and the count falls back to 0.
    EXPECT_TRUE (stuckLookup::waitUntilWaiting (0, generousWaitMs));
}
