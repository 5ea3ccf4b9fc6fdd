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

// Settings values: whole numbers without a fraction, others with up to six
// significant digits, as every settings value is written.
juce::String valueText (double value)
{
    return HostLogLine::formatNumber (value);
}

juce::String integerText (double value)
{
    return juce::String ((int) value);
}

// The sub-preset kind an ID ends in, with the combo that lists its presets;
// -1 for another ending.
int subPresetKindOf (const juce::String& id, juce::String& comboId)
{
    if (id.endsWith ("Rotary"))
    {
        comboId = "cmb_SubPreset_Rotary";
        return EffectSubPresets::rotaryKind;
    }

    if (id.endsWith ("Reverb"))
    {
        comboId = "cmb_SubPreset_Reverb";
        return EffectSubPresets::reverbKind;
    }

    return -1;
}

// Sub-preset items are numbered from 1 in list order.
juce::String selectedItemText (const TylCustomComboBox& box)
{
    return box.getItemText (box.selectedId - 1);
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
        case Route::settingsPage:          ui.selectTabByName ("SETTINGS"); break;
        case Route::settingsHelp:          showHelpPage ("help_global_settings.htm"); break;
        case Route::deviceSettingsPage:
            deviceSettingsReturnTab = ui.tabs->getCurrentTabIndex();
            ui.selectTabByName ("DEVICE SETTINGS");
            break;

        case Route::programFilesPage:      ui.selectTabByName ("PROGRAMS"); break;
        case Route::programFilesHelp:      showHelpPage ("help_files.htm"); break;

        case Route::closeToMain:
            if (networkWindow != nullptr)
                networkWindow->setVisible (false);

            selectTabIndex (0);
            break;

        // The device page is a part of the settings: its CLOSE goes back to
        // the page it was opened from.
        case Route::closeDeviceSettings:
            if (networkWindow != nullptr)
                networkWindow->setVisible (false);

            if (deviceSettingsReturnTab >= 0)
                selectTabIndex (deviceSettingsReturnTab);
            else
                ui.selectTabByName ("SETTINGS");

            break;

        case Route::editPage:              routeEdit (id); break;
        case Route::logo:                  showAboutScreen(); break;
        case Route::helpButton:            routeHelpButton (id); break;
        case Route::helpExport:            exportManual ((int) value - 1); break;

        case Route::midiMapResetSelected:
            if (selectedMapRow >= 0)
                processor->midiMapManager->resetEntry (selectedMapRow);
            break;

        case Route::midiMapResetAll:
            dialog->show (TylDialogWindow::question, "RESET MAP?",
                          "Are you sure you want to reset the whole MIDI MAP to factory defaults?",
                          [this] (bool confirmed) { if (confirmed) resetMidiMap(); });
            break;

        case Route::midiMapExport:         chooseMidiMapToExport(); break;
        case Route::midiMapImport:         chooseMidiMapToImport(); break;
        case Route::scriptPage:            ui.selectPanelById ("panel_midi_processor"); break;
        case Route::scriptPageClose:       ui.selectTabByName ("SETTINGS"); break;
        case Route::scriptSwitch:          routeScriptSwitch (value); break;
        case Route::scriptHelp:            showHelpPage ("help_midi_processor.htm"); break;

        case Route::settingsKey:           processor->setGlobalSetting (key, valueText (value)); break;
        case Route::backgroundAudio:       processor->setGlobalSetting ("EnableBackgroundAudio", integerText (value)); break;

        case Route::sessionRecorder:
            processor->sessionRecorderEnabled = value > 0.0;
            processor->setGlobalSetting ("SessionRecorder", integerText (value));
            processor->setSessionRecorderEnabled (processor->sessionRecorderEnabled.load());
            break;

        case Route::windowSize:
            processor->setGlobalSetting ("WindowSize", integerText (value));
            setWindowSizeIndex ((int) value);
            break;

        case Route::audioPlayerAutoPlay:   processor->setGlobalSetting ("AudioPlayer_AutoPlay", valueText (value)); break;
        case Route::audioPlayerMmc:        processor->setGlobalSetting ("AudioPlayer_MMC", valueText (value)); break;
        case Route::openProgramMenu:       openProgramMenu(); break;

        case Route::previousProgram:
        {
            const int current = processor->getCurrentProgram();

            if (current - 1 >= 0)
                processor->setCurrentProgram (current - 1);
            break;
        }

        case Route::nextProgram:
        {
            const int current = processor->getCurrentProgram();
            int programCount = 0;

            {
                const juce::ScopedLock bankAccess (processor->programBankLock);
                programCount = processor->programBank->getPrograms().size();
            }

            if (current + 1 < programCount)
                processor->setCurrentProgram (current + 1);
            break;
        }

        case Route::writeProgram:          showSaveProgramEntry(); break;
        case Route::selectProgram:         processor->setCurrentProgram ((int) value - 1); break;
        case Route::programButton:         return routeProgramButton (id);
        case Route::upperOctave:           setParameterThroughHost ("cmb_UpperOctave", upperOctaveFromButton (id)); break;
        case Route::lowerOctave:           setParameterThroughHost ("cmb_LowerOctave", lowerOctaveFromButton (id)); break;
        case Route::upperPreset:           setParameterThroughHost ("cmb_UpperPreset", upperPresetFromButton (id)); break;
        case Route::lowerPreset:           setParameterThroughHost ("cmb_LowerPreset", lowerPresetFromButton (id)); break;

        case Route::drawbarView:
            processor->setGlobalSetting ("DrawbarViewType", juce::String (selectDrawbarView (id)));
            return false;

        case Route::midiMonitor:
            processor->midiMonitor->setVisible (! processor->midiMonitor->isVisible());
            break;

        case Route::auditionButton:        return routeAuditionButton (id, value);

        case Route::keyboardShow:
            processor->keyboardWindowOpen = ! processor->keyboardWindowOpen.load();
            showKeyboardWindow (processor->keyboardWindowOpen.load());
            return false;

        case Route::randomize:             randomizeSound(); break;
        case Route::cloudButton:           openCloudPanel (id); break;

        case Route::networkButton:
            if (id.endsWith ("open"))
                showRemoteInputWindow();
            break;

        case Route::audioPlayerButton:     routeAudioPlayerButton (id, value); break;
        case Route::audioPlayerVolume:     processor->audioPlayer->gain = (float) value; break;
        case Route::audioPlayerSong:       processor->audioPlayer->selectSong ((int) value - 1); break;
        case Route::subPresetAdd:          showSaveSubPresetEntry (id); break;
        case Route::subPresetDelete:       routeSubPresetDelete (id); break;
        case Route::subPresetSelect:       routeSubPresetSelect (id); break;
    }

    return true;
}

//==============================================================================
void PluginProjectAudioProcessorEditor::routeEdit (const juce::String& id)
{
    if (id.endsWith ("Organ_Help"))
    {
        showHelpPage ("help_edit_organ.htm");
        return;
    }

    if (id.endsWith ("Effects_Help"))
    {
        showHelpPage ("help_edit_effects.htm");
        return;
    }

    // btn_Edit itself opens the edit page chosen last.
    if (id.length() > juce::String ("btn_Edit").length())
        editShowsEffects = id.endsWith ("Effects");

    pluginUI->selectPanelById (editShowsEffects ? "panel_edit_effects" : "panel_edit_organ");
    actionListenerCallback ("UpdateCoverMask");
}

void PluginProjectAudioProcessorEditor::routeHelpButton (const juce::String& id)
{
    if (id.endsWith ("close"))
        selectTabIndex (helpReturnTab);
    else if (id.endsWith ("search"))
        showHelpSearchEntry();
    else if (id.endsWith ("next"))
        searchHelpNext();
    else if (id.endsWith ("back"))
        helpGoBack();
    else if (id.endsWith ("export"))
        exportManual (0);
    else if (id.endsWith ("home"))
        showHelpViewerPage ("help.htm");
    else
    {
        // The main page's help button: closing the help returns to MAIN.
        helpReturnTab = 0;
        pluginUI->selectTabByName ("HELP");
    }
}

void PluginProjectAudioProcessorEditor::routeScriptSwitch (double value)
{
    // Both enable switches (settings page and script page) follow.
    processor->setGlobalSetting ("MidiProcessor_Enable", integerText (value));
    pluginUI->setParameterValue ("btn_MidiProcessor_Enable", value);

    if (value <= 0.0)
        return;

    if (processor->jsProcessor->compileAndRun())
    {
        // Stored as the script processor reads it back at the next start.
        processor->setGlobalSetting ("MidiProcessor_Script", processor->jsProcessor->getLastRunScript().toString (false));
    }
    else
    {
        processor->setGlobalSetting ("MidiProcessor_Enable", "0");
        pluginUI->setParameterValue ("btn_MidiProcessor_Enable", 0.0);
    }
}

bool PluginProjectAudioProcessorEditor::routeProgramButton (const juce::String& id)
{
    int programCount = 0;

    {
        const juce::ScopedLock bankAccess (processor->programBankLock);
        programCount = processor->programBank->getPrograms().size();
    }

    const int row = selectedProgramRow;

    auto swapWith = [this, row] (int otherRow)
    {
        bool swapped = false;

        {
            const juce::ScopedLock bankAccess (processor->programBankLock);
            swapped = processor->programBank->swapPrograms (row, otherRow);
        }

        // The moved program stays selected, so that MOVE again moves it on.
        refreshProgramList (swapped ? otherRow : row);
    };

    auto numberPrograms = [this] (bool enabled)
    {
        {
            const juce::ScopedLock bankAccess (processor->programBankLock);
            processor->programBank->setProgramChangeNumbers (enabled);
        }

        refreshProgramList();
    };

    if (id.endsWith ("MoveUp"))
    {
        if (row >= 0 && row - 1 >= 0)
            swapWith (row - 1);
    }
    else if (id.endsWith ("MoveDown"))
    {
        if (row >= 0 && row + 1 < programCount)
            swapWith (row + 1);
    }
    else if (id.endsWith ("Delete"))
    {
        // The question names the program, and OK deletes that one.
        int programID = 0;
        juce::String name;

        {
            const juce::ScopedLock bankAccess (processor->programBankLock);
            const auto& programs = processor->programBank->getPrograms();

            if (! juce::isPositiveAndBelow (row, programs.size()))
                return true;

            programID = programs.getReference (row).programID;
            name = programs.getReference (row).name;
        }

        dialog->show (TylDialogWindow::question, "DELETE PROGRAM?",
                      "Are you sure you want to delete the selected Program <" + name + ">?",
                      [this, programID] (bool confirmed) { if (confirmed) deleteProgramWithId (programID); });
    }
    else if (id.endsWith ("PC_Auto"))
    {
        numberPrograms (true);
    }
    else if (id.endsWith ("PC_AllOff"))
    {
        numberPrograms (false);
    }
    else
    {
        return false;
    }

    return true;
}

bool PluginProjectAudioProcessorEditor::routeAuditionButton (const juce::String& id, double value)
{
    auto& player = *processor->midiFilePlayer;

    if (id.endsWith ("Help"))
    {
        showHelpPage ("help_session_recorder.htm");
    }
    else if (id.endsWith ("View"))
    {
        sendActionMessage ("AuditionMidiFile");
        sendActionMessage ("UpdateSequencer");
    }
    else if (id.endsWith ("Discard") || id.endsWith ("close"))
    {
        // The recording starts afresh; with the recorder off it stays.
        if (processor->sessionRecorderEnabled.load())
        {
            player.unload();
            player.seek (0.0f);
            processor->setSessionRecorderEnabled (true);
            processor->voiceMonitor->clearPianoRoll();
        }

        if (auditionViewButton != nullptr)
            auditionViewButton->setAlpha (0.4f);

        pluginUI->selectTabByName ("MAIN");
    }
    else if (id.endsWith ("Play"))
    {
        player.setPlaying (value > 0.0);
    }
    else if (id.endsWith ("Rewind"))
    {
        player.seek (0.0f);
    }
    else if (id.endsWith ("LoadMidifile"))
    {
        chooseMidiFileToLoad();
    }
    else if (id.endsWith ("SaveMidifile"))
    {
        if (player.isLoaded())
            chooseMidiFileToSave();
    }
    else if (id.endsWith ("RenderWAV"))
    {
        if (player.isLoaded())
            chooseWavRenderFile();
    }
    else
    {
        return false;
    }

    return true;
}

void PluginProjectAudioProcessorEditor::routeAudioPlayerButton (const juce::String& id, double value)
{
    auto& player = *processor->audioPlayer;

    if (id.endsWith ("close"))
    {
        selectTabIndex (0);
    }
    else if (id.endsWith ("Help"))
    {
        showHelpPage ("help_audio_player.htm");
    }
    else if (id.endsWith ("Load"))
    {
        requestAccessThen (&PluginProjectAudioProcessorEditor::chooseAudioPlayerFiles);
    }
    else if (id.endsWith ("Play"))
    {
        // btn_AudioPlayer_Play and the main page's btn_AudioPlayer_AuxPlay.
        player.setTransport (value > 0.0 ? TylJuceAudioPlayer::play : TylJuceAudioPlayer::pause);
        sendActionMessage ("UpdateAudioPlayer");
    }
    else if (id.endsWith ("Prev"))
    {
        player.previousSong();
    }
    else if (id.endsWith ("Next"))
    {
        player.nextSong();
    }
    else if (id.endsWith ("Solo_L"))
    {
        player.soloLeft = value > 0.0;
    }
    else if (id.endsWith ("Solo_R"))
    {
        player.soloRight = value > 0.0;
    }
    else
    {
        // The main page's button opens the player's page.
        if (player.playlist.isEmpty())
            processor->loadPlaylist();

        pluginUI->selectPanelById ("panel_audioplayer");
    }
}

void PluginProjectAudioProcessorEditor::routeSubPresetDelete (const juce::String& id)
{
    juce::String comboId;
    const int kind = subPresetKindOf (id, comboId);
    auto* combo = kind >= 0 ? dynamic_cast<TylCustomComboBox*> (findOnPanel ("panel_edit_effects", comboId)) : nullptr;

    if (combo == nullptr)
        return;

    const auto name = selectedItemText (*combo);

    if (name.isEmpty())
    {
        dialog->show (TylDialogWindow::selfClosingInformation, "ERROR", "Please select a Preset from the list.", {});
    }
    else if (name == EffectSubPresets::resetPresetName)
    {
        dialog->show (TylDialogWindow::selfClosingInformation, "ERROR", "This item can't be deleted.", {});
    }
    else
    {
        dialog->show (TylDialogWindow::question, "ARE YOU SURE?", "Delete <" + name + "> from the list?",
                      [this, name, kind] (bool confirmed)
                      {
                          if (confirmed)
                              subPresetDeleteConfirmed (name, kind, true);
                      });
    }
}

void PluginProjectAudioProcessorEditor::routeSubPresetSelect (const juce::String& id)
{
    juce::String comboId;
    const int kind = subPresetKindOf (id, comboId);
    auto* combo = kind >= 0 ? dynamic_cast<TylCustomComboBox*> (findOnPanel ("panel_edit_effects", comboId)) : nullptr;

    if (combo == nullptr)
        return;

    const auto name = selectedItemText (*combo);
    EffectSubPresets::loadSubPreset (processor->subPresetFolder, kind, name, processor->getParameters());
    lastSubPresetName = name;
}

void PluginProjectAudioProcessorEditor::routeParameter (const juce::String& id, double value)
{
    const int index = findParameterIndex (id);

    if (index < 0 || index >= processor->getParameters().size())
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
    processor->sendControllerForParameter (id, normalised);
}
