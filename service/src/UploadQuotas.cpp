#include "UploadQuotas.h"

#include <algorithm>

namespace
{
    constexpr double secondsPerHour = 3600.0;
    constexpr double secondsPerDay = 86400.0;

    double drained (double used, double allowance, double elapsedSeconds, double periodSeconds)
    {
        return std::max (0.0, used - allowance * elapsedSeconds / periodSeconds);
    }
}

UploadQuotas::UploadQuotas (Limits limitsToUse) : limits (limitsToUse)
{
    everyone.updated = Clock::now();
}

void UploadQuotas::drain (Usage& usage, const Allowance& allowance, Clock::time_point now)
{
    const auto elapsed = std::chrono::duration<double> (now - usage.updated).count();

    if (elapsed <= 0.0)
        return;

    usage.uploadsInHour = drained (usage.uploadsInHour, allowance.uploadsPerHour, elapsed, secondsPerHour);
    usage.uploadsInDay = drained (usage.uploadsInDay, allowance.uploadsPerDay, elapsed, secondsPerDay);
    usage.bytesInHour = drained (usage.bytesInHour, (double) allowance.bytesPerHour, elapsed, secondsPerHour);
    usage.bytesInDay = drained (usage.bytesInDay, (double) allowance.bytesPerDay, elapsed, secondsPerDay);
    usage.updated = now;
}

bool UploadQuotas::hasRoom (const Usage& usage, const Allowance& allowance, std::int64_t bytes)
{
    return usage.uploadsInHour + 1.0 <= allowance.uploadsPerHour
        && usage.uploadsInDay + 1.0 <= allowance.uploadsPerDay
        && usage.bytesInHour + (double) bytes <= (double) allowance.bytesPerHour
        && usage.bytesInDay + (double) bytes <= (double) allowance.bytesPerDay;
}

void UploadQuotas::take (Usage& usage, std::int64_t bytes)
{
    usage.uploadsInHour += 1.0;
    usage.uploadsInDay += 1.0;
    usage.bytesInHour += (double) bytes;
    usage.bytesInDay += (double) bytes;
}

bool UploadQuotas::isEmpty (const Usage& usage)
{
    return usage.uploadsInHour <= 0.0 && usage.uploadsInDay <= 0.0 && usage.bytesInHour <= 0.0 && usage.bytesInDay <= 0.0;
}

void UploadQuotas::forgetDrained (UsageMap& map, const Allowance& allowance, Clock::time_point now)
{
    for (auto i = map.begin(); i != map.end();)
    {
        drain (i->second, allowance, now);
        i = isEmpty (i->second) ? map.erase (i) : std::next (i);
    }
}

// The usage of a key, drained to now; a fresh one (not yet stored) when the key is new.
UploadQuotas::Usage* UploadQuotas::usageFor (UsageMap& map, const std::string& key, const Allowance& allowance, Clock::time_point now)
{
    const auto found = map.find (key);

    if (found == map.end())
        return nullptr;

    drain (found->second, allowance, now);
    return &found->second;
}

UploadQuotas::Verdict UploadQuotas::tryTake (const std::string& deviceKey, const std::string& addressKey,
                                             std::int64_t bytes, Clock::time_point now)
{
    const std::lock_guard<std::mutex> guard (lock);

    const Usage fresh { 0, 0, 0, 0, now };
    auto* device = usageFor (devices, deviceKey, limits.perDevice, now);
    auto* address = usageFor (addresses, addressKey, limits.perAddress, now);
    drain (everyone, limits.total, now);

    if (! hasRoom (device != nullptr ? *device : fresh, limits.perDevice, bytes))
        return Verdict::deviceQuotaFull;

    if (! hasRoom (address != nullptr ? *address : fresh, limits.perAddress, bytes))
        return Verdict::addressQuotaFull;

    if (! hasRoom (everyone, limits.total, bytes))
        return Verdict::serviceQuotaFull;

    // Only accepted uploads add entries, so the maps are as large as the
    // service's own quota lets them grow; pruning keeps them smaller still.
    if (devices.size() >= pruneThreshold)
        forgetDrained (devices, limits.perDevice, now);

    if (addresses.size() >= pruneThreshold)
        forgetDrained (addresses, limits.perAddress, now);

    take (devices.try_emplace (deviceKey, fresh).first->second, bytes);
    take (addresses.try_emplace (addressKey, fresh).first->second, bytes);
    take (everyone, bytes);
    return Verdict::accepted;
}
