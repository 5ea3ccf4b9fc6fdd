#include "editor/online/CloudManager.h"
#include "editor/online/CloudRequests.h"
#include "editor/online/OnlineTestSupport.h"
#include "online/ServiceAddress.h"
#include "processor/PluginProcessor.h"
#include "support/ScratchConfigHome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// How long a host waits when it destroys an instance whose notification
// request (started at construction) is still in flight: the service down
// (the connection refused), up (the sharing service itself), or accepting
// connections but never answering. Hosts destroy many instances while they
// scan, on their own thread: this is measured on a thread of that kind while
// the message thread runs. Each instance lives 100 ms, time enough for the
// request to connect.
namespace
{
    enum class Service { down, up, silent };

    constexpr int lifeBeforeTeardownMs = 100;

    // The service in the state asked for, for as long as it lives.
    struct ServiceUnderTest
    {
        explicit ServiceUnderTest (Service service)
        {
            switch (service)
            {
                case Service::down:   address = onlineTest::closedAddress(); break;
                case Service::up:     liveService = std::make_unique<onlineTest::LiveService>(); address = liveService->getBaseUrl(); break;
                case Service::silent: silentServer = std::make_unique<onlineTest::ScriptedServer> (juce::String(), 0, true);
                                      address = silentServer->getBaseUrl(); break;
            }
        }

        std::unique_ptr<onlineTest::LiveService> liveService;
        std::unique_ptr<onlineTest::ScriptedServer> silentServer;
        juce::String address;
    };

    void BM_ProcessorTeardownWithRequestInFlight (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchConfigHome home;
        const ServiceUnderTest service ((Service) state.range (0));

        home.writeGlobals ({ { serviceBaseUrlKey, service.address.toRawUTF8() } });
        double slowestMs = 0.0;

        for (auto _ : state)
        {
            auto processor = std::make_unique<PluginProjectAudioProcessor>();
            double teardownSeconds = 0.0;

            // The host's thread destroys the instance; the message thread
            // goes on meanwhile, as a plug-in's own message thread does.
            std::atomic<bool> done { false };
            std::thread host ([&]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (lifeBeforeTeardownMs));
                const auto start = std::chrono::steady_clock::now();
                processor.reset();
                teardownSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                done = true;
            });

            while (! done)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

            host.join();
            state.SetIterationTime (teardownSeconds);
            slowestMs = std::max (slowestMs, teardownSeconds * 1000.0);
        }

        state.counters["slowest_ms"] = slowestMs;
        setServiceBaseUrl (defaultServiceBaseUrl);
    }

    // The cloud panel, closed (by the editor going, or by the next cloud
    // command) while its user lookup and its list request are in flight: the
    // message thread waits for what the panel's teardown waits for.
    void BM_CloudPanelTeardownWithRequestsInFlight (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        const ServiceUnderTest service ((Service) state.range (0));
        setServiceBaseUrl (service.address);
        double slowestMs = 0.0;

        for (auto _ : state)
        {
            auto panel = std::make_unique<CloudManager> ("bench-device");
            panel->session.fileList.loadList (cloudProgram);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (lifeBeforeTeardownMs);

            const auto start = std::chrono::steady_clock::now();
            panel.reset();
            const auto teardownSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime (teardownSeconds);
            slowestMs = std::max (slowestMs, teardownSeconds * 1000.0);
        }

        state.counters["slowest_ms"] = slowestMs;
        setServiceBaseUrl (defaultServiceBaseUrl);
    }
}

BENCHMARK (BM_ProcessorTeardownWithRequestInFlight)->ArgName ("down0_up1_silent2")->Arg (0)->Arg (1)->Arg (2)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);

BENCHMARK (BM_CloudPanelTeardownWithRequestsInFlight)->ArgName ("down0_up1_silent2")->Arg (0)->Arg (1)->Arg (2)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
