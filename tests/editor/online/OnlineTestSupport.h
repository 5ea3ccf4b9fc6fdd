#pragma once

#include "online/ReplyList.h"
#include "online/ServiceAddress.h"
#include "parameters/XmlTreeReader.h"
#include "support/ScratchFolder.h"
#include "support/ServiceProcess.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace onlineTest
{
    using uiTest::dispatchFor;
    using uiTest::dispatchUntil;

    // How long a test waits for the event it checks (a reply, a dialog, a
    // connection ended): far beyond what a loaded machine needs. What it
    // checks is that the event came, and in which order, never how soon.
    constexpr int patienceMs = 60000;

    // The built mrv-service on a free loopback port with a scratch database;
    // the instrument's service address points at it while the object lives.
    class LiveService
    {
    public:
        LiveService() { start(); }

        ~LiveService()
        {
            process.reset();
            setServiceBaseUrl (defaultServiceBaseUrl);
        }

        bool isListening() const { return process != nullptr && process->isListening(); }
        juce::String getBaseUrl() const { return process->getBaseUrl(); }
        std::string getDatabasePath() const { return database.getFullPathName().toStdString(); }

        // The operator's commands, run against the same database.
        int addNotification (const std::string& text, const std::string& link, const std::string& product, const std::string& system) const
        {
            return ServiceProcess::run ({ MRV_SERVICE_APP, "--db", getDatabasePath(), "--add-notification", text,
                                          "--link", link, "--product", product, "--os", system });
        }

        int setLatestVersion (const std::string& version) const
        {
            return ServiceProcess::run ({ MRV_SERVICE_APP, "--db", getDatabasePath(), "--set-version", "MRV2", version });
        }

        // Ends the process at once, as a crash or a pulled cable would.
        void kill() { process.reset(); }

    private:
        void start()
        {
            process = std::make_unique<ServiceProcess> (MRV_SERVICE_APP, getDatabasePath());
            setServiceBaseUrl (process->getBaseUrl());
        }

        ScratchFolder scratch;
        juce::File database { scratch.getFolder().getChildFile ("service.db") };
        std::unique_ptr<ServiceProcess> process;
    };

    // An address where nothing listens: every request is refused at once.
    inline juce::String closedAddress()
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        const auto port = probe.getBoundPort();
        probe.close();
        return "http://127.0.0.1:" + juce::String (port) + "/";
    }

    // A stand-in for a misbehaving server: answers every connection with a
    // fixed response after a delay, or (silent) accepts connections and never
    // answers, or (bytesPerSecond above 0) sends the response that slowly,
    // that many bytes once a second, until it is sent or the client goes
    // (always fast enough for the stream's own stall limit). Records the
    // first line of each request (an empty line for a connection that sent
    // nothing).
    class ScriptedServer : private juce::Thread
    {
    public:
        ScriptedServer (juce::String responseToSend, int delayMs = 0, bool silent = false, int bytesPerSecond = 0)
            : ScriptedServer (nullptr, std::move (responseToSend), delayMs, silent, bytesPerSecond)
        {
        }

        // A server whose answer depends on the request: the responder gets
        // the request's first line and returns the whole response. Request
        // bodies are read whole first.
        using Responder = std::function<juce::String (const juce::String& requestLine)>;

        explicit ScriptedServer (Responder responderToUse)
            : ScriptedServer (std::move (responderToUse), {}, 0, false, 0)
        {
        }

    private:
        ScriptedServer (Responder responderToUse, juce::String responseToSend, int delayMs, bool silent, int bytesPerSecond)
            : juce::Thread ("ScriptedServer"), responder (std::move (responderToUse)), response (std::move (responseToSend)),
              delay (delayMs), neverAnswer (silent), tricklePerSecond (bytesPerSecond)
        {
           #ifdef SIGPIPE
            // Writing on after the client has gone must fail, not end the test program.
            static const bool ignoringBrokenPipes = [] { std::signal (SIGPIPE, SIG_IGN); return true; }();
            juce::ignoreUnused (ignoringBrokenPipes);
           #endif

            listener.createListener (0, "127.0.0.1");

            // A silent server leaves connections waiting in the kernel's queue.
            if (! neverAnswer)
                startThread();
        }

    public:
        ~ScriptedServer() override
        {
            signalThreadShouldExit();
            listener.close();
            waitForThreadToExit (-1);
        }

        juce::String getBaseUrl() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/"; }

        juce::StringArray requestLines() const
        {
            const juce::ScopedLock guard (lock);
            return lines;
        }

        // Connections answered in full or given up by their client (one at a time).
        int connectionsEnded() const { return ended.load(); }

        static juce::String httpResponse (int status, const juce::String& body)
        {
            return "HTTP/1.1 " + juce::String (status) + " Whatever\r\nContent-Type: text/plain\r\nContent-Length: "
                 + juce::String (body.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" + body;
        }

        static juce::String redirectTo (const juce::String& location)
        {
            return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }

        // A reply that takes minutes at a trickle.
        static juce::String longBody()
        {
            return httpResponse (200, juce::String::repeatedString ("x", 100000));
        }

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

                if (connection == nullptr)
                    return;

                juce::MemoryBlock request;
                char buffer[4096];

                while (! request.toString().contains ("\r\n\r\n") && connection->waitUntilReady (true, patienceMs) == 1)
                {
                    const int received = connection->read (buffer, sizeof (buffer), false);

                    if (received <= 0)
                        break;

                    request.append (buffer, (size_t) received);
                }

                const auto requestLine = request.toString().upToFirstOccurrenceOf ("\r\n", false, false);

                {
                    const juce::ScopedLock guard (lock);
                    lines.add (requestLine);
                }

                if (responder != nullptr)
                {
                    // The body too: a connection closed with bytes unread may
                    // reach its client as a reset before the reply.
                    const auto head = request.toString();
                    const auto bodyStart = head.indexOf ("\r\n\r\n") + 4;
                    const auto declared = head.fromFirstOccurrenceOf ("Content-Length:", false, true)
                                              .upToFirstOccurrenceOf ("\r\n", false, false)
                                              .trim()
                                              .getLargeIntValue();

                    while (bodyStart >= 4 && (juce::int64) request.getSize() < bodyStart + declared
                           && connection->waitUntilReady (true, patienceMs) == 1)
                    {
                        const int received = connection->read (buffer, sizeof (buffer), false);

                        if (received <= 0)
                            break;

                        request.append (buffer, (size_t) received);
                    }

                    const auto answer = responder (requestLine);
                    writeAll (*connection, answer);
                    ++ended;
                    continue;
                }

                for (int waited = 0; waited < delay && ! threadShouldExit(); waited += 10)
                    juce::Thread::sleep (10);

                if (tricklePerSecond > 0)
                    trickle (*connection);
                else
                    writeAll (*connection, response);

                ++ended;
            }
        }

        // A long response goes in pieces small enough never to block, each
        // once the connection takes more; a client that stops reading
        // without hanging up is given up on once patience runs out (a
        // client starved by a busy machine is not one).
        static void writeAll (juce::StreamingSocket& connection, const juce::String& text)
        {
            constexpr int pieceBytes = 4096;
            const auto* bytes = text.toRawUTF8();
            const int total = (int) text.getNumBytesAsUTF8();

            for (int sent = 0; sent < total;)
            {
                if (connection.waitUntilReady (false, patienceMs) != 1)
                    return;

                const int written = connection.write (bytes + sent, juce::jmin (pieceBytes, total - sent));

                if (written <= 0)
                    return;

                sent += written;
            }
        }

        void trickle (juce::StreamingSocket& connection)
        {
            const auto* bytes = response.toRawUTF8();
            const int total = (int) response.getNumBytesAsUTF8();

            for (int sent = 0; sent < total; sent += tricklePerSecond)
            {
                if (connection.write (bytes + sent, juce::jmin (tricklePerSecond, total - sent)) <= 0)
                    return;

                for (int waited = 0; waited < 1000; waited += 10)
                {
                    if (threadShouldExit())
                        return;

                    juce::Thread::sleep (10);
                }
            }
        }

        juce::StreamingSocket listener;
        const Responder responder;
        const juce::String response;
        const int delay;
        const bool neverAnswer;
        const int tricklePerSecond;
        juce::CriticalSection lock;
        juce::StringArray lines;
        std::atomic<int> ended { 0 };
    };

    // A server that takes each request whole and holds its answer until the
    // test lets it go (or patience runs out): the request is surely still
    // under way while the test acts. Requests whose first line does not hold
    // heldText (when given) are answered at once.
    class HeldReplyServer
    {
    public:
        explicit HeldReplyServer (juce::String responseToSend, juce::String heldText = {})
            : server ([this, response = std::move (responseToSend), held = std::move (heldText)] (const juce::String& requestLine)
                      {
                          if (requestLine.contains (held))
                              released.wait (patienceMs);

                          return response; })
        {
        }

        ~HeldReplyServer() { release(); }

        void release() { released.signal(); }

        juce::String getBaseUrl() const { return server.getBaseUrl(); }
        juce::StringArray requestLines() const { return server.requestLines(); }

        // True once a request whose first line holds the text has arrived.
        bool waitForRequest (const juce::String& text) const
        {
            return dispatchUntil ([this, text]
                                  { return server.requestLines().joinIntoString ("\n").contains (text); },
                                  patienceMs);
        }

    private:
        juce::WaitableEvent released { true }; // before the server: it outlives its thread
        ScriptedServer server;
    };

    // Every message posted before this call has been delivered once it
    // returns (the queue is first in, first out); false when patience ran out.
    inline bool deliverPendingMessages()
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered]
                                         { *delivered = true; });
        return dispatchUntil ([delivered]
                              { return delivered->load(); },
                              patienceMs);
    }

    // Posts a chain of messages, each once the one before was delivered: a
    // message thread held elsewhere delivers none of them.
    inline void postMessageChain (std::shared_ptr<int> delivered, int count)
    {
        juce::MessageManager::callAsync ([delivered, count]
                                         {
            if (++*delivered < count)
                postMessageChain (delivered, count); });
    }

    // How many of a chain of count messages the message thread delivers
    // (all of them, unless it is held up for longer than patience).
    inline int serveMessageChain (int count)
    {
        auto delivered = std::make_shared<int> (0);
        postMessageChain (delivered, count);
        dispatchUntil ([delivered, count]
                       { return *delivered >= count; },
                       patienceMs);
        return *delivered;
    }

    // Milliseconds since an instant, for the figures a test prints.
    struct Stopwatch
    {
        juce::uint32 start = juce::Time::getMillisecondCounter();
        juce::uint32 elapsedMs() const { return juce::Time::getMillisecondCounter() - start; }
    };

    // A figure for whoever reads the log, never a check: how fast is the
    // benchmarks' business, and a loaded machine changes any figure.
    inline void printMeasured (const char* what, const char* property, juce::uint32 milliseconds)
    {
        std::printf ("[ MEASURED ] %s: %u ms\n", what, (unsigned) milliseconds);
        ::testing::Test::RecordProperty (property, (int) milliseconds);
    }

    // How free the message thread stays: a timer that ticks every 10 ms
    // records the longest time between two of its ticks.
    class MessageThreadWatch : private juce::Timer
    {
    public:
        MessageThreadWatch() { startTimer (10); }
        ~MessageThreadWatch() override { stopTimer(); }

        juce::uint32 longestGapMs() const { return longestGap; }

    private:
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounter();
            longestGap = juce::jmax (longestGap, now - lastTick);
            lastTick = now;
        }

        juce::uint32 lastTick = juce::Time::getMillisecondCounter();
        juce::uint32 longestGap = 0;
    };

    // Where a test holds readings of replies or downloaded files. While one
    // lives, a reading off the message thread of at least minimumBytes waits
    // until the test lets it go (a minute at most), so that the test can see
    // the window's thread serve messages meanwhile; one on the message thread
    // is counted, never held (it would hold the test).
    class ReadGate
    {
    public:
        enum class Reader
        {
            replyList,
            xmlTree
        };

        explicit ReadGate (Reader readerToWatch, size_t minimumBytesToHold = 0) : reader (readerToWatch)
        {
            begun = 0;
            onMessageThread = 0;
            released = false;
            minimumBytes = minimumBytesToHold;

            if (reader == Reader::replyList)
                ReplyList::watchReads ([]
                                       { onRead (0); });
            else
                XmlTreeReader::watchReads (&onRead);
        }

        ~ReadGate()
        {
            release();

            if (reader == Reader::replyList)
                ReplyList::watchReads (nullptr);
            else
                XmlTreeReader::watchReads (nullptr);
        }

        static void release() { released = true; }

        static void onRead (size_t numBytes)
        {
            if (numBytes < minimumBytes)
                return;

            ++begun;

            if (juce::MessageManager::existsAndIsCurrentThread())
            {
                ++onMessageThread;
                return;
            }

            for (int waitedMs = 0; ! released && waitedMs < 60000; ++waitedMs)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        static inline std::atomic<int> begun { 0 };
        static inline std::atomic<int> onMessageThread { 0 };
        static inline std::atomic<bool> released { false };
        static inline std::atomic<size_t> minimumBytes { 0 };

    private:
        const Reader reader;
    };

    inline void printLongestGap (const char* what, const char* property, juce::uint32 gapMs)
    {
        // A figure, not a check: the order of events is what a test holds to.
        std::printf ("[ MEASURED ] %s: the message thread's longest gap was %u ms\n", what, (unsigned) gapMs);
        ::testing::Test::RecordProperty (property, (int) gapMs);
    }
}
