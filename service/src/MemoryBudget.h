#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

// The request bodies and replies the service holds in memory at once, in
// total and per client address: a client that sends a body and stalls, or
// asks for a reply and never reads it, holds that memory until its deadline.
// The total keeps any number of such clients from exhausting memory; the
// share per address keeps one address (within its connection cap) from
// taking the whole total and refusing everyone else. (The writer counts the
// jobs waiting for it the same way, one unit a job.) Any thread.
class MemoryBudget
{
public:
    MemoryBudget (std::size_t totalBytes, std::size_t bytesPerAddress);

    // Counts the bytes as held when both the total and the address's share
    // have room; otherwise counts nothing and returns false.
    bool hold (const std::string& addressKey, std::size_t bytes);
    void release (const std::string& addressKey, std::size_t bytes);

    // Whether that many more bytes would fit now (nothing is counted).
    bool hasRoom (const std::string& addressKey, std::size_t bytes);

    std::size_t heldInTotal();

private:
    bool fits (const std::string& addressKey, std::size_t bytes) const;

    const std::size_t totalBytes, bytesPerAddress;
    std::mutex lock;
    std::size_t held = 0;
    std::unordered_map<std::string, std::size_t> heldPerAddress;
};
