#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

// How much may be shared, per device, per network address and by everyone
// together, each within an hour and within a day: a stranger who makes a new
// device id for every upload still meets the address's quota, and a crowd of
// addresses meets the service's. Each quota counts uploads and bytes, and
// fills and drains smoothly (a leaky bucket: an hour's quota drains in an
// hour), so there is no moment at which a whole new quota opens at once.
//
// Kept in memory only: a restart forgives everyone. An upload that is
// refused takes nothing from any quota. Any thread.
class UploadQuotas
{
public:
    using Clock = std::chrono::steady_clock;

    struct Allowance
    {
        int uploadsPerHour = 0, uploadsPerDay = 0;
        std::int64_t bytesPerHour = 0, bytesPerDay = 0;
    };

    struct Limits
    {
        Allowance perDevice, perAddress, total;
    };

    // A musician shares a handful of files in an evening; a school or a club
    // behind one address a few dozen. The service-wide figures are the
    // operator's (--uploads-per-hour, --uploads-per-day).
    static constexpr Limits defaultLimits()
    {
        constexpr std::int64_t megabyte = 1024 * 1024;
        return { { 20, 60, 10 * megabyte, 30 * megabyte },
                 { 60, 200, 30 * megabyte, 100 * megabyte },
                 { 1000, 5000, 300 * megabyte, 1024 * megabyte } };
    }

    enum class Verdict { accepted, deviceQuotaFull, addressQuotaFull, serviceQuotaFull };

    explicit UploadQuotas (Limits limits = defaultLimits());

    // Takes one upload of `bytes` from the device's, the address's and the
    // service's quotas when all three have room; otherwise takes nothing.
    Verdict tryTake (const std::string& deviceKey, const std::string& addressKey, std::int64_t bytes,
                     Clock::time_point now = Clock::now());

    const Limits& getLimits() const noexcept { return limits; }

private:
    // What is used of one quota: drains at the allowance's rate.
    struct Usage
    {
        double uploadsInHour = 0, uploadsInDay = 0, bytesInHour = 0, bytesInDay = 0;
        Clock::time_point updated;
    };

    static void drain (Usage&, const Allowance&, Clock::time_point now);
    static bool hasRoom (const Usage&, const Allowance&, std::int64_t bytes);
    static void take (Usage&, std::int64_t bytes);
    static bool isEmpty (const Usage&);

    using UsageMap = std::unordered_map<std::string, Usage>;
    Usage* usageFor (UsageMap&, const std::string& key, const Allowance&, Clock::time_point now);
    void forgetDrained (UsageMap&, const Allowance&, Clock::time_point now);

    // Past this many devices or addresses, those whose use has drained away are dropped.
    static constexpr std::size_t pruneThreshold = 10000;

    const Limits limits;
    std::mutex lock;
    UsageMap devices, addresses;
    Usage everyone;
};
