#pragma once

#include "SweepSchedule.h"

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

// Saves per device: a bucket of `burst` saves that refills by one every
// `refillInterval`, so one device cannot fill the disk, while a user sharing
// a handful of files at once never notices it. Kept in memory only: a
// restart forgives everyone. Any thread.
class SaveRateLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int defaultBurst = 10;
    static constexpr std::chrono::seconds defaultRefillInterval { 6 };

    explicit SaveRateLimiter (int burst = defaultBurst,
                              Clock::duration refillInterval = defaultRefillInterval);

    // Takes one save from the device's bucket; false when it is empty.
    bool tryTake (const std::string& deviceKey, Clock::time_point now = Clock::now());

    // Puts back a save taken for an upload that was then not stored.
    void giveBack (const std::string& deviceKey);

private:
    struct Bucket
    {
        double saves = 0.0;
        Clock::time_point updated;
    };

    void refill (Bucket& bucket, Clock::time_point now) const;

    const double burst;
    const Clock::duration refillInterval;
    std::mutex lock;
    std::unordered_map<std::string, Bucket> buckets;
    // Devices whose buckets have refilled are forgotten (a full bucket is
    // what a new device gets anyway).
    SweepSchedule sweeps { 10000 };
};
