#pragma once

#include "editor/online/ServiceAddress.h"
#include "support/ScratchFolder.h"
#include "support/ServiceProcess.h"
#include "ui/UiTestHelpers.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace onlineTest
{
    using uiTest::dispatchFor;
    using uiTest::dispatchUntil;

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
    // answers. Records the first line of each request.
    class ScriptedServer : private juce::Thread
    {
    public:
        ScriptedServer (juce::String responseToSend, int delayMs = 0, bool silent = false)
            : juce::Thread ("ScriptedServer"), response (std::move (responseToSend)), delay (delayMs), neverAnswer (silent)
        {
            listener.createListener (0, "127.0.0.1");

            // A silent server leaves connections waiting in the kernel's queue.
            if (! neverAnswer)
                startThread();
        }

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

        static juce::String httpResponse (int status, const juce::String& body)
        {
            return "HTTP/1.1 " + juce::String (status) + " Whatever\r\nContent-Type: text/plain\r\nContent-Length: "
                 + juce::String (body.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" + body;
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

                while (! request.toString().contains ("\r\n\r\n") && connection->waitUntilReady (true, 2000) == 1)
                {
                    const int received = connection->read (buffer, sizeof (buffer), false);

                    if (received <= 0)
                        break;

                    request.append (buffer, (size_t) received);
                }

                {
                    const juce::ScopedLock guard (lock);
                    lines.add (request.toString().upToFirstOccurrenceOf ("\r\n", false, false));
                }

                for (int waited = 0; waited < delay && ! threadShouldExit(); waited += 10)
                    juce::Thread::sleep (10);

                connection->write (response.toRawUTF8(), (int) response.getNumBytesAsUTF8());
            }
        }

        juce::StreamingSocket listener;
        const juce::String response;
        const int delay;
        const bool neverAnswer;
        juce::CriticalSection lock;
        juce::StringArray lines;
    };

    // Milliseconds since an instant, for "within the time-outs" checks.
    struct Stopwatch
    {
        juce::uint32 start = juce::Time::getMillisecondCounter();
        juce::uint32 elapsedMs() const { return juce::Time::getMillisecondCounter() - start; }
    };
}
