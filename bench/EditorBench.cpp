#include "editor/PluginEditor.h"
#include "parameters/NamedResources.h"
#include "processor/PluginProcessor.h"
#include "support/DesktopWindowSupport.h"
#include "support/HeadlessWindow.h"
#include "support/ScratchConfigHome.h"
#include "ui/LayoutSyntax.h"
#include "ui/PluginUI.h"
#include "ui/SharedResourceImages.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <chrono>
#include <memory>

// The editor as a user meets it: opening it (construction to the first
// complete paint, the artwork already decoded) the first time in a process
// and again; the idle editor's refresh at 30 a second with notes playing,
// each refresh followed by the paint of what it asked to repaint; and the
// memory a second instance's editor adds while the first one is open.
//
// Counters: "message_thread_percent" is the share of one core the refresh
// and its painting take at 30 refreshes a second (thread CPU time);
// "artwork_MB" the decoded pictures the process holds once for every editor.
namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int refreshesPerSecond = 30;
    constexpr double megabyte = 1024.0 * 1024.0;

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    // Builds the main layout once, so its pictures are decoded and held.
    void decodeArtwork()
    {
        int size = 0;
        auto* data = getNamedResource ("MRVII_xml", size);
        PluginUI ui;
        ui.parseLayout (latin1Text (data, size));
    }

    struct Instance
    {
        Instance()
        {
            processor->setRateAndBufferSizeDetails (hostRate, blockSize);
            processor->prepareToPlay (hostRate, blockSize);
        }

        std::unique_ptr<juce::AudioProcessorEditor> openEditor()
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
            auto firstPaint = editor->createComponentSnapshot (editor->getLocalBounds());
            benchmark::DoNotOptimize (firstPaint.getPixelAt (512, 600));
            return editor;
        }

        void renderBlock()
        {
            processor->processBlock (buffer, midi);
            midi.clear();
        }

        std::unique_ptr<PluginProjectAudioProcessor> processor = std::make_unique<PluginProjectAudioProcessor>();
        juce::AudioBuffer<float> buffer { 4, blockSize };
        juce::MidiBuffer midi;
    };

    void BM_EditorOpen_FirstInProcess (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchConfigHome home;
        Instance instance;
        auto decodeStart = std::chrono::steady_clock::now();
        decodeArtwork();
        auto decodeSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - decodeStart).count();

        for (auto _ : state)
        {
            auto start = std::chrono::steady_clock::now();
            auto editor = instance.openEditor();
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
            editor.reset();
        }

        // Decoding every picture of the main layout, once per process, before.
        state.counters["artwork_decode_ms"] = decodeSeconds * 1000.0;
    }

    void BM_EditorOpen_Again (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchConfigHome home;
        Instance instance;
        decodeArtwork();
        instance.openEditor().reset();

        for (auto _ : state)
        {
            auto start = std::chrono::steady_clock::now();
            auto editor = instance.openEditor();
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
            editor.reset();
        }
    }

    void BM_EditorIdleRefreshWithNotes (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;

        if (! prepareDesktopForTestWindows())
        {
            state.SkipWithError ("the editor's window needs a display: run under Xvfb");
            return;
        }

        ScratchConfigHome home;
        Instance instance;
        instance.processor->getParameters()[findParameterIndex ("btn_RotaryOnOff")]->setValueNotifyingHost (1.0f);
        instance.processor->getParameters()[findParameterIndex ("sld_RotarySwitch")]->setValueNotifyingHost (1.0f);
        auto editorComponent = instance.openEditor();
        auto& editor = dynamic_cast<PluginProjectAudioProcessorEditor&> (*editorComponent);
        uiTest::HeadlessWindow window (editor);
        window.paintWindow();

        for (int note : { 48, 52, 55, 59, 62, 64, 67, 71, 74, 77 })
            instance.midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        const int blocksPerRefresh = juce::roundToInt (hostRate / refreshesPerSecond / blockSize);
        double cpuSeconds = 0.0;
        int refreshes = 0;

        for (auto _ : state)
        {
            // A thirtieth of a second of audio with the chord held, a new
            // note now and then for the MIDI lamps (not timed: the audio thread's).
            state.PauseTiming();
            if (refreshes % 10 == 0)
                instance.midi.addEvent (juce::MidiMessage::noteOn (2, 60 + refreshes % 12, (juce::uint8) 90), 0);
            for (int block = 0; block < blocksPerRefresh; ++block)
                instance.renderBlock();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            state.ResumeTiming();

            auto cpuStart = threadCpuSeconds();
            editor.lastFrameTimeMs = juce::Time::getMillisecondCounterHiRes() - 1000.0;
            editor.refreshMeters();
            window.paintWindow();
            cpuSeconds += threadCpuSeconds() - cpuStart;
            ++refreshes;
        }

        state.counters["message_thread_percent"] = 100.0 * cpuSeconds / juce::jmax (1, refreshes) * refreshesPerSecond;
    }

    void BM_SecondEditorMemory (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchConfigHome home;
        Instance first;
        auto firstEditor = first.openEditor();
        Instance second;
        double editorBytes = 0.0;

        for (auto _ : state)
        {
            const auto before = mallinfo2().uordblks;
            auto secondEditor = second.openEditor();
            editorBytes = (double) mallinfo2().uordblks - (double) before;
            secondEditor.reset();
        }

        state.counters["second_editor_MB"] = editorBytes / megabyte;
        state.counters["artwork_MB"] = (double) SharedResourceImages::getHeldPixelBytes() / megabyte;
        state.counters["pictures_held"] = SharedResourceImages::getNumHeld();
    }
}

BENCHMARK (BM_EditorOpen_FirstInProcess)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1);
BENCHMARK (BM_EditorOpen_Again)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (10);
BENCHMARK (BM_EditorIdleRefreshWithNotes)->Unit (benchmark::kMicrosecond)->Iterations (300);
BENCHMARK (BM_SecondEditorMemory)->Unit (benchmark::kMillisecond)->Iterations (1);
