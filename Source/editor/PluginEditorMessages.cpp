// The editor's message handler and display refresh: both only show values,
// neither changes a parameter.

#include "editor/AuditionRenderNotices.h"
#include "editor/PluginEditor.h"

#include "engine/ChoiceValue.h"
#include "engine/RotarySwitchValue.h"
#include "parameters/ParameterTable.h"
#include "processor/playback/AuditionWavRender.h"
#include "standalone/StandaloneSettingsComponent.h"

#include <cmath>

namespace
{
constexpr const char* updateParameterPrefix = "UpdateParameter=";
constexpr const char* chordPrefix = "CHORD=";

// The standalone application's audio load (0..1); 0 in a plug-in, which has
// no device settings page.
double deviceCpuLoad (PluginUI& ui)
{
    using SettingsComponent = TylStandalone::StandalonePluginHolder::SettingsComponent;

    if (auto* settings = dynamic_cast<SettingsComponent*> (ui.settingsComponent.get()))
        return juce::jlimit (0.0, 1.0, settings->getDeviceManager().getCpuUsage());

    return 0.0;
}
}

//==============================================================================
void PluginProjectAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    if (pluginUI == nullptr)
        return;

    if (message.startsWith (updateParameterPrefix))
    {
        // Text that is no number reads as 0, as the framework reads it.
        const int index = message.substring (juce::String (updateParameterPrefix).length()).getIntValue();

        if (juce::isPositiveAndBelow (index, numParameters))
            handleParameterDisplay (index);
    }
    else if (message == "UpdateUI")
    {
        for (int index = 0; index < juce::jmin (numParameters, processorServices.getNumParameters()); ++index)
            handleParameterDisplay (index);

        sessionRecorderPage->showPlayButton();
        audioPlayerPage->showPlayButtons();
    }
    else if (message == "UpdateCoverMask")
    {
        for (auto* id : { "btn_OrganVersion1", "sld_AmpSelection" })
        {
            const int index = findParameterIndex (id);

            if (index >= 0 && index < processorServices.getNumParameters())
                setCoverMaskVisible (id, processorServices.getParameterValue (index) > 0.0f, true);
        }
    }
    else if (message == "RefreshMidiMap")
    {
        midiMapPage->refreshMidiMapTable();
    }
    else if (message == "ProgramChanged")
    {
        programPage->handleProgramChanged();
    }
    else if (message == PluginProjectAudioProcessor::programListChangedMessage)
    {
        programPage->refreshProgramList();
    }
    else if (message == "CloseDialog")
    {
        if (dialog != nullptr)
            dialog->close();

        // A completed Quick MIDI Learn: the table shows the new assignment.
        midiMapPage->showMapAgain();
    }
    else if (message == "RefreshDbPresetIcons")
    {
        mainPageControls->refreshDrawbarPresetIcons();
    }
    else if (message == "AuditionMidiFile")
    {
        sessionRecorderPage->startAudition (false);
        pluginUI->selectTabByName ("AUDITION");
    }
    else if (message == "PlayExternalMidifile")
    {
        sessionRecorderPage->startAudition (true);
    }
    else if (message == "UpdateSequencer")
    {
        sessionRecorderPage->showPlayerState();
    }
    else if (message == "UpdateAudioPlayer")
    {
        audioPlayerPage->showPlayerState();
    }
    else if (message == "ShowNotifications")
    {
        showNotificationBell();
    }
    else if (message.startsWith (AuditionWavRender::failureMessagePrefix))
    {
        // The render ended without a file: the busy box becomes the error box.
        if (dialog != nullptr)
            AuditionRenderNotices::showFailure (*dialog, message.fromFirstOccurrenceOf ("=", false, false));
    }
    else if (message.startsWith (MidiFilePlayer::refusedMessagePrefix))
    {
        sessionRecorderPage->showMidiFileRefused (message.fromFirstOccurrenceOf ("=", false, false));
    }
    else if (message.startsWith (AuditionWavRender::finishedMessagePrefix))
    {
        if (dialog != nullptr)
            AuditionRenderNotices::showFinished (*dialog, message.fromFirstOccurrenceOf ("=", false, false));
    }
    else if (message.startsWith (chordPrefix))
    {
        // The name travels in the message: the detector's own buffer belongs
        // to the audio thread.
        if (keyboardWindow != nullptr && keyboardWindow->ui != nullptr)
            if (auto* chordLabel = keyboardWindow->ui->findLabelById ("lbl_Chord"))
                chordLabel->setText (message.substring (juce::String (chordPrefix).length()), juce::dontSendNotification);
    }
}

void PluginProjectAudioProcessorEditor::handleParameterDisplay (int parameterIndex)
{
    if (parameterIndex >= processorServices.getNumParameters())
        return;

    const auto& row = parameterDefinitions[parameterIndex];
    const float normalised = processorServices.getParameterValue (parameterIndex);
    double display = row.minValue + (double) (row.maxValue - row.minValue) * normalised;

    // A choice shows the step it plays: k / count in float, times count, can
    // land a hair below k, which a choice control would truncate to k - 1.
    if (const auto steps = choiceStepsOf (row.parameterID.toRawUTF8(), row.minValue, row.maxValue); steps.count > 0.0f)
        display = row.minValue + (double) choiceStep (normalised, steps);

    // The speed switch's knob stops at its three positions and shows the one
    // whose speed plays; left to itself it would take the nearer one, fast
    // for 0.75, which plays stop.
    if (parameterIndex == rowIndex (ParameterRow::sld_RotarySwitch))
        display = rotarySwitchPosition (rotarySwitchSpeed (normalised));

    // Choice controls show item ID = value + 1.
    if (row.parameterID.startsWith ("cmb"))
        display += 1.0;

    showParameterValue (row.parameterID, display);
}

void PluginProjectAudioProcessorEditor::showParameterValue (const juce::String& parameterId, double displayValue)
{
    pluginUI->setParameterValue (parameterId, displayValue);

    const int asItem = (int) displayValue - 1;

    if (parameterId == "cmb_UpperOctave")
        mainPageControls->setUpperOctaveButtons (asItem);
    else if (parameterId == "cmb_LowerOctave")
        mainPageControls->setLowerOctaveButtons (asItem);
    else if (parameterId == "cmb_UpperPreset")
        mainPageControls->setUpperPresetButtons (asItem);
    else if (parameterId == "cmb_LowerPreset")
        mainPageControls->setLowerPresetButtons (asItem);
    else if (parameterId == "btn_OrganVersion1" || parameterId == "sld_AmpSelection")
        setCoverMaskVisible (parameterId, displayValue > 0.0, false);
}

//==============================================================================
void PluginProjectAudioProcessorEditor::refreshMeters()
{
    const double now = juce::Time::getMillisecondCounterHiRes();

    if (now - lastFrameTimeMs < frameIntervalMs)
        return;

    lastFrameTimeMs = now;
    ++frameCounter;

    if (pluginUI == nullptr)
        return;

    // About once a second.
    if (frameCounter > refreshesPerSecond)
    {
        frameCounter = 0;

        if (auto* cpuLabel = pluginUI->findLabelById ("lbl_CPU"))
            cpuLabel->setText (juce::String::formatted ("DSP: %3.1f%%", 100.0 * deviceCpuLoad (*pluginUI)),
                               juce::dontSendNotification);
    }

    if (aboutScreen != nullptr && aboutScreen->isVisible())
        aboutScreen->advanceFrame();

    if (! processorServices.isEngineBuilt())
        return;

    mainPageControls->refreshRotorsAndLights();
    editEffectsPage->refreshLimiterMeter();

    if (processorServices.isKeyboardWindowOpen())
    {
        // One event at a time, in the order the audio thread queued them.
        PluginUI* keyboardUi = keyboardWindow != nullptr ? keyboardWindow->ui.get() : nullptr;
        QueuedMidiEvent event;

        if (keyboardUi != nullptr)
            keyboardUi->suppressKeyboardMidi = true;

        while (processorServices.takeKeyboardEcho (event))
            if (keyboardUi != nullptr)
                keyboardUi->keyboardState.processNextMidiEvent (juce::MidiMessage (event.bytes, event.size));

        if (keyboardUi != nullptr)
            keyboardUi->suppressKeyboardMidi = false;
    }

    editEffectsPage->refreshRemoteInputMeter (refreshesPerSecond);

    float outputLeft = 0.0f, outputRight = 0.0f;
    mainPageControls->refreshOutputMeters (outputLeft, outputRight);

    // The player's view draws nothing by itself: 15 repaints a second.
    if ((frameCounter & 1) != 0)
        if (auto* playerView = processorViews != nullptr ? processorViews->getAudioPlayerView() : nullptr)
            playerView->repaint();

    audioPlayerPage->refreshActivity();
    sessionRecorderPage->refreshActivity (outputLeft, outputRight);
}
