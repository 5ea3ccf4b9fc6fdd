// The control dispatcher: every change a user makes on a control of the main
// layout arrives here with the control's ID and value and is routed by ID to
// a page, a help page, a global setting, a program, player or recorder
// command, or (for a parameter ID) the parameter itself.

#include "editor/PluginEditor.h"

#include "parameters/EffectSubPresets.h"
#include "parameters/ParameterTable.h"

#include <iterator>

namespace
{
enum class Test { equals, startsWith };

enum class Route
{
    settingsPage, settingsHelp, deviceSettingsPage, programFilesPage, programFilesHelp, closeToMain, closeDeviceSettings,
    editPage, logo, helpButton, helpExport,
    midiMapResetSelected, midiMapResetAll, midiMapExport, midiMapImport,
    scriptPage, scriptPageClose, scriptSwitch, scriptHelp,
    settingsKey, backgroundAudio, sessionRecorder, windowSize, audioPlayerAutoPlay, audioPlayerMmc,
    openProgramMenu, previousProgram, nextProgram, writeProgram, selectProgram, programButton,
    upperOctave, lowerOctave, upperPreset, lowerPreset, drawbarView,
    midiMonitor, auditionButton, keyboardShow, randomize, cloudButton, networkButton,
    audioPlayerButton, audioPlayerVolume, audioPlayerSong,
    subPresetAdd, subPresetDelete, subPresetSelect
};

struct RouteRule
{
    Test test;
    const char* text;
    Route route;
    const char* settingsKey = nullptr;   // the global key of a settingsKey route
};

// Tested in this order; the first rule that matches runs. The order matters
// where one ID begins like another (btn_Settings_Help before btn_Settings...,
// btn_AudioPlayer_AutoPlay before the player's other buttons).
const RouteRule routingTable[] = {
    { Test::equals, "btn_Settings", Route::settingsPage },
    { Test::equals, "btn_Settings_Help", Route::settingsHelp },
    { Test::equals, "btn_OpenDeviceSettings", Route::deviceSettingsPage },
    { Test::equals, "btn_ProgramFiles", Route::programFilesPage },
    { Test::equals, "btn_ProgramFiles_Help", Route::programFilesHelp },
    { Test::equals, "btn_Settings_close", Route::closeToMain },
    { Test::equals, "btn_Edit_close", Route::closeToMain },
    { Test::equals, "btn_CloseAudioMidiSettingsPanel", Route::closeDeviceSettings },
    { Test::equals, "btn_ProgramFiles_close", Route::closeToMain },
    { Test::startsWith, "btn_Edit", Route::editPage },
    { Test::equals, "lbl_Logo", Route::logo },
    { Test::startsWith, "btn_Help", Route::helpButton },
    { Test::equals, "cmb_Help_export", Route::helpExport },
    { Test::equals, "btn_MidiMap_ResetSelected", Route::midiMapResetSelected },
    { Test::equals, "btn_MidiMap_ResetAll", Route::midiMapResetAll },
    { Test::equals, "btn_MidiMap_Export", Route::midiMapExport },
    { Test::equals, "btn_MidiMap_Import", Route::midiMapImport },
    { Test::equals, "btn_MidiProcessor_open", Route::scriptPage },
    { Test::equals, "btn_MidiProcessor_close", Route::scriptPageClose },
    { Test::equals, "btn_MidiProcessor_Enable", Route::scriptSwitch },
    { Test::equals, "btn_MidiProcessor_Help", Route::scriptHelp },
    { Test::equals, "cmb_GlobalTuning", Route::settingsKey, "GlobalTuning" },
    { Test::equals, "cmb_MidiChannelUpper", Route::settingsKey, "MidiChannelUpper" },
    { Test::equals, "cmb_MidiChannelLower", Route::settingsKey, "MidiChannelLower" },
    { Test::equals, "cmb_MidiChannelPedal", Route::settingsKey, "MidiChannelPedal" },
    { Test::equals, "btn_ReceiveMidiPC", Route::settingsKey, "ReceiveMidiPC" },
    { Test::equals, "btn_ReceiveMidiCC", Route::settingsKey, "ReceiveMidiCC" },
    { Test::equals, "btn_UseAftertouch", Route::settingsKey, "UseAftertouch" },
    { Test::equals, "cmb_SustainPedalFunction", Route::settingsKey, "SustainPedalFunction" },
    { Test::equals, "cmb_SwellPedalCurve", Route::settingsKey, "SwellPedalCurve" },
    { Test::equals, "btn_DbPresetOctave", Route::settingsKey, "DbPresetOctave" },
    { Test::equals, "btn_SendCCsnapshot", Route::settingsKey, "SendCCsnapshot" },
    { Test::equals, "btn_EnableBackgroundAudio", Route::backgroundAudio },
    { Test::equals, "btn_SessionRecorder", Route::sessionRecorder },
    { Test::equals, "cmb_WindowSize", Route::windowSize },
    { Test::equals, "btn_AudioPlayer_AutoPlay", Route::audioPlayerAutoPlay },
    { Test::equals, "btn_AudioPlayer_MMC", Route::audioPlayerMmc },
    { Test::equals, "btn_OpenProgramMenu", Route::openProgramMenu },
    { Test::equals, "btn_Prev", Route::previousProgram },
    { Test::equals, "btn_Next", Route::nextProgram },
    { Test::equals, "btn_Write", Route::writeProgram },
    { Test::equals, "cmb_SelectProgram", Route::selectProgram },
    { Test::startsWith, "btn_Program", Route::programButton },
    { Test::startsWith, "btn_OctUpper", Route::upperOctave },
    { Test::startsWith, "btn_OctLower", Route::lowerOctave },
    { Test::startsWith, "btn_DbPresetUpper", Route::upperPreset },
    { Test::startsWith, "btn_DbPresetLower", Route::lowerPreset },
    { Test::startsWith, "btn_DbView", Route::drawbarView },
    { Test::equals, "btn_Show_MidiMonitor", Route::midiMonitor },
    { Test::startsWith, "btn_Audition", Route::auditionButton },
    { Test::startsWith, "btn_KeyboardShow", Route::keyboardShow },
    { Test::equals, "btn_Randomize", Route::randomize },
    { Test::startsWith, "btn_Cloud", Route::cloudButton },
    { Test::startsWith, "btn_Network", Route::networkButton },
    { Test::startsWith, "btn_AudioPlayer", Route::audioPlayerButton },
    { Test::equals, "sld_AudioPlayer_Volume", Route::audioPlayerVolume },
    { Test::equals, "cmb_AudioPlayer_SongList", Route::audioPlayerSong },
    { Test::startsWith, "btn_SubPreset_Add", Route::subPresetAdd },
    { Test::startsWith, "btn_SubPreset_Del", Route::subPresetDelete },
    { Test::startsWith, "cmb_SubPreset", Route::subPresetSelect },
};

bool matches (const RouteRule& rule, const juce::String& id)
{
    return rule.test == Test::equals ? id == rule.text : id.startsWith (rule.text);
}
}

//==============================================================================
void PluginProjectAudioProcessorEditor::handleControlClick (const juce::String& controlId, double value)
{
    for (const auto& rule : routingTable)
        if (matches (rule, controlId))
            if (runRoute (static_cast<int> (rule.route), controlId, value, rule.settingsKey))
                return;

    routeParameter (controlId, value);
}

bool PluginProjectAudioProcessorEditor::runRoute (int route, const juce::String& id, double value, const char* key)
{
    auto& ui = *pluginUI;

    switch (static_cast<Route> (route))
    {
        case Route::settingsPage:          settingsPage->open(); break;
        case Route::settingsHelp:          settingsPage->showHelp(); break;
        case Route::deviceSettingsPage:    settingsPage->openDeviceSettings(); break;
        case Route::programFilesPage:      ui.selectTabByName ("PROGRAMS"); break;
        case Route::programFilesHelp:      showHelpPage ("help_files.htm"); break;

        case Route::closeToMain:
            if (networkWindow != nullptr)
                networkWindow->setVisible (false);

            pageContext->selectTabIndex (0);
            break;

        case Route::closeDeviceSettings:
            if (networkWindow != nullptr)
                networkWindow->setVisible (false);

            settingsPage->closeDeviceSettings();
            break;

        case Route::editPage:              routeEdit (id); break;
        case Route::logo:                  showAboutScreen(); break;
        case Route::helpButton:            helpPage->handleHelpButton (id); break;
        case Route::helpExport:            helpPage->exportManual ((int) value - 1); break;

        case Route::midiMapResetSelected:  midiMapPage->resetSelectedRow(); break;
        case Route::midiMapResetAll:       midiMapPage->confirmResetAll(); break;
        case Route::midiMapExport:         midiMapPage->chooseMidiMapToExport(); break;
        case Route::midiMapImport:         midiMapPage->chooseMidiMapToImport(); break;
        case Route::scriptPage:            scriptsPage->open(); break;
        case Route::scriptPageClose:       scriptsPage->close(); break;
        case Route::scriptSwitch:          scriptsPage->switchScripts (value); break;
        case Route::scriptHelp:            scriptsPage->showHelp(); break;

        case Route::settingsKey:           settingsPage->storeValue (key, value); break;
        case Route::backgroundAudio:       settingsPage->storeSwitch ("EnableBackgroundAudio", value); break;
        case Route::sessionRecorder:       settingsPage->switchSessionRecorder (value); break;
        case Route::windowSize:            setWindowSizeIndex (settingsPage->storeWindowSize (value)); break;
        case Route::audioPlayerAutoPlay:   settingsPage->storeValue ("AudioPlayer_AutoPlay", value); break;
        case Route::audioPlayerMmc:        settingsPage->storeValue ("AudioPlayer_MMC", value); break;
        case Route::openProgramMenu:       programPage->openProgramMenu(); break;
        case Route::previousProgram:       programPage->selectPrevious(); break;
        case Route::nextProgram:           programPage->selectNext(); break;
        case Route::writeProgram:          programPage->showSaveProgramEntry(); break;
        case Route::selectProgram:         programPage->selectFromList ((int) value); break;
        case Route::programButton:         return programPage->handleProgramButton (id);
        case Route::upperOctave:           mainPageControls->selectUpperOctave (id); break;
        case Route::lowerOctave:           mainPageControls->selectLowerOctave (id); break;
        case Route::upperPreset:           mainPageControls->selectUpperPreset (id); break;
        case Route::lowerPreset:           mainPageControls->selectLowerPreset (id); break;

        case Route::drawbarView:
            mainPageControls->selectDrawbarView (id);
            return false;

        case Route::midiMonitor:
            if (auto* monitor = processorViews->getMidiMonitorView())
                monitor->setVisible (! monitor->isVisible());
            break;

        case Route::auditionButton:        return sessionRecorderPage->handleAuditionButton (id, value);

        case Route::keyboardShow:
            processorServices.setKeyboardWindowOpen (! processorServices.isKeyboardWindowOpen());
            showKeyboardWindow (processorServices.isKeyboardWindowOpen());
            return false;

        case Route::randomize:             mainPageControls->randomizeSound(); break;
        case Route::cloudButton:           openCloudPanel (id); break;

        case Route::networkButton:
            if (id.endsWith ("open"))
                showRemoteInputWindow();
            break;

        case Route::audioPlayerButton:     audioPlayerPage->handleAudioPlayerButton (id, value); break;
        case Route::audioPlayerVolume:     audioPlayerPage->setVolume (value); break;
        case Route::audioPlayerSong:       audioPlayerPage->selectSong ((int) value); break;
        case Route::subPresetAdd:          editEffectsPage->showSaveSubPresetEntry (id); break;
        case Route::subPresetDelete:       editEffectsPage->confirmSubPresetDelete (id); break;
        case Route::subPresetSelect:       editEffectsPage->selectSubPreset (id); break;
    }

    return true;
}

//==============================================================================
void PluginProjectAudioProcessorEditor::routeEdit (const juce::String& id)
{
    if (id.endsWith ("Organ_Help"))
    {
        editOrganPage->showHelp();
        return;
    }

    if (id.endsWith ("Effects_Help"))
    {
        editEffectsPage->showHelp();
        return;
    }

    // btn_Edit itself opens the edit page chosen last.
    if (id.length() > juce::String ("btn_Edit").length())
        editShowsEffects = id.endsWith ("Effects");

    pluginUI->selectPanelById (editShowsEffects ? "panel_edit_effects" : "panel_edit_organ");
    actionListenerCallback ("UpdateCoverMask");
}

void PluginProjectAudioProcessorEditor::routeParameter (const juce::String& id, double value)
{
    const int index = findParameterIndex (id);

    if (index < 0 || index >= processorServices.getNumParameters())
        return;

    // Choice controls report item IDs, which are value + 1.
    if (id.startsWith ("cmb"))
        value -= 1.0;

    const float normalised = normaliseParameterValue (id, (float) value);

    // The host records the change (inside the control's drag, or as a gesture
    // of its own); the processor's listener passes it to the engine and
    // answers with "UpdateParameter=".
    hostGestures.setValue (index, normalised);
    showValueBubble (id, value);
    processorServices.sendControllerForParameter (id, normalised);
}
