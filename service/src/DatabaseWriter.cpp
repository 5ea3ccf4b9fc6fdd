#include "DatabaseWriter.h"

DatabaseWriter::DatabaseWriter (Limits limitsToUse) : limits (limitsToUse), thread ([this] { run(); })
{
}

DatabaseWriter::~DatabaseWriter()
{
    stop();
}

bool DatabaseWriter::trySubmit (const std::string& addressKey, Job job, const std::function<void()>& whenQueued)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (stopping || ! waitingJobs.hold (addressKey, 1))
        return false;

    if (whenQueued)
        whenQueued();

    waiting.push_back ({ addressKey, Clock::now(), std::move (job) });
    changed.notify_one();
    return true;
}

void DatabaseWriter::stop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    changed.notify_one();

    if (thread.joinable())
        thread.join();
}

void DatabaseWriter::run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        changed.wait (guard, [this] { return stopping || ! waiting.empty(); });

        if (waiting.empty())
            return;

        auto next = std::move (waiting.front());
        waiting.pop_front();

        waitingJobs.release (next.addressKey, 1);

        const bool inTurn = ! stopping && Clock::now() - next.queued <= limits.maximumWait;

        // Unlocked meanwhile: the job takes as long as the disk does, and
        // others queue behind it.
        guard.unlock();
        next.job (inTurn);
        guard.lock();
    }
}
