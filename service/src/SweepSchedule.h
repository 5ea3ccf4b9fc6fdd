#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

// When to sweep a map of per-client records (limiters, quotas) for those
// that no longer count: once it has grown to twice the size it had after the
// last sweep, and never below `smallest` records. A sweep visits every
// record, so sweeping on each insertion past a fixed size would cost every
// request the whole map while many records stay live; doubling keeps the
// cost per insertion constant on average, and the map within twice the
// records that count. Not thread-safe: kept under its map's lock.
class SweepSchedule
{
public:
    explicit SweepSchedule (std::size_t smallestToSweep) : smallest (smallestToSweep), next (smallestToSweep) {}

    // Sweeps the map when it is due: forgets the records isStale picks.
    template <typename Map, typename IsStale>
    void sweepIfDue (Map& map, IsStale&& isStale)
    {
        if (map.size() < next)
            return;

        for (auto record = map.begin(); record != map.end();)
            record = isStale (record->second) ? map.erase (record) : std::next (record);

        next = std::max (smallest, 2 * map.size());
    }

private:
    const std::size_t smallest;
    std::size_t next;
};
