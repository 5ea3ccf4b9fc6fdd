/*
 * Counts uploads and bytes over sliding hour and day windows, per device, per address, per network
 * and for everyone at once. tryTake, under one mutex, drops expired entries and checks the four
 * quotas in turn. Only when all four have room does it record the upload in each; giveBack later
 * removes that record by its time and size. Each Window keeps a time-ordered deque with a running
 * byte total, so expiry pops from the front and room is checked without summing. Per-key maps are
 * swept of idle keys on a doubling schedule.
 */
#include "UploadQuotas.h"

#include "NetworkAddress.h"

#include <algorithm>

namespace
{
    constexpr auto hour = std::chrono::hours (1);
    constexpr auto day = std::chrono::hours (24);

    // What one key may use: its own figures, but never more than its share of everyone's.
    UploadQuotas::Allowance withinShare (const UploadQuotas::Allowance& own, const UploadQuotas::Allowance& total, int divisor)
    {
        const auto share = [divisor] (auto ownFigure, auto totalFigure, auto floor)
        {
            // With the defaults, an address's bytes per hour: min(30 MB, max(min(30 MB, 4 MB), 300
            // MB / 50 = 6 MB)) = 6 MB. Its uploads per hour: min(60, max(1, 1000 / 50)) = 20. The
            // floor keeps at least one upload when the division rounds down, but never lifts a
            // figure above the key's own.
            return std::min (ownFigure, std::max (std::min (ownFigure, floor), totalFigure / divisor));
        };

        return { share (own.uploadsPerHour, total.uploadsPerHour, 1),
                 share (own.uploadsPerDay, total.uploadsPerDay, 1),
                 share (own.bytesPerHour, total.bytesPerHour, UploadQuotas::smallestShareBytes),
                 share (own.bytesPerDay, total.bytesPerDay, UploadQuotas::smallestShareBytes) };
    }

    UploadQuotas::Limits limitsWithinShares (UploadQuotas::Limits limits)
    {
        // max(1, ...) keeps a zero or negative share setting from dividing by zero. Per-device
        // figures and the total are used as given.
        limits.perAddress = withinShare (limits.perAddress, limits.total, std::max (1, limits.addressShare));
        limits.perNetwork = withinShare (limits.perNetwork, limits.total, std::max (1, limits.networkShare));
        return limits;
    }
}

void UploadQuotas::Window::forgetBefore (Clock::time_point start)
{
    // Only the front is examined, since add appends entries in the order it is called. An entry
    // exactly at start counts as expired.
    while (! entries.empty() && entries.front().first <= start)
    {
        bytesHeld -= entries.front().second;
        entries.pop_front();
    }
}

void UploadQuotas::Window::add (Clock::time_point when, std::int64_t bytes)
{
    entries.emplace_back (when, bytes);
    bytesHeld += bytes;
}

// The newest entry of that moment and size: an upload given back is
// usually among the newest.
void UploadQuotas::Window::remove (Clock::time_point when, std::int64_t bytes)
{
    // Searches from the newest entry. An entry already expired is not found, and then nothing
    // changes.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        if (entry->first == when && entry->second == bytes)
        {
            bytesHeld -= bytes;
            // std::next(entry).base() is the forward iterator to the element the reverse iterator
            // points at.
            entries.erase (std::next (entry).base());
            return;
        }
    }
}

bool UploadQuotas::Window::hasRoom (int maximumUploads, std::int64_t maximumBytes, std::int64_t bytes) const
{
    // With a maximum of 20 uploads, 19 held entries leave room and 20 do not. The bytes must fit
    // as well.
    return (std::int64_t) entries.size() + 1 <= maximumUploads && bytesHeld + bytes <= maximumBytes;
}

UploadQuotas::UploadQuotas (Limits limitsToUse) : limits (limitsWithinShares (limitsToUse))
{
}

void UploadQuotas::forgetOld (Usage& usage, Clock::time_point now)
{
    usage.hour.forgetBefore (now - hour);
    usage.day.forgetBefore (now - day);
}

bool UploadQuotas::hasRoom (const Usage& usage, const Allowance& allowance, std::int64_t bytes)
{
    return usage.hour.hasRoom (allowance.uploadsPerHour, allowance.bytesPerHour, bytes)
        && usage.day.hasRoom (allowance.uploadsPerDay, allowance.bytesPerDay, bytes);
}

void UploadQuotas::take (Usage& usage, Clock::time_point now, std::int64_t bytes)
{
    usage.hour.add (now, bytes);
    usage.day.add (now, bytes);
}

void UploadQuotas::giveBack (Usage& usage, Clock::time_point takenAt, std::int64_t bytes)
{
    usage.hour.remove (takenAt, bytes);
    usage.day.remove (takenAt, bytes);
}

// The usage of a key within the windows ending now; an empty one when the key is new.
const UploadQuotas::Usage& UploadQuotas::usageOf (UsageMap& map, const std::string& key, Clock::time_point now)
{
    // An unknown key is checked against a shared empty Usage, so a refused upload adds no key to
    // any map.
    static const Usage none;
    const auto found = map.find (key);

    if (found == map.end())
        return none;

    forgetOld (found->second, now);
    return found->second;
}

UploadQuotas::Verdict UploadQuotas::tryTake (const std::string& deviceKey, const std::string& addressKey,
                                             std::int64_t bytes, Clock::time_point now)
{
    const auto networkKey = networkAddress::networkKeyOf (addressKey);
    const std::lock_guard<std::mutex> guard (lock);

    // everyone lives outside the maps, so it is expired here; per-key usages expire as usageOf
    // reads them.
    forgetOld (everyone, now);

    // The quotas are checked from narrowest to widest; the first one full names the verdict, and
    // nothing has been taken yet.
    if (! hasRoom (usageOf (devices, deviceKey, now), limits.perDevice, bytes))
        return Verdict::deviceQuotaFull;

    if (! hasRoom (usageOf (addresses, addressKey, now), limits.perAddress, bytes))
        return Verdict::addressQuotaFull;

    if (! hasRoom (usageOf (networks, networkKey, now), limits.perNetwork, bytes))
        return Verdict::networkQuotaFull;

    if (! hasRoom (everyone, limits.total, bytes))
        return Verdict::serviceQuotaFull;

    // Only accepted uploads add entries, so the maps are as large as the
    // service's own quota lets them grow; sweeping keeps them smaller still.
    const auto isIdle = [now] (Usage& usage)
    {
        forgetOld (usage, now);
        return usage.day.isEmpty();
    };

    // isIdle expires each usage as it visits it. A key is forgotten only when its day window is
    // left empty.
    deviceSweeps.sweepIfDue (devices, isIdle);
    addressSweeps.sweepIfDue (addresses, isIdle);
    networkSweeps.sweepIfDue (networks, isIdle);

    // operator[] creates a key's Usage on its first accepted upload.
    take (devices[deviceKey], now, bytes);
    take (addresses[addressKey], now, bytes);
    take (networks[networkKey], now, bytes);
    take (everyone, now, bytes);
    return Verdict::accepted;
}

void UploadQuotas::giveBack (const std::string& deviceKey, const std::string& addressKey, std::int64_t bytes,
                             Clock::time_point takenAt)
{
    const auto networkKey = networkAddress::networkKeyOf (addressKey);
    const std::lock_guard<std::mutex> guard (lock);

    // Keys swept away since the upload are skipped. remove ignores entries that have already
    // expired, so a late giveBack changes nothing for them.
    for (auto [map, key] : { std::pair (&devices, &deviceKey), std::pair (&addresses, &addressKey), std::pair (&networks, &networkKey) })
        if (const auto found = map->find (*key); found != map->end())
            giveBack (found->second, takenAt, bytes);

    giveBack (everyone, takenAt, bytes);
}
