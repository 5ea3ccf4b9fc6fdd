#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class OrganEngineV1Random;

// The version-1 organ's tonewheels, precomputed for one sample rate and one
// reference pitch: a loop of each of the 91 wheels, with its partials,
// crosstalk and shaft coupling baked in, and one loop of background hum and
// leakage. Every loop holds a whole number of cycles, so playback is a
// unit-step read that wraps without a seam.
//
// A set of tables never changes after it is built. Engines of the same rate
// and pitch share one set (acquire), so only the first engine of a process
// pays for it; a new pitch means a new set, handed to the audio thread by
// OrganEngineV1TableHandOver.
class OrganEngineV1WheelTables
{
public:
    static constexpr int wheelCount = 91;  // wheels 1..91
    static constexpr int tableCount = 92;  // table 0 stays silent
    static constexpr int noteCount = 128;

    // The build draws its random values from a generator of its own with this
    // seed: a set depends only on rate and pitch, so engines can share it.
    static constexpr std::uint32_t buildSeed = 0x0b5e55edu;

    // Every sample of a table is written once by the build, so its storage
    // is not zeroed first (3 MB of stores, and as many page faults, saved).
    template <typename T>
    struct UninitialisedAllocator : std::allocator<T>
    {
        template <typename U>
        struct rebind { using other = UninitialisedAllocator<U>; };

        UninitialisedAllocator() = default;
        template <typename U>
        UninitialisedAllocator (const UninitialisedAllocator<U>&) noexcept {}

        template <typename U>
        void construct (U* place) noexcept { ::new (static_cast<void*> (place)) U; }
        template <typename U, typename... Arguments>
        void construct (U* place, Arguments&&... arguments) { ::new (static_cast<void*> (place)) U (std::forward<Arguments> (arguments)...); }
    };
    using TableSamples = std::vector<float, UninitialisedAllocator<float>>;

    // Builds every table (never on the audio thread): a few thousand sin and
    // tanh calls for one period of each loop length, then table reads, about
    // 3 MB of samples in all.
    OrganEngineV1WheelTables (float sampleRate, float tuning);

    // The set for this rate and pitch, built on the calling thread unless one
    // exists. The most recent set of each rate is kept for later engines even
    // when no engine holds it.
    static std::shared_ptr<const OrganEngineV1WheelTables> acquire (float sampleRate, float tuning);

    // Wheel w's loop: wheelLength[w] samples (table 0 is one silent sample).
    const float* wheel (int w) const { return wheelSamples.data() + wheelOffset[static_cast<std::size_t> (w)]; }

    const float sampleRate;
    const float tuning;

    std::array<float, noteCount> noteFrequencyTable {};
    std::array<int, tableCount> wheelLength {};   // loop length in samples; 0 for table 0
    std::array<int, tableCount> wheelOffset {};   // start of each loop in wheelSamples
    TableSamples wheelSamples;                    // all loops, back to back
    int backgroundLength = 0;
    TableSamples backgroundTable;                 // backgroundLength samples

private:
    void fillNoteFrequencies();
    void buildWheels (OrganEngineV1Random& random);
    void coupleShafts (OrganEngineV1Random& random, std::array<int, tableCount>& readIndex);
    void buildBackground (std::array<int, tableCount>& readIndex);

    float* wheelForBuild (int w) { return wheelSamples.data() + wheelOffset[static_cast<std::size_t> (w)]; }
};

// Wheels that share a shaft (0: none) and the gear ratios that set the
// shaft flutter rate; the ratio table ends with 0 at index 12.
extern const std::array<int, OrganEngineV1WheelTables::tableCount> v1PartnerWheelTable;
extern const std::array<float, 13> v1GearRatioTable;

// Hands a new set of tables from the thread that builds it (construction, a
// tuning change on the message thread) to the audio thread, which switches at
// the start of its next sample. The builder thread owns every set and frees
// it only once the audio thread has provably left it, so the audio thread
// never reads a freed table, never reads one set's samples with another's
// lengths, and never frees memory itself. One builder thread at a time (the
// engine's owner serialises construction and tuning changes).
class OrganEngineV1TableHandOver
{
public:
    // Builder thread. A set published before and never taken is dropped.
    void publish (std::shared_ptr<const OrganEngineV1WheelTables> tables);

    // Audio thread: the newly published set, or nullptr when there is none.
    const OrganEngineV1WheelTables* takePublished()
    {
        if (pending.load (std::memory_order_relaxed) == nullptr)
            return nullptr;
        return pending.exchange (nullptr, std::memory_order_acq_rel);
    }

private:
    // Written by publish (builder thread), emptied by takePublished (audio
    // thread). The exchange on either side tells the builder whether its last
    // set was taken: taken means the audio thread has left the set before it.
    std::atomic<const OrganEngineV1WheelTables*> pending { nullptr };

    // Builder thread only.
    std::shared_ptr<const OrganEngineV1WheelTables> publishedSet; // last published, taken or not
    std::shared_ptr<const OrganEngineV1WheelTables> activeSet;    // the one the audio thread may be reading
};
