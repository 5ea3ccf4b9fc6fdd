#include "parameters/StoredPropertiesFile.h"

#include "support/ScratchFolder.h"

#include <benchmark/benchmark.h>

// Reading a settings file of N keys: ours against the framework's reader,
// which inserts key by key into a list it searches each time (40,000 keys
// took 42 s there). The complexity fit says which grows how.

namespace
{
    juce::File writeSettingsFile (const ScratchFolder& scratch, int numKeys)
    {
        juce::XmlElement document ("PROPERTIES");

        for (int i = 0; i < numKeys; ++i)
        {
            auto* element = document.createNewChildElement ("VALUE");
            element->setAttribute ("name", "key" + juce::String (i));
            element->setAttribute ("val", juce::String (i));
        }

        const auto file = scratch.getFolder().getChildFile ("MRV-II.globals");
        document.writeTo (file);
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
