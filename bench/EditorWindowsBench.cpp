#include "editor/PluginEditor.h"
#include "parameters/ParameterTable.h"
#include "processor/PluginProcessor.h"
#include "support/ScratchConfigHome.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

// What the editor's dice, about screen and keyboard window cost a user:
// - randomize: the 58 parameter changes of one click, each through the host
//   to the engine (the goal is under 5 ms), and separately the editor showing
//   every changed value;
// - one frame of the about screen over the whole 1024 x 768 interface: the
//   box's next step and a paint, which in the first 20 frames blurs the
//   picture of the interface once more (goal: under 15 ms on one core);
// - opening the keyboard window: its layout built, placed on the main page,
//   its fade started and its first paint (goal: under 30 ms).
namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    struct OpenEditor
    {
        OpenEditor()
        {
            processor->setRateAndBufferSizeDetails (hostRate, blockSize);
            processor->prepareToPlay (hostRate, blockSize);
            processor->setGlobalSetting ("HideWelcome", "1");
            editor.reset (dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        }

        ~OpenEditor() { editor.reset(); }

        std::unique_ptr<PluginProjectAudioProcessor> processor = std::make_unique<PluginProjectAudioProcessor>();
        std::unique_ptr<PluginProjectAudioProcessorEditor> editor;
    };

    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    void BM_RandomizeSound_Apply (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchConfigHome home;
        OpenEditor open;
        juce::Random source (42);

        for (auto _ : state)
        {
            open.editor->mainPageControls->applyRandomSound (source);

            // The processor's hand-over to the editor, emptied between clicks.
            state.PauseTiming();
            open.processor->runMessageThreadTasks();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            state.ResumeTiming();
        }
    }

    void BM_RandomizeSound_EditorShowsTheValues (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchConfigHome home;
        OpenEditor open;
        juce::Random source (42);

        for (auto _ : state)
        {
            state.PauseTiming();
            open.editor->mainPageControls->applyRandomSound (source);
            state.ResumeTiming();

            open.processor->runMessageThreadTasks();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }

    void BM_AboutScreenFrame (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchConfigHome home;
        OpenEditor open;
        auto& editor = *open.editor;
        juce::Image frame (juce::Image::ARGB, PluginProjectAudioProcessorEditor::baseWidth,
                           PluginProjectAudioProcessorEditor::baseHeight, true);
        const bool blurredFramesOnly = state.range (0) != 0;
        double slowestMs = 0.0;

        editor.showAboutScreen();

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            {
                juce::Graphics g (frame);
                editor.aboutScreen->paintEntireComponent (g, false);
            }
            editor.aboutScreen->advanceFrame();
            const auto seconds = secondsSince (start);
            state.SetIterationTime (seconds);
            slowestMs = juce::jmax (slowestMs, seconds * 1000.0);

            // A new screen (a new picture) once the blur has built up, or
            // once the whole animation has run.
            const int restartAt = blurredFramesOnly ? TylAnimatedAboutScreen::blurredFrames
                                                    : editor.aboutScreen->getFrameCount();

            if (editor.aboutScreen->getFrameIndex() >= restartAt)
                editor.showAboutScreen();
        }

        state.counters["slowest_frame_ms"] = slowestMs;
    }

    void BM_OpenKeyboardWindow (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchConfigHome home;
        OpenEditor open;
        auto& editor = *open.editor;

        // The layout's pictures decoded once, as any earlier opening leaves them.
        editor.showKeyboardWindow (true);
        editor.showKeyboardWindow (false);

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            editor.showKeyboardWindow (true);
            auto firstPaint = editor.keyboardWindow->createComponentSnapshot (editor.keyboardWindow->getLocalBounds());
            benchmark::DoNotOptimize (firstPaint.getPixelAt (100, 100));
            state.SetIterationTime (secondsSince (start));

            state.PauseTiming();
            editor.showKeyboardWindow (false);
            editor.fadeAnimator.cancelAllAnimations (false);
            state.ResumeTiming();
        }
    }
}

BENCHMARK (BM_RandomizeSound_Apply)->Unit (benchmark::kMillisecond)->Iterations (200);
BENCHMARK (BM_RandomizeSound_EditorShowsTheValues)->Unit (benchmark::kMillisecond)->Iterations (200);
BENCHMARK (BM_AboutScreenFrame)->Arg (1)->ArgName ("blurred_frames_only")->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (200);
BENCHMARK (BM_AboutScreenFrame)->Arg (0)->ArgName ("blurred_frames_only")->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (602);
BENCHMARK (BM_OpenKeyboardWindow)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (30);
