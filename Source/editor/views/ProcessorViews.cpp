#include "editor/views/ProcessorViews.h"

#include "processor/PluginProcessor.h"
#include "ui/PluginUI.h"

namespace
{
    const juce::Rectangle<int> scriptProcessorBounds { 5, 50, 1014, 713 };
    const juce::Rectangle<int> midiMonitorBounds { 300, 100, 700, 640 };
}

ProcessorViews::ProcessorViews (PluginProjectAudioProcessor& processorToShow, PluginUI& ui)
    : processor (processorToShow)
{
    if (auto* settingsPanel = ui.findPanelById ("panel_settings"))
    {
        midiMonitorView = std::make_unique<MidiMonitorView> (*processor.midiMonitor);
        midiMonitorView->setBounds (midiMonitorBounds);
        settingsPanel->addChildComponent (*midiMonitorView);
    }

    if (auto* scriptPanel = ui.findPanelById ("panel_midi_processor"))
    {
        scriptPageShown = std::make_unique<OnFirstShown> (*scriptPanel, [this, scriptPanel]
        {
            scriptView = std::make_unique<TylMidiJSProcessorView> (*processor.jsProcessor);
            scriptView->setBounds (scriptProcessorBounds);
            scriptPanel->addAndMakeVisible (*scriptView);
        });
    }
}

ProcessorViews::~ProcessorViews()
{
    scriptPageShown.reset();
    scriptView.reset();
    midiMonitorView.reset();
}
