// The built VST3 side by side with the free organ we measure against
// (setBfree's LV2 plug-in, Debian package `setbfree`), both loaded through
// JUCE's own hosting the way a host program loads them.
//
// - Host_Render/<workload>/<block>: 48 kHz, both buses of each plug-in, one
//   block of MRV-II, then one block of the peer, in turn, each timed on the
//   thread's CPU clock. Counters: ns per sample of each and their ratio
//   (MRV-II / peer). Without the peer installed the ratio is left out.
//   MRV_HOST_BENCH_BASELINE=<folder>/MRV-II.vst3 (an older build, say; the
//   bundle keeps its name, which names the library inside) adds it to the
//   rotation, with its ratio to MRV-II.
// - Host_Instantiate/<plug-in>: a fresh process loads the plug-in from its
//   description and prepares it at 48 kHz, then a second and a third
//   instance; wall time, processor time (all threads) and resident memory
//   that each adds (all of it, and the anonymous part: heap and private
//   memory, without the libraries' mapped code).
//
// Instruction counts: valgrind --tool=callgrind --toggle-collect='*renderMrvBlock*'
// (or '*renderPeerBlock*') over the fixed-length runs, divided by 102,400.

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int countedSamples = 102400;
    constexpr const char* peerUri = "http://gareus.org/oss/lv2/b_synth";
    const char* const instantiateFlag = "--instantiate-in-this-process=";

    enum class Plugin { mrv, peer, baseline };

    enum class Workload { idle, oneNote, chord, allUpperKeys };

    // A host's own settings folder, so the instances never read or write the
    // user's settings.
    struct ScratchHome
    {
        ScratchHome()
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("mrv-host-bench-" + juce::Uuid().toString());
            folder.createDirectory();
            ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~ScratchHome() { folder.deleteRecursively(); }

        juce::File folder;
    };

    juce::AudioPluginFormatManager& formats();

    juce::AudioPluginFormat& formatFor (Plugin plugin)
    {
        const juce::String name = plugin == Plugin::peer ? "LV2" : "VST3";
        for (int i = 0; i < formats().getNumFormats(); ++i)
            if (formats().getFormat (i)->getName() == name)
                return *formats().getFormat (i);
        return *formats().getFormat (0);
    }

    juce::String identifierFor (Plugin plugin)
    {
        switch (plugin)
        {
            case Plugin::mrv: return MRV_VST3_BUNDLE;
            case Plugin::peer: return peerUri;
            case Plugin::baseline: return juce::SystemStats::getEnvironmentVariable ("MRV_HOST_BENCH_BASELINE", {});
        }
        return {};
    }

    std::unique_ptr<juce::PluginDescription> describe (Plugin plugin)
    {
        const auto identifier = identifierFor (plugin);
        if (identifier.isEmpty())
            return nullptr;

        juce::OwnedArray<juce::PluginDescription> types;
        formatFor (plugin).findAllTypesForFile (types, identifier);
        if (types.isEmpty())
            return nullptr;
        return std::make_unique<juce::PluginDescription> (*types[0]);
    }

    // Made once, as a host does at start-up (the LV2 format reads every
    // installed bundle when it is made); never part of a measurement.
    juce::AudioPluginFormatManager* formatManager = nullptr; // owned by main

    juce::AudioPluginFormatManager& formats()
    {
        return *formatManager;
    }

    struct HostFormats
    {
        HostFormats()
        {
            manager.addFormat (new juce::VST3PluginFormat());
            manager.addFormat (new juce::LV2PluginFormat());
            formatManager = &manager;
        }

        ~HostFormats() { formatManager = nullptr; }

        juce::AudioPluginFormatManager manager;
    };

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::PluginDescription& description, int blockSize)
    {
        juce::String error;
        auto instance = formats().createPluginInstance (description, hostRate, blockSize, error);
        if (instance != nullptr)
        {
            instance->enableAllBuses();
            instance->setRateAndBufferSizeDetails (hostRate, blockSize);
            instance->prepareToPlay (hostRate, blockSize);
        }
        return instance;
    }

    double threadCpuNanoseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
    }

    // One loaded plug-in with its buffers; plays the workload's keys at once.
    struct HostedPlugin
    {
        HostedPlugin (const juce::PluginDescription& description, int blockSizeToUse)
            : blockSize (blockSizeToUse), instance (load (description, blockSize))
        {
            if (instance != nullptr)
                buffer.setSize (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
            midi.ensureSize (4096);
        }

        void press (Workload workload)
        {
            auto noteOn = [this] (int note) { midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0); };
            switch (workload)
            {
                case Workload::idle: break;
                case Workload::oneNote: noteOn (60); break;
                case Workload::chord:
                    for (int note : { 48, 52, 55, 59, 62, 64, 67, 71, 74, 77 })
                        noteOn (note);
                    break;
                case Workload::allUpperKeys:
                    for (int note = 36; note <= 96; ++note)
                        noteOn (note);
                    break;
            }
        }

        void renderBlock()
        {
            instance->processBlock (buffer, midi);
            midi.clear();
        }

        void render (double seconds)
        {
            for (int i = 0; i < (int) (seconds * hostRate / blockSize); ++i)
                renderBlock();
        }

        int blockSize;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        double cpuNanoseconds = 0.0;
    };

    // Separate functions, so that callgrind can count each plug-in alone.
    [[gnu::noinline]] void renderMrvBlock (HostedPlugin& plugin) { plugin.renderBlock(); }
    [[gnu::noinline]] void renderPeerBlock (HostedPlugin& plugin) { plugin.renderBlock(); }
    [[gnu::noinline]] void renderBaselineBlock (HostedPlugin& plugin) { plugin.renderBlock(); }

    void timeBlock (HostedPlugin* plugin, void (*render) (HostedPlugin&))
    {
        if (plugin == nullptr)
            return;
        const double start = threadCpuNanoseconds();
        render (*plugin);
        plugin->cpuNanoseconds += threadCpuNanoseconds() - start;
        benchmark::DoNotOptimize (plugin->buffer.getReadPointer (0)[plugin->blockSize - 1]);
    }

    std::unique_ptr<HostedPlugin> loadForWorkload (Plugin plugin, Workload workload, int blockSize)
    {
        const auto description = describe (plugin);
        if (description == nullptr)
            return nullptr;

        auto hosted = std::make_unique<HostedPlugin> (*description, blockSize);
        if (hosted->instance == nullptr)
            return nullptr;

        hosted->render (0.3);
        hosted->press (workload);
        hosted->render (0.5);
        return hosted;
    }

    void renderWorkload (benchmark::State& state, Workload workload)
    {
        const ScratchHome home;
        const int blockSize = (int) state.range (0);

        auto mrv = loadForWorkload (Plugin::mrv, workload, blockSize);
        if (mrv == nullptr)
        {
            state.SkipWithError ("the built VST3 did not load");
            return;
        }
        auto peer = loadForWorkload (Plugin::peer, workload, blockSize);
        auto baseline = loadForWorkload (Plugin::baseline, workload, blockSize);

        for (auto _ : state)
        {
            timeBlock (mrv.get(), renderMrvBlock);
            timeBlock (peer.get(), renderPeerBlock);
            timeBlock (baseline.get(), renderBaselineBlock);
        }

        const double samples = (double) state.iterations() * blockSize;
        state.counters["mrv_ns_per_sample"] = mrv->cpuNanoseconds / samples;
        if (peer != nullptr)
        {
            state.counters["peer_ns_per_sample"] = peer->cpuNanoseconds / samples;
            state.counters["ratio_to_peer"] = mrv->cpuNanoseconds / peer->cpuNanoseconds;
        }
        else
        {
            state.SetLabel ("peer not installed (Debian package setbfree)");
        }
        if (baseline != nullptr)
        {
            state.counters["baseline_ns_per_sample"] = baseline->cpuNanoseconds / samples;
            state.counters["ratio_to_baseline"] = mrv->cpuNanoseconds / baseline->cpuNanoseconds;
        }
    }

    void Host_Render_Idle (benchmark::State& state) { renderWorkload (state, Workload::idle); }
    void Host_Render_OneNote (benchmark::State& state) { renderWorkload (state, Workload::oneNote); }
    void Host_Render_Chord (benchmark::State& state) { renderWorkload (state, Workload::chord); }
    void Host_Render_AllUpperKeys (benchmark::State& state) { renderWorkload (state, Workload::allUpperKeys); }

    //==========================================================================
    long residentBytes()
    {
        long pages = 0, resident = 0;
        if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose (statm);
        }
        return resident * sysconf (_SC_PAGESIZE);
    }

    // The part of it that is no file's pages: the heap and other private
    // memory, without the libraries' code and read-only data.
    long anonymousResidentBytes()
    {
        long kilobytes = 0;
        if (FILE* status = std::fopen ("/proc/self/status", "r"))
        {
            char line[256];
            while (std::fgets (line, sizeof (line), status) != nullptr)
                if (std::sscanf (line, "RssAnon: %ld kB", &kilobytes) == 1)
                    break;
            std::fclose (status);
        }
        return kilobytes * 1024;
    }

    // In the fresh process: three instances from the description in the
    // given file, one after the other; prints "ms cpu-ms MiB anonymous-MiB" for each.
    int instantiateInThisProcess (const juce::String& descriptionFile)
    {
        const ScratchHome home;
        juce::PluginDescription description;
        const auto xml = juce::parseXML (juce::File (descriptionFile));
        if (xml == nullptr || ! description.loadFromXml (*xml))
            return 1;

        // Wall time, and processor time of every thread of the process (the
        // figure to trust on a busy machine).
        auto processorMilliseconds = []
        {
            timespec now {};
            clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
            return (double) now.tv_sec * 1.0e3 + (double) now.tv_nsec * 1.0e-6;
        };

        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        for (int n = 0; n < 3; ++n)
        {
            const long before = residentBytes();
            const long anonymousBefore = anonymousResidentBytes();
            const double cpuBefore = processorMilliseconds();
            const auto start = std::chrono::steady_clock::now();
            instances.push_back (load (description, 256));
            const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            if (instances.back() == nullptr)
                return 1;
            std::printf ("%.3f %.3f %.3f %.3f\n", elapsed, processorMilliseconds() - cpuBefore, (double) (residentBytes() - before) / (1024.0 * 1024.0),
                         (double) (anonymousResidentBytes() - anonymousBefore) / (1024.0 * 1024.0));
        }
        return 0;
    }

    void instantiate (benchmark::State& state, Plugin plugin)
    {
        const auto description = describe (plugin);
        if (description == nullptr)
        {
            state.SkipWithError (plugin == Plugin::peer       ? "peer not installed (Debian package setbfree)"
                                 : plugin == Plugin::baseline ? "no MRV_HOST_BENCH_BASELINE"
                                                              : "plug-in not found");
            return;
        }

        const juce::TemporaryFile descriptionFile (".xml");
        description->createXml()->writeTo (descriptionFile.getFile());

        double figures[3][4] {}; // wall ms, processor ms, MiB, anonymous MiB; for each instance
        for (auto _ : state)
        {
            // A new process each time: the first instance pays for loading
            // the library and for everything done once per process.
            juce::ChildProcess child;
            const juce::StringArray arguments { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                instantiateFlag + descriptionFile.getFile().getFullPathName() };
            if (! child.start (arguments, juce::ChildProcess::wantStdOut))
            {
                state.SkipWithError ("could not start the measuring process");
                return;
            }
            const auto output = child.readAllProcessOutput();
            if (std::sscanf (output.toRawUTF8(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf",
                             &figures[0][0], &figures[0][1], &figures[0][2], &figures[0][3],
                             &figures[1][0], &figures[1][1], &figures[1][2], &figures[1][3],
                             &figures[2][0], &figures[2][1], &figures[2][2], &figures[2][3]) != 12)
            {
                state.SkipWithError ("the measuring process failed");
                return;
            }
        }

        const char* const names[3] = { "first", "second", "third" };
        for (int n = 0; n < 3; ++n)
        {
            state.counters[std::string (names[n]) + "_ms"] = figures[n][0];
            state.counters[std::string (names[n]) + "_cpu_ms"] = figures[n][1];
            state.counters[std::string (names[n]) + "_MiB"] = figures[n][2];
            state.counters[std::string (names[n]) + "_anon_MiB"] = figures[n][3];
        }
    }

    void Host_Instantiate_MRVII (benchmark::State& state) { instantiate (state, Plugin::mrv); }
    void Host_Instantiate_Peer (benchmark::State& state) { instantiate (state, Plugin::peer); }
    void Host_Instantiate_Baseline (benchmark::State& state) { instantiate (state, Plugin::baseline); }
}

BENCHMARK (Host_Render_Idle)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (Host_Render_OneNote)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (Host_Render_Chord)->Arg (256)->Arg (32)->Unit (benchmark::kMicrosecond);
BENCHMARK (Host_Render_AllUpperKeys)->Arg (256)->Unit (benchmark::kMicrosecond);

// Fixed lengths for the instruction counts (102,400 samples each).
BENCHMARK (Host_Render_Idle)->Arg (256)->Iterations (countedSamples / 256);
BENCHMARK (Host_Render_Chord)->Arg (256)->Iterations (countedSamples / 256);
BENCHMARK (Host_Render_AllUpperKeys)->Arg (256)->Iterations (countedSamples / 256);
BENCHMARK (Host_Render_Chord)->Arg (32)->Iterations (countedSamples / 32);

BENCHMARK (Host_Instantiate_MRVII)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (Host_Instantiate_Peer)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (Host_Instantiate_Baseline)->Iterations (3)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]).startsWith (instantiateFlag))
        {
            const juce::ScopedJuceInitialiser_GUI juce;
            const HostFormats hostFormats;
            return instantiateInThisProcess (juce::String (argv[i]).fromFirstOccurrenceOf (instantiateFlag, false, false));
        }

    const juce::ScopedJuceInitialiser_GUI juce;
    const HostFormats hostFormats;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
