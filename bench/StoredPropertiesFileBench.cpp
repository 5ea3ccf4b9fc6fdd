#include "parameters/StoredPropertiesFile.h"

#include "processor/PluginProcessor.h"
#include "support/ScratchConfigHome.h"
#include "support/ScratchFolder.h"

#include <benchmark/benchmark.h>

// Reading a settings file of N keys: ours against the framework's reader,
// which inserts key by key into a list it searches each time (40,000 keys
// took 42 s there). The complexity fit says which grows how.

namespace
{
    // Keys "key0", "key1", ... in that order (put in front from the last
    // one: adding at the end would walk every earlier key each time).
    void writeSettingsFile (const juce::File& file, int numKeys)
    {
        juce::XmlElement document ("PROPERTIES");

        for (int i = numKeys; --i >= 0;)
        {
            auto* element = new juce::XmlElement ("VALUE");
            element->setAttribute ("name", "key" + juce::String (i));
            element->setAttribute ("val", juce::String (i));
            document.prependChildElement (element);
        }

        file.getParentDirectory().createDirectory();
        document.writeTo (file);
    }

    juce::File writeSettingsFile (const ScratchFolder& scratch, int numKeys)
    {
        const auto file = scratch.getFolder().getChildFile ("MRV-II.globals");
        writeSettingsFile (file, numKeys);
        return file;
    }
}

static void StoredPropertiesFile_Read (benchmark::State& state)
{
    ScratchFolder scratch;
    const auto file = writeSettingsFile (scratch, (int) state.range (0));

    for (auto _ : state)
    {
        StoredPropertiesFile settings (file, -1);
        benchmark::DoNotOptimize (settings.getAllProperties().size());
    }

    state.SetComplexityN (state.range (0));
}
BENCHMARK (StoredPropertiesFile_Read)->RangeMultiplier (4)->Range (1000, 64000)->Complexity()->Unit (benchmark::kMillisecond);

// Kept small: at 64,000 keys a single read takes over a minute.
static void FrameworkPropertiesFile_Read (benchmark::State& state)
{
    ScratchFolder scratch;
    const auto file = writeSettingsFile (scratch, (int) state.range (0));
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;

    for (auto _ : state)
    {
        juce::PropertiesFile settings (file, options);
        benchmark::DoNotOptimize (settings.getAllProperties().size());
    }

    state.SetComplexityN (state.range (0));
}
BENCHMARK (FrameworkPropertiesFile_Read)->RangeMultiplier (2)->Range (1000, 8000)->Complexity()->Unit (benchmark::kMillisecond);

// Writing a settings file of N keys after one change (the timer's save):
// linear in the number of keys (the framework's document, built key by key at
// its end, made it quadratic: 160,000 keys took minutes).
static void StoredPropertiesFile_Save (benchmark::State& state)
{
    ScratchFolder scratch;
    const auto file = writeSettingsFile (scratch, (int) state.range (0));
    StoredPropertiesFile settings (file, -1);
    int change = 0;

    for (auto _ : state)
    {
        settings.setValue ("key0", "changed " + juce::String (++change));
        benchmark::DoNotOptimize (settings.save());
    }

    state.SetComplexityN (state.range (0));
}
BENCHMARK (StoredPropertiesFile_Save)->RangeMultiplier (4)->Range (1000, 64000)->Complexity()->Unit (benchmark::kMillisecond);

// An instance starting with a settings file of 160,000 keys (6.9 MB, under the
// 8 MiB limit): construction reads it twice and writes nothing, as nothing in
// it changes. Goal: under 2 s.
static void Processor_StartWith160000GlobalKeys (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceLifetime;
    ScratchConfigHome home;
    writeSettingsFile (home.getGlobalsFile(), 160000);
    state.counters["file_MB"] = (double) home.getGlobalsFile().getSize() / (1024.0 * 1024.0);

    for (auto _ : state)
    {
        auto processor = std::make_unique<PluginProjectAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (Processor_StartWith160000GlobalKeys)->Unit (benchmark::kMillisecond)->Iterations (1);
