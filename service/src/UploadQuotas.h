#pragma once

#include "SweepSchedule.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// How much may be shared, per device, per network address, per network
// (an IPv4 /24 or IPv6 /48) and by everyone together, each within any hour
// and any day: a stranger who makes a new device id for every upload still
// meets the address's quota, one network's many addresses meet the
// network's, and a crowd meets the service's. Each quota counts uploads and
// bytes over a sliding window (the last hour, the last day), so no moment
// ever lets more than the figure through.
//
// An address may take at most a share of everyone's quota (1/50), and a
// network a larger one (1/20), whatever their own figures say: no small
// group of addresses can use up what all users share.
//
// Kept in memory only: a restart forgives everyone. An upload that is
// refused takes nothing from any quota, and one taken but then not stored
// (a full disk, the service stopping) is given back. Any thread.
class UploadQuotas
{
public:
    using Clock = std::chrono::steady_clock;

    struct Allowance
    {
        int uploadsPerHour = 0, uploadsPerDay = 0;
        std::int64_t bytesPerHour = 0, bytesPerDay = 0;
    };

    static constexpr int addressShareDivisor = 50;
    static constexpr int networkShareDivisor = 20;

    struct Limits
    {
        Allowance perDevice, perAddress, perNetwork, total;
        // An address takes at most 1/addressShare of everyone's figures, a network 1/networkShare.
        int addressShare = addressShareDivisor, networkShare = networkShareDivisor;
    };

    // A share never falls below one upload of the largest size an hour.
    static constexpr std::int64_t smallestShareBytes = 4 * 1024 * 1024;

    // A musician shares a handful of files in an evening; a school or a club
    // behind one address a few dozen. The service-wide figures are the
    // operator's (--uploads-per-hour, --uploads-per-day).
    static constexpr Limits defaultLimits()
    {
        constexpr std::int64_t megabyte = 1024 * 1024;
        return { { 20, 60, 10 * megabyte, 30 * megabyte },
                 { 60, 200, 30 * megabyte, 100 * megabyte },
                 { 200, 600, 100 * megabyte, 300 * megabyte },
                 { 1000, 5000, 300 * megabyte, 1024 * megabyte } };
    }

    enum class Verdict { accepted, deviceQuotaFull, addressQuotaFull, networkQuotaFull, serviceQuotaFull };

    explicit UploadQuotas (Limits limits = defaultLimits());

    // Takes one upload of `bytes` from the device's, the address's, its
    // network's and the service's quotas when all have room; otherwise takes
    // nothing. addressKey: the address's limit key (NetworkAddress).
    Verdict tryTake (const std::string& deviceKey, const std::string& addressKey, std::int64_t bytes,
                     Clock::time_point now = Clock::now());

    // Gives back the upload that tryTake accepted at `takenAt` with these
    // keys and bytes: it then counts for nobody.
    void giveBack (const std::string& deviceKey, const std::string& addressKey, std::int64_t bytes, Clock::time_point takenAt);

    // The figures in force: an address's and a network's within their shares.
    const Limits& getLimits() const noexcept { return limits; }

private:
    // Uploads and their bytes within the last `length` before now.
    class Window
    {
    public:
        void forgetBefore (Clock::time_point start);
        void add (Clock::time_point, std::int64_t bytes);
        void remove (Clock::time_point, std::int64_t bytes);
        bool hasRoom (int maximumUploads, std::int64_t maximumBytes, std::int64_t bytes) const;
        bool isEmpty() const noexcept { return entries.empty(); }

    private:
        std::deque<std::pair<Clock::time_point, std::int64_t>> entries;
        std::int64_t bytesHeld = 0;
    };

    struct Usage
    {
        Window hour, day;
    };

    static void forgetOld (Usage&, Clock::time_point now);
    static bool hasRoom (const Usage&, const Allowance&, std::int64_t bytes);
    static void take (Usage&, Clock::time_point now, std::int64_t bytes);
    static void giveBack (Usage&, Clock::time_point takenAt, std::int64_t bytes);

    using UsageMap = std::unordered_map<std::string, Usage>;
    static const Usage& usageOf (UsageMap&, const std::string& key, Clock::time_point now);

    const Limits limits;
    std::mutex lock;
    UsageMap devices, addresses, networks;
    Usage everyone;

    // Keys with nothing in the last day are forgotten.
    static constexpr std::size_t smallestSweep = 10000;
    SweepSchedule deviceSweeps { smallestSweep }, addressSweeps { smallestSweep }, networkSweeps { smallestSweep };
};
