#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

// One HTTP or HTTPS request and its reply, over libcurl. Everything the
// instrument asks of the network goes through here, because the framework's
// streams leave two things undone that a hostile or merely slow peer notices:
//
// - Sockets are opened close-on-exec and shut down before they are closed.
//   A browser started from a link (or any program started meanwhile) never
//   inherits a connection, and a process forked meanwhile that holds a copy
//   cannot keep it open: the server sees the end the moment we give up.
// - Giving up is immediate: cancel() from another thread and the deadline
//   wake the transfer at once, even while a name lookup is stuck (the
//   lookup's thread is left to finish by itself).
//
// Only http and https addresses are requested; a redirect is never followed
// (its status comes back); only a status-200 body is read, and only up to a
// bound: a reply of another status ends once its headers are in, one past
// the bound the moment it passes it.
//
// Threads: perform() blocks the thread that calls it (never the message
// thread); cancel(), reset() and isCancelled() may be called from any thread.
namespace platform
{
    class HttpExchange
    {
    public:
        struct Request
        {
            std::string address;
            std::string postData;         // sent as a form in a POST when not empty, else a GET
            int connectTimeoutMs = 10000; // the connection, and any stall of the reply (whole seconds, rounded up)
            int deadlineMs = 10000;       // from the first connection attempt to the last byte
            std::size_t maximumReplyBytes = 4 * 1024 * 1024;
        };

        enum class Outcome
        {
            complete,    // status 200, its body whole within the bound
            otherStatus, // another final status (a redirect among them); its body is not read
            tooLarge,    // status 200 with a body past the bound, announced or received
            failed,      // no connection, no reply, a broken reply or one cut off
            refused,     // not an http or https address: nothing was sent
            cancelled,   // cancel() ended it, or came before it
            timedOut     // the deadline ended it
        };

        struct Result
        {
            Outcome outcome = Outcome::failed;
            int statusCode = 0; // 0 when no status line came back
            std::string body;   // a complete reply's body; empty for any other outcome
        };

        // Loads and sets up libcurl once per process, and keeps it loaded for
        // good: a name lookup given up on may still run on a thread of the
        // library's. The constructor calls it, so the thread that creates an
        // exchange does this, before any request thread starts; a request
        // thread doing it lazily could race the process's exit.
        static void prepareLibrary();

        HttpExchange();
        ~HttpExchange();

        Result perform (const Request& request);

        // Ends the exchange in progress at once, and every later one, until reset().
        void cancel();
        void reset();
        bool isCancelled() const noexcept { return cancelled.load(); }

    private:
        class Transfer;

        std::mutex transferLock; // current, between perform() and cancel()
        Transfer* current = nullptr;
        std::atomic<bool> cancelled { false };

        HttpExchange (const HttpExchange&) = delete;
        HttpExchange& operator= (const HttpExchange&) = delete;
    };
}
