#include "AllocationCounter.h"
#include "engine/SoundEngine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <xmmintrin.h>

// The whole engine, every sample through the full chain, the way the
// processor drives it: all 147 parameters sent, then key events, then one
// processSample per engine sample ("SoundEngine_<workload>") or one
// processBlock per 512 samples, which gives the same samples
// ("SoundEngine_Block_<workload>").

namespace
{
    // The processor renders with denormals flushed to zero; so do these runs.
    struct FlushDenormals
    {
        FlushDenormals() { _mm_setcsr (saved | flushToZero | denormalsAreZero); }
        ~FlushDenormals() { _mm_setcsr (saved); }

        static constexpr unsigned flushToZero = 0x8000;
        static constexpr unsigned denormalsAreZero = 0x0040;
        const unsigned saved = _mm_getcsr();
    };

    constexpr std::size_t blockSize = 512;
    constexpr int warmUpSamples = 16384; // past the queued switches' fade (~0.15 s) and the key travel

    enum class Workload
    {
        idle,            // defaults, no key
        chord,           // 10-note upper chord + 2 pedals, rotary fast, other effects off
        chordAllEffects, // the same with percussion, vibrato/chorus, overdrive, delay and both reverbs on
        everyKey,        // every key of both manuals and every pedal, all drawbars out
        organV1Amp       // the version-1 organ with its rotating-horn amp model, the chord
    };

    int row (const char* id)
    {
        const int r = findParameterRow (id);
        if (r < 0)
            std::abort();
        return r;
    }

    void set (SoundEngine& engine, const char* id, float x) { engine.setParameter (row (id), x); }

    // Every row at its default, as the processor sends them after building an engine.
    void sendDefaults (SoundEngine& engine)
    {
        for (int r = 0; r < parameterRowCount; ++r)
        {
            const auto& definition = parameterRows[r];
            engine.setParameter (r, (definition.defaultValue - definition.minValue) / (definition.maxValue - definition.minValue));
        }
        engine.setTuning (440.0f);
        engine.setSwellCurve (1);
    }

    void playChord (SoundEngine& engine)
    {
        for (int note : { 48, 52, 55, 59, 62, 64, 67, 71, 74, 77 })
            engine.noteOn (SoundEngine::upperManual, note);
        engine.noteOn (SoundEngine::pedalManual, 36);
        engine.noteOn (SoundEngine::pedalManual, 43);
    }

    void setUp (SoundEngine& engine, Workload workload)
    {
        sendDefaults (engine);

        // 888000000 upper, 808000000 pedal 16' and 8' out.
        const float upper[9] { 1, 1, 1, 0, 0, 0, 0, 0, 0 };
        for (int d = 0; d < 9; ++d)
            engine.setParameter (row ("sld_db_up_b1") + d, upper[d]);

        if (workload == Workload::idle)
            return;

        set (engine, "sld_RotarySwitch", 1.0f); // fast

        const bool allEffects = workload == Workload::chordAllEffects || workload == Workload::everyKey;
        set (engine, "btn_TabPercussion", allEffects ? 1.0f : 0.0f);
        set (engine, "btn_TabVibratoUpper", allEffects ? 1.0f : 0.0f);
        set (engine, "btn_TabVibratoLower", allEffects ? 1.0f : 0.0f);
        set (engine, "sld_Drive", allEffects ? 0.5f : 0.0f);
        set (engine, "sld_DelayLevel", allEffects ? 0.5f : 0.0f);
        set (engine, "sld_SpringReverbLevel", allEffects ? 0.5f : 0.0f);
        set (engine, "sld_Reverb", allEffects ? 0.4f : 0.0f);

        if (workload == Workload::organV1Amp)
        {
            set (engine, "btn_OrganVersion1", 1.0f);
            set (engine, "sld_AmpSelection", 1.0f / 3.0f); // model 1: the rotating horn
        }

        // Queued switches (and the organ change, which releases every key)
        // run before the keys go down.
        for (int n = 0; n < warmUpSamples; ++n)
        {
            float left = 0.0f;
            float right = 0.0f;
            engine.processSample (left, right);
        }

        if (workload == Workload::everyKey)
        {
            for (int d = 0; d < 9; ++d)
            {
                engine.setParameter (row ("sld_db_up_b1") + d, 1.0f);
                engine.setParameter (row ("sld_db_lo_b1") + d, 1.0f);
            }
            set (engine, "sld_db_pd_1", 1.0f);
            set (engine, "sld_db_pd_2", 1.0f);
            for (int key = 36; key <= 96; ++key)
            {
                engine.noteOn (SoundEngine::upperManual, key);
                engine.noteOn (SoundEngine::lowerManual, key);
            }
            for (int pedal = 36; pedal <= 60; ++pedal)
                engine.noteOn (SoundEngine::pedalManual, pedal);
        }
        else
        {
            playChord (engine);
        }
    }

    void render (SoundEngine& engine, std::array<float, blockSize>& left, std::array<float, blockSize>& right)
    {
        for (std::size_t n = 0; n < blockSize; ++n)
        {
            float l = 0.0f;
            float r = 0.0f;
            engine.processSample (l, r);
            left[n] = l;
            right[n] = r;
        }
    }

    // Only the timed blocks come here, so that callgrind can count them alone.
    // perSample: processSample for every sample (the reference path, one sample at a time);
    // otherwise one processBlock call, which gives the same samples.
    [[gnu::noinline]] void renderMeasuredBlock (SoundEngine& engine, std::array<float, blockSize>& left,
                                                std::array<float, blockSize>& right, bool perSample)
    {
        if (perSample)
        {
            render (engine, left, right);
            return;
        }
        left.fill (0.0f);
        right.fill (0.0f);
        engine.processBlock (left.data(), right.data(), nullptr, static_cast<int> (blockSize));
    }

    void renderWorkload (benchmark::State& state, Workload workload, bool perSample = true)
    {
        const FlushDenormals flushDenormals;
        const auto sampleRate = static_cast<float> (state.range (0));
        auto engine = std::make_unique<SoundEngine> (sampleRate);
        setUp (*engine, workload);

        std::array<float, blockSize> left {};
        std::array<float, blockSize> right {};
        for (int n = 0; n < warmUpSamples; n += static_cast<int> (blockSize))
            render (*engine, left, right);

        std::int64_t allocationsWhileRendering = 0;
        for (auto _ : state)
        {
            const std::int64_t before = allocationCount();
            renderMeasuredBlock (*engine, left, right, perSample);
            allocationsWhileRendering += allocationCount() - before;

            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
            benchmark::ClobberMemory();
        }

        const auto samples = static_cast<double> (blockSize);
        state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (blockSize));
        state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["x_realtime"] = benchmark::Counter (samples / static_cast<double> (sampleRate), benchmark::Counter::kIsIterationInvariantRate);
        state.counters["allocations"] = static_cast<double> (allocationsWhileRendering);
    }

    long residentBytes()
    {
        long pages = 0;
        long resident = 0;
        if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose (statm);
        }
        return resident * sysconf (_SC_PAGESIZE);
    }
}

static void SoundEngine_Idle (benchmark::State& state) { renderWorkload (state, Workload::idle); }
static void SoundEngine_Chord (benchmark::State& state) { renderWorkload (state, Workload::chord); }
static void SoundEngine_ChordAllEffects (benchmark::State& state) { renderWorkload (state, Workload::chordAllEffects); }
static void SoundEngine_EveryKey (benchmark::State& state) { renderWorkload (state, Workload::everyKey); }
static void SoundEngine_OrganV1Amp (benchmark::State& state) { renderWorkload (state, Workload::organV1Amp); }

static void SoundEngine_Block_Idle (benchmark::State& state) { renderWorkload (state, Workload::idle, false); }
static void SoundEngine_Block_Chord (benchmark::State& state) { renderWorkload (state, Workload::chord, false); }
static void SoundEngine_Block_ChordAllEffects (benchmark::State& state) { renderWorkload (state, Workload::chordAllEffects, false); }
static void SoundEngine_Block_EveryKey (benchmark::State& state) { renderWorkload (state, Workload::everyKey, false); }
static void SoundEngine_Block_OrganV1Amp (benchmark::State& state) { renderWorkload (state, Workload::organV1Amp, false); }

BENCHMARK (SoundEngine_Idle)->Arg (44100)->Arg (48000);
BENCHMARK (SoundEngine_Chord)->Arg (44100)->Arg (48000);
BENCHMARK (SoundEngine_ChordAllEffects)->Arg (44100)->Arg (48000);
BENCHMARK (SoundEngine_EveryKey)->Arg (44100)->Arg (48000);
BENCHMARK (SoundEngine_OrganV1Amp)->Arg (44100)->Arg (48000);
BENCHMARK (SoundEngine_Block_Idle)->Arg (44100)->Arg (48000);
BENCHMARK (SoundEngine_Block_Chord)->Arg (44100)->Arg (48000);
BENCHMARK (SoundEngine_Block_ChordAllEffects)->Arg (44100)->Arg (48000);
BENCHMARK (SoundEngine_Block_EveryKey)->Arg (44100)->Arg (48000);
BENCHMARK (SoundEngine_Block_OrganV1Amp)->Arg (44100)->Arg (48000);

// Fixed-length runs for instruction counts (bench/count-instructions.sh runs
// them): each renders exactly 200 x 512 =
// 102,400 timed samples, so the total that
//   valgrind --tool=callgrind --toggle-collect='*renderMeasuredBlock*'
//     build/bench/mrv_bench --benchmark_filter='SoundEngine_ChordAllEffects/48000/iterations:200'
// collects, divided by 102,400, is the instruction count per sample.
BENCHMARK (SoundEngine_Idle)->Arg (44100)->Arg (48000)->Iterations (200);
BENCHMARK (SoundEngine_Chord)->Arg (44100)->Arg (48000)->Iterations (200);
BENCHMARK (SoundEngine_ChordAllEffects)->Arg (44100)->Arg (48000)->Iterations (200);
BENCHMARK (SoundEngine_EveryKey)->Arg (44100)->Arg (48000)->Iterations (200);
BENCHMARK (SoundEngine_OrganV1Amp)->Arg (44100)->Arg (48000)->Iterations (200);
BENCHMARK (SoundEngine_Block_Idle)->Arg (44100)->Arg (48000)->Iterations (200);
BENCHMARK (SoundEngine_Block_Chord)->Arg (44100)->Arg (48000)->Iterations (200);
BENCHMARK (SoundEngine_Block_ChordAllEffects)->Arg (44100)->Arg (48000)->Iterations (200);
BENCHMARK (SoundEngine_Block_EveryKey)->Arg (44100)->Arg (48000)->Iterations (200);

// Building an engine off the audio thread. "Alone": no other engine alive,
// so the version-1 wheel tables are built too (a processor's first engine).
// "BesideOld": the previous engine of the same rate still lives, as when the
// processor replaces it, and the tables are shared.
static void SoundEngine_ConstructAlone (benchmark::State& state)
{
    const auto sampleRate = static_cast<float> (state.range (0));
    for (auto _ : state)
    {
        auto engine = std::make_unique<SoundEngine> (sampleRate);
        benchmark::DoNotOptimize (engine.get());
    }
}

static void SoundEngine_ConstructBesideOld (benchmark::State& state)
{
    const auto sampleRate = static_cast<float> (state.range (0));
    auto old = std::make_unique<SoundEngine> (sampleRate);
    for (auto _ : state)
    {
        auto engine = std::make_unique<SoundEngine> (sampleRate);
        benchmark::DoNotOptimize (engine.get());
    }
}

BENCHMARK (SoundEngine_ConstructAlone)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (SoundEngine_ConstructBesideOld)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond)->Iterations (5);

// Resident memory that one engine adds: built, every parameter sent, then
// one second of every key (so every wave loop in use has been touched).
static void SoundEngine_ResidentMemory (benchmark::State& state)
{
    const auto sampleRate = static_cast<float> (state.range (0));
    double megabytes = 0.0;
    for (auto _ : state)
    {
        const long before = residentBytes();
        auto engine = std::make_unique<SoundEngine> (sampleRate);
        setUp (*engine, Workload::everyKey);
        std::array<float, blockSize> left {};
        std::array<float, blockSize> right {};
        for (int n = 0; n < static_cast<int> (sampleRate); n += static_cast<int> (blockSize))
            render (*engine, left, right);
        megabytes = static_cast<double> (residentBytes() - before) / (1024.0 * 1024.0);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["resident_MB"] = megabytes;
}

BENCHMARK (SoundEngine_ResidentMemory)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond)->Iterations (1);
