#pragma once

#include "editor/views/MidiMonitorView.h"
#include "editor/views/OnFirstShown.h"
#include "editor/views/TylJuceAudioPlayerView.h"
#include "editor/views/TylMidiJSProcessorView.h"
#include "editor/views/TylNotificationSystemView.h"
#include "editor/views/VoiceMonitorView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PluginProjectAudioProcessor;
class PluginUI;

// The editor's views of the processor's models, each made on the message
// thread where its page shows it and owned here, so that an instance a host
// only scans never builds one. One place per view: where it is made, where
// it sits, and the accessors the editor and tests reach it by.
class ProcessorViews
{
public:
    ProcessorViews (PluginProjectAudioProcessor& processor, PluginUI& ui);
    ~ProcessorViews();

    // The script editor, made when the page "JAVASCRIPT MIDI PROCESSOR" is
    // first shown; null before.
    TylMidiJSProcessorView* getScriptView() const noexcept { return scriptView.get(); }

    // The MIDI monitor on the SETTINGS page, hidden until its button shows
    // it; null when the layout has no such page.
    MidiMonitorView* getMidiMonitorView() const noexcept { return midiMonitorView.get(); }

    // The audition view on the AUDITION page; null when the layout has none.
    VoiceMonitorView* getVoiceMonitorView() const noexcept { return voiceMonitorView.get(); }

    // The audio player's display, behind the controls of its page; null when
    // the layout has no such page.
    TylJuceAudioPlayerView* getAudioPlayerView() const noexcept { return audioPlayerView.get(); }

    // The notification bell, made the first time the editor shows it; null
    // before. makeNotificationBell returns the one made already.
    TylNotificationSystemView* getNotificationBell() const noexcept { return notificationBell.get(); }
    TylNotificationSystemView& makeNotificationBell();

private:
    PluginProjectAudioProcessor& processor;

    std::unique_ptr<TylNotificationSystemView> notificationBell;

    std::unique_ptr<MidiMonitorView> midiMonitorView;
    std::unique_ptr<VoiceMonitorView> voiceMonitorView;
    std::unique_ptr<TylJuceAudioPlayerView> audioPlayerView;

    std::unique_ptr<TylMidiJSProcessorView> scriptView;
    std::unique_ptr<OnFirstShown> scriptPageShown;

    JUCE_DECLARE_NON_COPYABLE (ProcessorViews)
};
