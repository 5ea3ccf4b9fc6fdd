#include "MemoryBudget.h"

#include <algorithm>

MemoryBudget::MemoryBudget (std::size_t total, std::size_t perAddress) : totalBytes (total), bytesPerAddress (perAddress)
{
}

bool MemoryBudget::fits (const std::string& addressKey, std::size_t bytes) const
{
    const auto found = heldPerAddress.find (addressKey);
    const auto heldByAddress = found != heldPerAddress.end() ? found->second : 0;
    return held + bytes <= totalBytes && heldByAddress + bytes <= bytesPerAddress;
}

bool MemoryBudget::hold (const std::string& addressKey, std::size_t bytes)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (! fits (addressKey, bytes))
        return false;

    held += bytes;
    heldPerAddress[addressKey] += bytes;
    return true;
}

void MemoryBudget::release (const std::string& addressKey, std::size_t bytes)
{
    if (bytes == 0)
        return;

    const std::lock_guard<std::mutex> guard (lock);
    held -= std::min (held, bytes);

    if (const auto found = heldPerAddress.find (addressKey); found != heldPerAddress.end())
    {
        found->second -= std::min (found->second, bytes);

        if (found->second == 0)
            heldPerAddress.erase (found);
    }
}

bool MemoryBudget::hasRoom (const std::string& addressKey, std::size_t bytes)
{
    const std::lock_guard<std::mutex> guard (lock);
    return fits (addressKey, bytes);
}

std::size_t MemoryBudget::heldInTotal()
{
    const std::lock_guard<std::mutex> guard (lock);
    return held;
}
