#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Immutable tables built (or shared) on the owner's thread and handed to the
// engine's thread, which copies what it needs out of them. The owner keeps
// every set it offered alive until the engine's thread has finished with it
// and lets it go on a later offer or at destruction, so the engine's thread
// never allocates or frees and never waits.
//
// Owner's thread: offer. Engine's thread: takeOffered. An offer not yet taken
// when the next one comes is replaced by it.
template <typename Tables>
class TableOffer
{
public:
    TableOffer() = default;

    TableOffer (const TableOffer&) = delete;
    TableOffer& operator= (const TableOffer&) = delete;

    // Owner's thread.
    void offer (std::shared_ptr<const Tables> tables)
    {
        auto item = std::make_unique<Item>();
        item->serial = ++lastSerial;
        item->tables = std::move (tables);
        Item* const offered = item.get();
        kept.push_back (std::move (item));

        // The engine's thread never saw an offer that is still waiting.
        if (Item* const replaced = waiting.exchange (offered, std::memory_order_acq_rel))
            forget ([replaced] (const Item& candidate) { return &candidate == replaced; });

        const auto done = finishedSerial.load (std::memory_order_acquire);
        forget ([done] (const Item& candidate) { return candidate.serial <= done; });
    }

    // Engine's thread: when a set is offered, use (const Tables&) runs with
    // it and true is returned.
    template <typename Use>
    bool takeOffered (Use&& use)
    {
        Item* const item = waiting.exchange (nullptr, std::memory_order_acq_rel);

        if (item == nullptr)
            return false;

        use (*item->tables);
        finishedSerial.store (item->serial, std::memory_order_release);
        return true;
    }

    // Any thread: whether a set waits (a hint for a quick test).
    bool isOffered() const noexcept { return waiting.load (std::memory_order_relaxed) != nullptr; }

private:
    struct Item
    {
        std::uint64_t serial = 0;
        std::shared_ptr<const Tables> tables;
    };

    template <typename Predicate>
    void forget (Predicate&& predicate)
    {
        for (auto it = kept.begin(); it != kept.end();)
        {
            if (it->get() != waiting.load (std::memory_order_relaxed) && predicate (**it))
                it = kept.erase (it);
            else
                ++it;
        }
    }

    // The owner's.
    std::vector<std::unique_ptr<Item>> kept;
    std::uint64_t lastSerial = 0;

    // Shared.
    std::atomic<Item*> waiting { nullptr };
    std::atomic<std::uint64_t> finishedSerial { 0 };
};
