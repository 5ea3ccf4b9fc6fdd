#pragma once

#include "parameters/ParameterTable.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The programs of the bank as its last load read them, for the audio thread,
// which selects programs on MIDI program changes: one immutable set,
// published whole by the thread that loads the bank and read without a lock.
//
// A reader announces itself in a counter before it takes the set and leaves
// after its last use of it; publish swaps in the new set and, before it frees
// the old one, waits (on the loading thread) until no reader is left. With
// every step sequentially consistent, a reader either took the old set while
// publish sees it counted, or takes the new one. Readers never wait, allocate
// or free.
class PublishedPrograms
{
public:
    // A stored value per parameter row, or notStored.
    using Values = std::array<float, numParameters>;
    static constexpr float notStored = -1.0f;

    struct Program
    {
        int programID = 0;
        int programChange = -1;   // the MIDI program change that selects it, -1 none
        Values values {};         // those of the first program in the list with its ID
    };

    // The programs in list order, and which load of the list they are: the
    // bank tells a program chosen from this set from one of a later list.
    struct Set
    {
        std::vector<Program> programs;
        juce::uint32 generation = 0;

        size_t size() const noexcept { return programs.size(); }
        const Program& operator[] (size_t index) const noexcept { return programs[index]; }
    };

    PublishedPrograms() = default;
    ~PublishedPrograms() { delete current.load(); }

    PublishedPrograms (const PublishedPrograms&) = delete;
    PublishedPrograms& operator= (const PublishedPrograms&) = delete;

    // The loading thread (one at a time).
    void publish (std::unique_ptr<Set> set)
    {
        const Set* old = current.exchange (set.release(), std::memory_order_seq_cst);

        while (readers.load (std::memory_order_seq_cst) != 0)
            std::this_thread::yield();

        delete old;
    }

    // Any thread: use (const Set&) with the current set (empty before the
    // first publish); returns what use returns.
    template <typename Use>
    auto read (Use&& use) const
    {
        readers.fetch_add (1, std::memory_order_seq_cst);
        const Set* set = current.load (std::memory_order_seq_cst);
        const Leave leave { readers };
        return use (set != nullptr ? *set : empty);
    }

private:
    struct Leave
    {
        std::atomic<int>& count;
        ~Leave() { count.fetch_sub (1, std::memory_order_seq_cst); }
    };

    std::atomic<const Set*> current { nullptr };
    mutable std::atomic<int> readers { 0 };
    const Set empty {};
};
