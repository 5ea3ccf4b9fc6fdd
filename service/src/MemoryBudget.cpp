/*
 * Counts the bytes held against a budget, all under one mutex. hold() checks the total, the
 * address's share and, when networks have shares, the network's share, then counts the bytes in
 * all of them at once. release() takes them back out, and hasRoom() asks the same question without
 * counting. A release is meant to name the address key and byte count that were held.
 */
#include "MemoryBudget.h"

#include "NetworkAddress.h"

#include <algorithm>

namespace
{
    std::size_t heldBy (const std::unordered_map<std::string, std::size_t>& heldPerKey, const std::string& key)
    {
        const auto found = heldPerKey.find (key);
        // A key with nothing counted has no entry and holds 0.
        return found != heldPerKey.end() ? found->second : 0;
    }
}

MemoryBudget::MemoryBudget (std::size_t total, std::size_t perAddress, std::size_t perNetwork)
    : totalBytes (total), bytesPerAddress (perAddress), bytesPerNetwork (perNetwork)
{
}

// Only where networks have a share: the key takes parsing the address.
std::string MemoryBudget::networkKeyOf (const std::string& addressKey) const
{
    return bytesPerNetwork > 0 ? networkAddress::networkKeyOf (addressKey) : std::string();
}

bool MemoryBudget::fits (const std::string& addressKey, const std::string& networkKey, std::size_t bytes) const
{
    // For example, with 40 per address, an address holding 30 that asks for 15 is refused, since
    // 45 > 40, even when the total has room.
    return held + bytes <= totalBytes
           && heldBy (heldPerAddress, addressKey) + bytes <= bytesPerAddress
           && (bytesPerNetwork == 0 || heldBy (heldPerNetwork, networkKey) + bytes <= bytesPerNetwork);
}

void MemoryBudget::subtract (HeldPerKey& heldPerKey, const std::string& key, std::size_t bytes)
{
    if (const auto found = heldPerKey.find (key); found != heldPerKey.end())
    {
        // Clamped at zero, and an entry that reaches zero is erased, so the maps keep only keys
        // with bytes still counted.
        found->second -= std::min (found->second, bytes);

        if (found->second == 0)
            heldPerKey.erase (found);
    }
}

bool MemoryBudget::hold (const std::string& addressKey, std::size_t bytes)
{
    // The network key is parsed before the lock is taken, keeping the parse out of the critical
    // section.
    const auto networkKey = networkKeyOf (addressKey);
    const std::lock_guard<std::mutex> guard (lock);

    // The check and the count happen under one lock, so two threads cannot both pass the check and
    // together overshoot a share.
    if (! fits (addressKey, networkKey, bytes))
        return false;

    held += bytes;
    heldPerAddress[addressKey] += bytes;

    if (bytesPerNetwork > 0)
        heldPerNetwork[networkKey] += bytes;

    return true;
}

void MemoryBudget::release (const std::string& addressKey, std::size_t bytes)
{
    // Nothing to release, so the parse and the lock are skipped.
    if (bytes == 0)
        return;

    const auto networkKey = networkKeyOf (addressKey);
    const std::lock_guard<std::mutex> guard (lock);
    held -= std::min (held, bytes);
    subtract (heldPerAddress, addressKey, bytes);

    if (bytesPerNetwork > 0)
        subtract (heldPerNetwork, networkKey, bytes);
}

bool MemoryBudget::hasRoom (const std::string& addressKey, std::size_t bytes)
{
    const auto networkKey = networkKeyOf (addressKey);
    const std::lock_guard<std::mutex> guard (lock);
    // The answer holds only while the lock is held; a later hold() may still be refused.
    return fits (addressKey, networkKey, bytes);
}

std::size_t MemoryBudget::heldInTotal()
{
    const std::lock_guard<std::mutex> guard (lock);
    return held;
}
