/*
 * Chooses a file list's entries by fair turns among sender networks. offer() turns each device,
 * address and network key into a dense index and appends the file to its network's chain, which
 * stays newest first because files arrive newest first. choose() then takes each network's next
 * fitting file in turn, re-queues the network by the part of the list it now fills, and moves the
 * chain heads as it goes, so one set of offers is chosen once.
 */
#include "ListSelection.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <tuple>

ListSelection::ListSelection (Share listToFill, Share device, Share address, Share network)
    : list (listToFill), perDevice (device), perAddress (address), perNetwork (network)
{
}

std::uint32_t ListSelection::indexOf (std::unordered_map<std::size_t, std::uint32_t>& indices, std::string_view key, std::size_t nextIndex)
{
    // Only the key's hash is stored; try_emplace keeps the index a hash already has, so nextIndex
    // is taken only by a new key, which keeps indices dense from 0.
    return indices.try_emplace (std::hash<std::string_view>() (key), (std::uint32_t) nextIndex).first->second;
}

bool ListSelection::hasRoom (const Filled& filled, const Share& share, std::size_t entryBytes)
{
    return filled.files + 1 <= share.files && filled.bytes + entryBytes <= share.bytes;
}

// For example, with a list of 100 files and 1000 bytes, a network holding 10 files and 50 bytes
// gives max(10 × 1000, 50 × 100) = 10000: its tenth of the entries outweighs its twentieth of the
// bytes.
std::uint64_t ListSelection::partFilled (const Network& network) const
{
    // files / list.files against bytes / list.bytes, both scaled by list.files * list.bytes.
    return std::max ((std::uint64_t) network.filled.files * (std::uint64_t) list.bytes,
                     (std::uint64_t) network.filled.bytes * (std::uint64_t) list.files);
}

void ListSelection::offer (std::int64_t fileId, std::size_t entryBytes, std::string_view deviceKey, std::string_view addressKey,
                           std::string_view networkKey)
{
    // An empty key never enters the index, so each such file gets a new network at
    // networks.size().
    const auto network = networkKey.empty() ? (std::uint32_t) networks.size() : indexOf (networkIndices, networkKey, networks.size());

    if (network == networks.size())
        networks.emplace_back();

    const auto index = (std::uint32_t) candidates.size();
    // Entry sizes are clamped to the 32-bit field; a device or address without a key is none and
    // is charged to no share.
    candidates.push_back ({ fileId, (std::uint32_t) std::min<std::size_t> (entryBytes, UINT32_MAX),
                            deviceKey.empty() ? none : indexOf (deviceIndices, deviceKey, deviceIndices.size()),
                            addressKey.empty() ? none : indexOf (addressIndices, addressKey, addressIndices.size()), none });

    auto& files = networks[network];
    (files.last == none ? files.first : candidates[files.last].nextOfNetwork) = index;
    files.last = index;
}

ListSelection::Choice ListSelection::choose()
{
    std::deque<Filled> devices (deviceIndices.size()), addresses (addressIndices.size());
    Filled listed;
    Choice chosen;

    // The network whose turn it is on top: the smallest part filled, then the newest next file.
    using Turn = std::tuple<std::uint64_t, std::int64_t, std::uint32_t>; // part filled, its next file's id, network
    const auto later = [] (const Turn& a, const Turn& b)
    {
        // True when a comes after b: a larger part filled, or at equal parts a smaller next id. So
        // for two networks at equal parts whose next ids are 50 and 70, the one at 70 goes first.
        return std::get<0> (a) != std::get<0> (b) ? std::get<0> (a) > std::get<0> (b) : std::get<1> (a) < std::get<1> (b);
    };
    std::priority_queue<Turn, std::deque<Turn>, decltype (later)> turns (later);

    for (std::uint32_t n = 0; n < networks.size(); ++n)
        turns.emplace (0, candidates[networks[n].first].fileId, n);

    while (! turns.empty() && listed.files < list.files)
    {
        const auto networkIndex = std::get<2> (turns.top());
        auto& network = networks[networkIndex];
        turns.pop();

        // Its newest file that fits every share and the list: chosen; the
        // newer ones that do not are left out for good (shares only fill).
        while (network.first != none)
        {
            const auto& file = candidates[network.first];
            // The head moves past the file whether it is taken or skipped, so a skipped file is
            // never offered again.
            network.first = file.nextOfNetwork;

            auto* device = file.device != none ? &devices[file.device] : nullptr;
            auto* address = file.address != none ? &addresses[file.address] : nullptr;

            if ((device != nullptr && ! hasRoom (*device, perDevice, file.entryBytes))
                || (address != nullptr && ! hasRoom (*address, perAddress, file.entryBytes))
                || ! hasRoom (network.filled, perNetwork, file.entryBytes)
                || ! hasRoom (listed, list, file.entryBytes))
                continue;

            for (auto* filled : { device, address, &network.filled, &listed })
                if (filled != nullptr)
                {
                    filled->files += 1;
                    filled->bytes += file.entryBytes;
                }

            chosen.fileIds.push_back (file.fileId);
            break;
        }

        // A network whose files ran out leaves the queue; otherwise it waits behind networks that
        // have filled less.
        if (network.first != none)
            turns.emplace (partFilled (network), candidates[network.first].fileId, networkIndex);
    }

    // Picks follow turns rather than ids, so the ids are sorted largest first here.
    std::sort (chosen.fileIds.begin(), chosen.fileIds.end(), std::greater<>());
    chosen.entryBytes = listed.bytes;
    return chosen;
}
