#include "parameters/TylMidiMapManager.h"

#include "support/ScratchFolder.h"
#include "support/TestParameterList.h"

#include <benchmark/benchmark.h>

namespace
{
    // A map manager on the processor's 147 parameters, its files in a scratch
    // folder that goes away with it.
    struct MidiMapBench
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchFolder scratch;
        TestParameterList parameters;
        std::unique_ptr<TylMidiMapManager> manager = std::make_unique<TylMidiMapManager> (scratch.getPath(), parameters.list);
    };
}

// Audio thread: a controller that drives one parameter (controller 7, volume).
static void MidiMap_ControllerDrivesOneParameter (benchmark::State& state)
{
    MidiMapBench bench;
    const juce::MidiMessage messages[] = { juce::MidiMessage::controllerEvent (1, 7, 20),
                                           juce::MidiMessage::controllerEvent (1, 7, 100) };
    int turn = 0;

    for (auto _ : state)
        bench.manager->handleIncomingController (messages[turn++ & 1]);

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (MidiMap_ControllerDrivesOneParameter);

// Audio thread: a controller no entry uses; the whole map is examined.
static void MidiMap_ControllerMatchesNothing (benchmark::State& state)
{
    MidiMapBench bench;
    const auto message = juce::MidiMessage::controllerEvent (1, 3, 64);

    for (auto _ : state)
        bench.manager->handleIncomingController (message);

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (MidiMap_ControllerMatchesNothing);

// Controller output for a parameter late in the map (the reverb level).
static void MidiMap_ControllerOutputForParameter (benchmark::State& state)
{
    MidiMapBench bench;
    const juce::String parameterID ("sld_Reverb");
    juce::MidiMessage message;

    for (auto _ : state)
        benchmark::DoNotOptimize (bench.manager->createControllerForParameter (parameterID, 0.5f, message));

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (MidiMap_ControllerOutputForParameter);

static void MidiMap_SaveMapFile (benchmark::State& state)
{
    MidiMapBench bench;

    for (auto _ : state)
        benchmark::DoNotOptimize (bench.manager->saveDefaultFile());
}
BENCHMARK (MidiMap_SaveMapFile)->Unit (benchmark::kMicrosecond);

static void MidiMap_LoadMapFile (benchmark::State& state)
{
    MidiMapBench bench;
    bench.manager->saveDefaultFile();

    for (auto _ : state)
        benchmark::DoNotOptimize (bench.manager->loadDefaultFile());
}
BENCHMARK (MidiMap_LoadMapFile)->Unit (benchmark::kMicrosecond);
