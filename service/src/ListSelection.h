#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

// Which of the newest files of a type a file list shows, so that no group of
// senders hides everyone else's files: offered the files newest first, each
// with the bytes its entry takes and its sender's keys, it chooses at most
// the list's entries and bytes.
// - Networks (an IPv4 /24, an IPv6 /48) take turns: next is always the
//   network that has filled the smallest part of the list so far (the
//   larger of its part of the entries and its part of the bytes), of equals
//   the one whose next file is newest; within a network, newest first. So a
//   network never holds more than its fair share of the list while other
//   networks have files waiting, however many files or bytes it sent.
// - Each device, address and network fills at most its share of the list;
//   a file past one of them is left out, as is one that no longer fits the
//   list's bytes, and its network's older files go on.
// - A file whose sender is unknown (shared before senders were kept) counts
//   as a network of its own.
// Keys are told apart by their hash: a collision only makes two senders
// share one share.
class ListSelection
{
public:
    struct Share
    {
        std::int64_t files;
        std::size_t bytes;
    };

    ListSelection (Share list, Share perDevice, Share perAddress, Share perNetwork);

    // Newest first. An empty device or address key has no share of its own.
    void offer (std::int64_t fileId, std::size_t entryBytes, std::string_view deviceKey, std::string_view addressKey,
                std::string_view networkKey);

    struct Choice
    {
        std::vector<std::int64_t> fileIds; // newest first
        std::size_t entryBytes = 0;        // of all their entries
    };

    // The files the list shows.
    Choice choose();

private:
    static constexpr std::uint32_t none = UINT32_MAX;

    struct Candidate
    {
        std::int64_t fileId;
        std::uint32_t entryBytes, device, address, nextOfNetwork;
    };

    struct Filled
    {
        std::int64_t files = 0;
        std::size_t bytes = 0;
    };

    struct Network
    {
        std::uint32_t first = none, last = none; // its files not yet chosen or left out, newest first
        Filled filled;
    };

    // The dense index of a key; nextIndex for a key not seen before.
    static std::uint32_t indexOf (std::unordered_map<std::size_t, std::uint32_t>& indices, std::string_view key, std::size_t nextIndex);
    static bool hasRoom (const Filled& filled, const Share& share, std::size_t entryBytes);
    // The part of the list a network has filled, in units that compare.
    std::uint64_t partFilled (const Network&) const;

    const Share list, perDevice, perAddress, perNetwork;

    // In blocks from the heap: a list's thousands of files never grow one
    // large block, mapped afresh for every list and copied as it grows.
    std::deque<Candidate> candidates;
    std::deque<Network> networks;
    std::unordered_map<std::size_t, std::uint32_t> deviceIndices, addressIndices, networkIndices;
};
