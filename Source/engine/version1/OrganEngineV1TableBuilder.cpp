#include "engine/version1/OrganEngineV1TableBuilder.h"

#include "engine/version1/OrganEngineV1.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    // How often the builder looks for wishes: well inside the time a queued
    // organ switch takes to fade the output out (100 ms).
    constexpr auto lookInterval = std::chrono::milliseconds (10);

    struct Builder
    {
        std::mutex lock;                    // guards everything below
        std::condition_variable stopping;
        std::vector<OrganEngineV1*> organs;
        std::thread thread;
        bool running = false;

        void run()
        {
            std::unique_lock<std::mutex> guard (lock);
            while (running)
            {
                for (auto* organ : organs)
                    organ->provideWantedTables();
                stopping.wait_for (guard, lookInterval, [this] { return ! running; });
            }
        }
    };

    // Never destroyed: a builder thread must not meet a destructed builder at
    // exit (it has stopped by then anyway, with the last organ).
    Builder& builder()
    {
        static auto* instance = new Builder();
        return *instance;
    }
}

void OrganEngineV1TableBuilder::enlist (OrganEngineV1& organ)
{
    auto& b = builder();
    std::thread finished;
    {
        const std::lock_guard<std::mutex> guard (b.lock);
        b.organs.push_back (&organ);
        if (b.running)
            return;

        // A thread that stopped last time is joined before a new one starts.
        finished = std::move (b.thread);
        b.running = true;
    }

    if (finished.joinable())
        finished.join();

    const std::lock_guard<std::mutex> guard (b.lock);
    if (! b.thread.joinable())
        b.thread = std::thread ([&b] { b.run(); });
}

void OrganEngineV1TableBuilder::withdraw (OrganEngineV1& organ)
{
    auto& b = builder();
    std::thread finished;
    {
        const std::lock_guard<std::mutex> guard (b.lock);
        b.organs.erase (std::remove (b.organs.begin(), b.organs.end(), &organ), b.organs.end());
        if (! b.organs.empty() || ! b.running)
            return;

        b.running = false;
        finished = std::move (b.thread);
    }

    b.stopping.notify_all();
    if (finished.joinable())
        finished.join();
}
