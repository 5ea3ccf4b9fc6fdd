/*
 * Limits saves per device with a bucket per key. Each bucket starts full at burst, gains one save
 * per refillInterval and pays one for each save, all under one mutex.
 */
#include "SaveRateLimiter.h"

#include <algorithm>

SaveRateLimiter::SaveRateLimiter (int burstSaves, Clock::duration interval)
    : burst (burstSaves), refillInterval (interval)
{
}

void SaveRateLimiter::refill (Bucket& bucket, Clock::time_point now) const
{
    // For example, with a 60 s interval, 90 s since the last update adds 1.5 saves, capped at
    // burst.
    const auto elapsed = std::chrono::duration<double> (now - bucket.updated).count();
    const auto perSave = std::chrono::duration<double> (refillInterval).count();

    if (elapsed > 0.0)
        bucket.saves = std::min (burst, bucket.saves + elapsed / perSave);

    // The later time is kept, so a clock read earlier than the last update neither adds saves nor
    // moves the bucket back.
    bucket.updated = std::max (bucket.updated, now);
}

bool SaveRateLimiter::tryTake (const std::string& deviceKey, Clock::time_point now)
{
    const std::lock_guard<std::mutex> guard (lock);

    const auto isRefilled = [this, now] (Bucket& bucket)
    {
        refill (bucket, now);
        return bucket.saves >= burst;
    };

    // The sweep's predicate refills each bucket and reports those back at burst, which are no
    // different from a bucket made new.
    sweeps.sweepIfDue (buckets, isRefilled);

    auto [entry, isNew] = buckets.try_emplace (deviceKey, Bucket { burst, now });
    auto& bucket = entry->second;

    if (! isNew)
        refill (bucket, now);

    // A save takes one whole unit; a fraction left over waits for more refill.
    if (bucket.saves < 1.0)
        return false;

    bucket.saves -= 1.0;
    return true;
}

void SaveRateLimiter::giveBack (const std::string& deviceKey)
{
    const std::lock_guard<std::mutex> guard (lock);

    // A device whose bucket is no longer kept gets nothing back.
    if (const auto found = buckets.find (deviceKey); found != buckets.end())
        found->second.saves = std::min (burst, found->second.saves + 1.0);
}
