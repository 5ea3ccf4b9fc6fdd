#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

// The request bodies and replies the service holds in memory at once, in
// total, per client address and, when given a share for it, per network
// (an IPv4 /24, an IPv6 /48: networkAddress::networkKeyOf): a client that
// sends a body and stalls, or asks for a reply and never reads it, holds
// that memory until its deadline. The total keeps any number of such
// clients from exhausting memory; the shares keep one address (within its
// connection cap), or the many addresses of one network, from taking the
// whole total and refusing everyone else. (The writer counts the jobs
// waiting for it the same way, one unit a job.) Any thread.
class MemoryBudget
{
public:
    // bytesPerNetwork 0: no share per network, only per address.
    MemoryBudget (std::size_t totalBytes, std::size_t bytesPerAddress, std::size_t bytesPerNetwork = 0);

    // Counts the bytes as held when the total and the address's (and its
    // network's) share all have room; otherwise counts nothing and returns
    // false. addressKey: the client's limit key (networkAddress::limitKeyOf).
    bool hold (const std::string& addressKey, std::size_t bytes);
    void release (const std::string& addressKey, std::size_t bytes);

    // Whether that many more bytes would fit now (nothing is counted).
    bool hasRoom (const std::string& addressKey, std::size_t bytes);

    std::size_t heldInTotal();

private:
    using HeldPerKey = std::unordered_map<std::string, std::size_t>;

    std::string networkKeyOf (const std::string& addressKey) const;
    bool fits (const std::string& addressKey, const std::string& networkKey, std::size_t bytes) const;
    static void subtract (HeldPerKey&, const std::string& key, std::size_t bytes);

    const std::size_t totalBytes, bytesPerAddress, bytesPerNetwork;
    std::mutex lock;
    std::size_t held = 0;
    HeldPerKey heldPerAddress, heldPerNetwork;
};
