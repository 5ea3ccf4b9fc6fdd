#include "editor/views/ProcessorViews.h"

#include "processor/PluginProcessor.h"
#include "ui/PluginUI.h"

namespace
{
    const juce::Rectangle<int> scriptProcessorBounds { 5, 50, 1014, 713 };
    const juce::Rectangle<int> midiMonitorBounds { 300, 100, 700, 640 };
    const juce::Rectangle<int> voiceMonitorBounds { 4, 180, 1016, 400 };

    const juce::Colour auditionBackgroundColour { 0xff2c2a2a };
    const juce::Colour auditionBarColour { 0xff404040 };
    const juce::Colour auditionPositionColour { 0xffbaf4ff };
    const juce::Colour auditionRollBackgroundColour { 0xff2c2a2a };
    const juce::Colour auditionNoteColour { 0xffb6d4d0 };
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

    if (auto* playerPanel = ui.findPanelById ("panel_audioplayer"))
    {
        audioPlayerView = std::make_unique<TylJuceAudioPlayerView> (*processor.audioPlayer);
        playerPanel->addAndMakeVisible (*audioPlayerView);
        // With the tab bar hidden, the page is the whole layout area.
        audioPlayerView->setBounds (ui.getLocalBounds());
        audioPlayerView->toBack();
    }

    if (auto* auditionPage = ui.getTabContentByName ("AUDITION"))
    {
        voiceMonitorView = std::make_unique<VoiceMonitorView> (*processor.voiceMonitor);
        voiceMonitorView->backgroundColour = auditionBackgroundColour;
        voiceMonitorView->barColour = auditionBarColour;
        voiceMonitorView->positionColour = auditionPositionColour;
        voiceMonitorView->rollBackgroundColour = auditionRollBackgroundColour;
        voiceMonitorView->noteColour = auditionNoteColour;
        voiceMonitorView->setBounds (voiceMonitorBounds);
        auditionPage->addAndMakeVisible (*voiceMonitorView);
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
    notificationBell.reset();
    scriptPageShown.reset();
    scriptView.reset();
    voiceMonitorView.reset();
    audioPlayerView.reset();
    midiMonitorView.reset();
}

TylNotificationSystemView& ProcessorViews::makeNotificationBell()
{
    if (notificationBell == nullptr)
        notificationBell = std::make_unique<TylNotificationSystemView> (*processor.notifications);

    return *notificationBell;
}
