#include "editor/EditorTestSupport.h"
#include "parameters/EffectSubPresets.h"
#include "support/ScratchConfigHome.h"
#include "ui/controls/ControlTestHelpers.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;

namespace
{
// What a control reaches: a parameter (normalised value), a global key (its
// stored text), a page (the tab shown), a window or overlay of the editor
// (named as its member) or a file chooser (its title); `nothing` checks that
// none of these moved.
enum class Reaches { parameter, globalKey, page, opens, chooser, nothing };

juce::Component* editorOverlay (PluginProjectAudioProcessorEditor& editor, const juce::String& member)
{
    if (member == "aboutScreen")    return editor.aboutScreen.get();
    if (member == "networkWindow")  return editor.networkWindow.get();
    if (member == "keyboardWindow") return editor.keyboardWindow.get();
    if (member == "entryPopup")     return editor.entryPopup.get();
    return nullptr;
}

struct RouteCase
{
    const char* id;
    double value;
    Reaches kind;
    const char* target;
    const char* expectedText = "";
    float expectedValue = 0.0f;
};

// A host as JUCE's wrappers are: told of every parameter change.
struct HostListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.add ({ index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::Array<std::pair<int, float>> changes;
};
}

TEST (EditorDispatch, RoutesEachControlToItsParameterKeyPageOrCommand)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    const RouteCase cases[] = {
        // Parameters: choices report item IDs (value + 1).
        { "sld_Volume", 0.3, Reaches::parameter, "sld_Volume", "", 0.3f },
        { "btn_TabPercussion", 0.0, Reaches::parameter, "btn_TabPercussion", "", 0.0f },
        { "cmb_SplitNote", 61.0, Reaches::parameter, "cmb_SplitNote", "", 12.0f / 36.0f },
        { "cmb_LimiterRatio", 2.0, Reaches::parameter, "cmb_LimiterRatio", "", 0.25f },
        { "sld_AmpSelection", 3.0, Reaches::parameter, "sld_AmpSelection", "", 1.0f },
        { "btn_OctUpperHi", 0.0, Reaches::parameter, "cmb_UpperOctave", "", 1.0f },
        { "btn_OctLowerLo", 0.0, Reaches::parameter, "cmb_LowerOctave", "", 0.0f },
        { "btn_OctUpper", 0.0, Reaches::parameter, "cmb_UpperOctave", "", 0.5f },
        { "btn_DbPresetUpper3", 0.0, Reaches::parameter, "cmb_UpperPreset", "", 3.0f / 11.0f },
        { "btn_DbPresetLowerA", 0.0, Reaches::parameter, "cmb_LowerPreset", "", 10.0f / 11.0f },
        { "btn_DbPresetLowerB", 0.0, Reaches::parameter, "cmb_LowerPreset", "", 1.0f },

        // Global keys: "v as text" or "v as integer text".
        { "cmb_GlobalTuning", 12.0, Reaches::globalKey, "GlobalTuning", "12" },
        { "cmb_MidiChannelUpper", 5.0, Reaches::globalKey, "MidiChannelUpper", "5" },
        { "btn_ReceiveMidiPC", 0.0, Reaches::globalKey, "ReceiveMidiPC", "0" },
        { "cmb_SustainPedalFunction", 4.0, Reaches::globalKey, "SustainPedalFunction", "4" },
        { "btn_SendCCsnapshot", 0.5, Reaches::globalKey, "SendCCsnapshot", "0.5" },
        { "btn_EnableBackgroundAudio", 1.0, Reaches::globalKey, "EnableBackgroundAudio", "1" },
        { "btn_SessionRecorder", 1.0, Reaches::globalKey, "SessionRecorder", "1" },
        { "btn_AudioPlayer_AutoPlay", 0.0, Reaches::globalKey, "AudioPlayer_AutoPlay", "0" },
        { "btn_AudioPlayer_MMC", 1.0, Reaches::globalKey, "AudioPlayer_MMC", "1" },
        { "btn_DbView3", 0.0, Reaches::globalKey, "DrawbarViewType", "3" },
        { "cmb_WindowSize", 2.0, Reaches::globalKey, "WindowSize", "2" },

        // Pages.
        { "btn_Settings", 0.0, Reaches::page, "SETTINGS" },
        { "btn_MidiProcessor_open", 0.0, Reaches::page, "JAVASCRIPT MIDI PROCESSOR" },
        { "btn_MidiProcessor_close", 0.0, Reaches::page, "SETTINGS" },
        { "btn_Settings_close", 0.0, Reaches::page, "MAIN" },
        { "btn_ProgramFiles", 0.0, Reaches::page, "PROGRAMS" },
        { "btn_ProgramFiles_close", 0.0, Reaches::page, "MAIN" },
        { "btn_Edit", 0.0, Reaches::page, "EDIT ORGAN" },
        { "btn_Edit_Effects", 0.0, Reaches::page, "EDIT EFFECTS" },
        { "btn_Edit_close", 0.0, Reaches::page, "MAIN" },
        { "btn_Edit", 0.0, Reaches::page, "EDIT EFFECTS" },
        { "btn_Edit_Organ", 0.0, Reaches::page, "EDIT ORGAN" },
        // The device page's CLOSE returns to the page it was opened from
        // (SETTINGS, where its button lies). A plug-in has no device page:
        // its button leaves the page as it is.
        { "btn_CloseAudioMidiSettingsPanel", 0.0, Reaches::page, "SETTINGS" },
        { "btn_Edit_Effects", 0.0, Reaches::page, "EDIT EFFECTS" },
        { "btn_OpenDeviceSettings", 0.0, Reaches::page, "EDIT EFFECTS" },
        { "btn_CloseAudioMidiSettingsPanel", 0.0, Reaches::page, "EDIT EFFECTS" },
        { "btn_AudioPlayer", 0.0, Reaches::page, "AUDIO PLAYER" },
        { "btn_AudioPlayer_close", 0.0, Reaches::page, "MAIN" },
        { "btn_Help", 0.0, Reaches::page, "HELP" },
        { "btn_Help_close", 0.0, Reaches::page, "MAIN" },
        { "btn_Settings", 0.0, Reaches::page, "SETTINGS" },
        { "btn_Settings_Help", 0.0, Reaches::page, "HELP" },
        { "btn_Help_close", 0.0, Reaches::page, "SETTINGS" },
        { "btn_Audition_close", 0.0, Reaches::page, "MAIN" },

        // Windows and overlays.
        { "lbl_Logo", 0.0, Reaches::opens, "aboutScreen" },
        { "btn_Network_open", 0.0, Reaches::opens, "networkWindow" },
        { "btn_KeyboardShow", 0.0, Reaches::opens, "keyboardWindow" },
        { "btn_SubPreset_Add_Rotary", 0.0, Reaches::opens, "entryPopup" },

        // File choosers.
        { "btn_Audition_LoadMidifile", 0.0, Reaches::chooser, "Load Midi File" },
        { "btn_AudioPlayer_Load", 0.0, Reaches::chooser, "Select file to play" },
        { "btn_MidiMap_Import", 0.0, Reaches::chooser, "Import Map File" },
        { "btn_MidiMap_Export", 0.0, Reaches::chooser, "Export Map File" },

        // Nothing: an unknown ID, a network button that opens nothing, the
        // recorder's save and render without a loaded sequence.
        { "no_such_control", 1.0, Reaches::nothing, "" },
        { "btn_Network_Enable", 1.0, Reaches::nothing, "" },
        { "btn_Audition_SaveMidifile", 0.0, Reaches::nothing, "" },
        { "btn_Audition_RenderWAV", 0.0, Reaches::nothing, "" },
        { "btn_MidiMap_ResetSelected", 0.0, Reaches::nothing, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        fixture.lastChooser = {};
        const auto tabBefore = fixture.currentTabName();
        const auto volumeBefore = fixture.parameterValue ("sld_Volume");

        editor.handleControlClick (c.id, c.value);

        switch (c.kind)
        {
            case Reaches::parameter:
                EXPECT_NEAR (fixture.parameterValue (c.target), c.expectedValue, 1.0e-6f);
                break;
            case Reaches::globalKey:
                EXPECT_EQ (processor.getGlobalSetting (c.target, "<missing>"), c.expectedText);
                break;
            case Reaches::page:
                EXPECT_EQ (fixture.currentTabName(), c.target);
                break;
            case Reaches::opens:
                ASSERT_NE (editorOverlay (editor, c.target), nullptr);
                EXPECT_TRUE (editorOverlay (editor, c.target)->isVisible());
                break;
            case Reaches::chooser:
                EXPECT_EQ (fixture.lastChooser.title, c.target);
                break;
            case Reaches::nothing:
                EXPECT_EQ (fixture.lastChooser.title, "");
                EXPECT_EQ (fixture.currentTabName(), tabBefore);
                EXPECT_EQ (fixture.parameterValue ("sld_Volume"), volumeBefore);
                break;
        }
    }

    // The live effects of some keys.
    EXPECT_EQ (processor.midiChannelUpper.load(), 5);
    EXPECT_FALSE (processor.receiveMidiPC.load());
    EXPECT_TRUE (processor.sessionRecorderEnabled.load());
    EXPECT_TRUE (processor.sessionRecorder->isRecording());
    EXPECT_EQ (editor.getWidth(), 870) << "cmb_WindowSize resizes the window";
    EXPECT_TRUE (processor.keyboardWindowOpen.load()) << "btn_KeyboardShow inverts the flag";
    processor.keyboardWindowOpen = false;
}

TEST (EditorDispatch, AKnobTurnedOnScreenChangesTheParameterTellsTheHostAndSendsItsController)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    HostListener host;
    processor.addListener (&host);

    // The user turns the volume knob: the control reports, the dispatcher
    // routes, the parameter changes through the host.
    auto* knob = fixture.control<juce::Slider> ("sld_Volume");
    knob->setValue (0.3, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (fixture.parameterValue ("sld_Volume"), 0.3f);
    ASSERT_EQ (host.changes.size(), 1);
    EXPECT_EQ (host.changes[0].first, 0);
    EXPECT_FLOAT_EQ (host.changes[0].second, 0.3f);

    // Its controller goes to the MIDI output: volume is mapped to CC 7.
    juce::MidiBuffer output;
    processor.midiOut.drainInto (output);
    ASSERT_EQ (output.getNumEvents(), 1);
    const auto message = (*output.begin()).getMessage();
    EXPECT_TRUE (message.isControllerOfType (7));
    EXPECT_EQ (message.getControllerValue(), (int) (127 * 0.3f));

    // The processor answers with "UpdateParameter=0"; the knob keeps its
    // value and reports nothing again.
    processorTest::deliverMessages();
    EXPECT_NEAR (knob->getValue(), 0.3, 1.0e-7);
    EXPECT_EQ (host.changes.size(), 1);

    // A choice control: item 2 of the limiter ratio is value 1 of 0..4.
    uiTest::chooseItem (*fixture.control<TylCustomComboBox> ("cmb_LimiterRatio"), 1);
    EXPECT_FLOAT_EQ (fixture.parameterValue ("cmb_LimiterRatio"), 0.25f);

    processor.removeListener (&host);
    (void) editor;
}

TEST (EditorDispatch, ProgramButtonsStepThroughTheBankAndKeepToItsEnds)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    const int programCount = processor.programBank->getPrograms().size();

    editor.handleControlClick ("cmb_SelectProgram", 1.0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    editor.handleControlClick ("btn_Prev", 0.0);
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "no program before the first";

    editor.handleControlClick ("btn_Next", 0.0);
    EXPECT_EQ (processor.getCurrentProgram(), 1);

    editor.handleControlClick ("cmb_SelectProgram", programCount);
    editor.handleControlClick ("btn_Next", 0.0);
    EXPECT_EQ (processor.getCurrentProgram(), programCount - 1) << "no program after the last";

    // Without a selected row the row buttons do nothing ...
    editor.handleControlClick ("btn_Program_Delete", 0.0);
    EXPECT_FALSE (editor.dialog->isVisible());

    // ... with one, Delete asks first.
    editor.programPage->selectedProgramRow = 1;
    editor.handleControlClick ("btn_Program_Delete", 0.0);
    EXPECT_EQ (editor.dialog->type, TylDialogWindow::question);
    EXPECT_EQ (editor.dialog->title, "DELETE PROGRAM?");
    editor.dialog->onClose (true);
    EXPECT_EQ (processor.programBank->getPrograms().size(), programCount - 1);

    editor.handleControlClick ("btn_Program_PC_Auto", 0.0);
    EXPECT_EQ (processor.programBank->getPrograms().getReference (2).programChange, 2);
    editor.handleControlClick ("btn_Program_PC_AllOff", 0.0);
    EXPECT_EQ (processor.programBank->getPrograms().getReference (2).programChange, -1);
}

TEST (EditorDispatch, ScriptSwitchFallsBackOffWhenTheScriptDoesNotRun)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    // The script processor's first tab is empty: nothing runs.
    editor.handleControlClick ("btn_MidiProcessor_Enable", 1.0);

    EXPECT_EQ (processor.getGlobalSetting ("MidiProcessor_Enable", {}), "0");
    EXPECT_FALSE (processor.midiProcessorEnabled.load());

    int switches = 0;
    for (auto* button : fixture.ui().switchButtons)
        if (button->getComponentID() == "btn_MidiProcessor_Enable")
        {
            EXPECT_FALSE (button->getToggleState());
            ++switches;
        }
    EXPECT_EQ (switches, 2);

    // A script that makes a directive runs, and its file is remembered.
    const auto script = juce::File::createTempFile (".js");
    script.replaceWithText ("MRV.fromCC(1).toCC(11);\n");
    ASSERT_TRUE (processor.jsProcessor->loadScript (juce::URL (script), false));

    editor.handleControlClick ("btn_MidiProcessor_Enable", 1.0);
    EXPECT_EQ (processor.getGlobalSetting ("MidiProcessor_Enable", {}), "1");
    EXPECT_EQ (processor.getGlobalSetting ("MidiProcessor_Script", {}), juce::URL (script).toString (false));
    EXPECT_TRUE (fixture.control<juce::Button> ("btn_MidiProcessor_Enable")->getToggleState());
    script.deleteFile();
}

// The script RUN started is kept by its file: a saved script runs again at
// the next start with RUN on. A script that was never saved has no file to
// keep: while it runs the status line says so, and the next start runs the
// script last run from a file; with none, it finds RUN off (as the help
// page says).
TEST (EditorDispatch, ARunningScriptIsKeptByItsFileAcrossARestart)
{
    ScratchConfigHome home;
    const auto saved = home.getFolder().getChildFile ("pedal rules.js");
    const juce::String savedScript = "MRV.fromCC(7).toCC(11);\n";

    auto runSwitches = [] (editorTest::OneStart& start)
    {
        juce::Array<bool> states;
        for (auto* button : start.editor->pluginUI->switchButtons)
            if (button->getComponentID() == "btn_MidiProcessor_Enable")
                states.add (button->getToggleState());
        return states;
    };

    {
        SCOPED_TRACE ("typed, saved, RUN");
        editorTest::OneStart start;
        auto& scripts = *start.processor->jsProcessor;
        start.editor->pluginUI->selectPanelById ("panel_midi_processor");   // typed on the script page
        start.editor->processorViews->getScriptView()->getCurrentDocument()->insertText (0, savedScript);
        ASSERT_TRUE (scripts.saveCurrentScriptAs (juce::URL (saved)));   // the Save as chooser's answer
        start.editor->handleControlClick ("btn_MidiProcessor_Enable", 1.0);
        ASSERT_TRUE (start.processor->midiProcessorEnabled.load());
    }
    {
        SCOPED_TRACE ("the next start");
        editorTest::OneStart start;
        auto& scripts = *start.processor->jsProcessor;
        EXPECT_TRUE (start.processor->midiProcessorEnabled.load());
        EXPECT_EQ (runSwitches (start), juce::Array<bool> ({ true, true }));
        EXPECT_EQ (scripts.getCurrentScriptText(), savedScript);
        EXPECT_EQ (scripts.getCurrentScriptPath(), saved.getFullPathName());
        EXPECT_EQ (scripts.getDirectives().size(), 1u);

        start.editor->pluginUI->selectPanelById ("panel_midi_processor");
        ASSERT_NE (start.editor->processorViews->getScriptView(), nullptr);
        auto& view = *start.editor->processorViews->getScriptView();
        EXPECT_EQ (view.getStatusLine().getText(), saved.getFullPathName());

        // Now a script typed in a new tab, never saved, and RUN switched off and on.
        scripts.newScriptTab (false);
        view.getCurrentDocument()->insertText (0, "MRV.fromCC(1).toCC(2);\nMRV.fromCC(3).toCC(4);\n");
        start.editor->handleControlClick ("btn_MidiProcessor_Enable", 0.0);
        start.editor->handleControlClick ("btn_MidiProcessor_Enable", 1.0);
        ASSERT_TRUE (start.processor->midiProcessorEnabled.load());
        EXPECT_EQ (scripts.getDirectives().size(), 2u);
        EXPECT_EQ (view.getStatusLine().getText(), "New Script (unsaved)") << "what runs, not the file before";
        EXPECT_EQ (start.processor->getGlobalSetting ("MidiProcessor_Script", {}), juce::URL (saved).toString (false))
            << "the saved script stays remembered";
    }
    {
        SCOPED_TRACE ("the start after");
        editorTest::OneStart start;
        auto& scripts = *start.processor->jsProcessor;
        EXPECT_TRUE (start.processor->midiProcessorEnabled.load());
        EXPECT_EQ (runSwitches (start), juce::Array<bool> ({ true, true }));
        EXPECT_EQ (scripts.getCurrentScriptText(), savedScript);
        EXPECT_EQ (scripts.getDirectives().size(), 1u);

        // Only a script never saved, from a first start on: nothing to keep.
        start.processor->setGlobalSetting ("MidiProcessor_Script", {});
        scripts.newScriptTab (false);
        scripts.setScriptText ("MRV.fromCC(1).toCC(2);\n");
        start.editor->handleControlClick ("btn_MidiProcessor_Enable", 0.0);
        start.editor->handleControlClick ("btn_MidiProcessor_Enable", 1.0);
        ASSERT_TRUE (start.processor->midiProcessorEnabled.load());
        EXPECT_EQ (scripts.getStatusLineText(), "New Script (unsaved)");
    }
    {
        SCOPED_TRACE ("and the start after that");
        editorTest::OneStart start;
        auto& scripts = *start.processor->jsProcessor;
        EXPECT_FALSE (start.processor->midiProcessorEnabled.load());
        EXPECT_EQ (start.processor->getGlobalSetting ("MidiProcessor_Enable", {}), "0");
        EXPECT_EQ (runSwitches (start), juce::Array<bool> ({ false, false }));
        EXPECT_TRUE (scripts.getDirectives().empty());
        EXPECT_EQ (scripts.getCurrentScriptText(), "");
    }
}

TEST (EditorDispatch, AuditionAndPlayerButtons)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    // Closing the audition with the recorder off keeps the recording.
    juce::MidiFile song;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    song.setTicksPerQuarterNote (480);
    song.addTrack (track);
    ASSERT_TRUE (processor.midiFilePlayer->loadMidiFile (song).wasOk());

    editor.handleControlClick ("btn_Audition_Play", 1.0);
    EXPECT_TRUE (processor.midiFilePlayer->isPlaying());
    editor.handleControlClick ("btn_Audition_Play", 0.0);
    EXPECT_FALSE (processor.midiFilePlayer->isPlaying());

    // Offered once a sequence is loaded; with nothing recorded it says so.
    editor.handleControlClick ("btn_Audition_SaveMidifile", 0.0);
    EXPECT_EQ (editor.dialog->title, "NOTHING RECORDED");

    fixture.ui().selectTabByName ("AUDITION");
    editor.handleControlClick ("btn_Audition_close", 0.0);
    EXPECT_TRUE (processor.midiFilePlayer->isLoaded());
    EXPECT_FLOAT_EQ (editor.sessionRecorderPage->auditionViewButton->getAlpha(), 0.4f);
    EXPECT_EQ (fixture.currentTabName(), "MAIN");

    // With the recorder on, Discard drops the sequence and records afresh.
    processor.sessionRecorderEnabled = true;
    editor.handleControlClick ("btn_Audition_Discard", 0.0);
    EXPECT_FALSE (processor.midiFilePlayer->isLoaded());
    EXPECT_TRUE (processor.sessionRecorder->isRecording());
    processor.setSessionRecorderEnabled (false);

    // The player's volume, song choice and solo switches.
    editor.handleControlClick ("sld_AudioPlayer_Volume", 0.8);
    EXPECT_FLOAT_EQ (processor.audioPlayer->gain.load(), 0.8f);
    editor.handleControlClick ("btn_AudioPlayer_Solo_R", 1.0);
    EXPECT_TRUE (processor.audioPlayer->soloRight.load());
    EXPECT_FALSE (processor.audioPlayer->soloLeft.load());

    // Main page's aux play works like the player's own play button: with no
    // song there is nothing to start, and the buttons are told.
    editor.handleControlClick ("btn_AudioPlayer_AuxPlay", 1.0);
    EXPECT_FALSE (processor.audioPlayer->isPlaying());
    fixture.control<juce::Button> ("btn_AudioPlayer_Play")->setToggleState (true, juce::dontSendNotification);
    processorTest::deliverMessages();
    EXPECT_FALSE (fixture.control<juce::Button> ("btn_AudioPlayer_Play")->getToggleState()) << "UpdateAudioPlayer followed";

    // The MIDI monitor button shows and hides the monitor.
    editor.handleControlClick ("btn_Show_MidiMonitor", 0.0);
    EXPECT_TRUE (editor.processorViews->getMidiMonitorView()->isVisible());
    editor.handleControlClick ("btn_Show_MidiMonitor", 0.0);
    EXPECT_FALSE (editor.processorViews->getMidiMonitorView()->isVisible());
}

TEST (EditorDispatch, SubPresetsLoadByNameAndResetCannotBeDeleted)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    auto* presets = fixture.control<TylCustomComboBox> ("cmb_SubPreset_Rotary");
    ASSERT_NE (presets, nullptr);

    // Nothing selected yet.
    editor.handleControlClick ("btn_SubPreset_Del_Rotary", 0.0);
    EXPECT_EQ (editor.dialog->type, TylDialogWindow::selfClosingInformation);
    EXPECT_EQ (editor.dialog->text, "Please select a Preset from the list.");

    // Choosing "Reset" restores the rotary defaults.
    fixture.processorSide().set ("sld_RotaryHornFast", 0.9f);
    uiTest::chooseItem (*presets, 0);
    EXPECT_FLOAT_EQ (fixture.parameterValue ("sld_RotaryHornFast"), 0.5f);
    EXPECT_EQ (editor.editEffectsPage->lastSubPresetName, "Reset");

    editor.handleControlClick ("btn_SubPreset_Del_Rotary", 0.0);
    EXPECT_EQ (editor.dialog->title, "ERROR");
    EXPECT_EQ (editor.dialog->text, "This item can't be deleted.");

    // Another name asks first and deletes when confirmed.
    presets->setSelectedId (2);
    editor.handleControlClick ("btn_SubPreset_Del_Rotary", 0.0);
    EXPECT_EQ (editor.dialog->type, TylDialogWindow::question);
    EXPECT_EQ (editor.dialog->title, "ARE YOU SURE?");
    EXPECT_EQ (editor.dialog->text, "Delete <Classic Cabinet> from the list?");
    editor.dialog->onClose (true);
    EXPECT_FALSE (EffectSubPresets::getSubPresetNames (processor.subPresetFolder, EffectSubPresets::rotaryFileName)
                      .contains ("Classic Cabinet"));
    EXPECT_NE (presets->getItemText (1), "Classic Cabinet");

    // A stored preset applies its values.
    EffectSubPresets::ValueMap values { { "sld_RotaryHornFast", "0.25" } };
    ASSERT_TRUE (EffectSubPresets::writeSubPreset (processor.subPresetFolder, EffectSubPresets::rotaryFileName, "Fat Leslie", values));
    editor.editEffectsPage->fillSubPresetCombos();
    ASSERT_EQ (presets->getItemText (presets->getNumItems() - 1), "Fat Leslie");
    uiTest::chooseItem (*presets, presets->getNumItems() - 1);
    EXPECT_FLOAT_EQ (fixture.parameterValue ("sld_RotaryHornFast"), 0.25f);
}

TEST (EditorDispatch, MapResetAsksFirst)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();

    auto& map = *fixture.processor().midiMapManager;
    auto changed = map.getEntry (0);
    changed.defaultCC = 30;
    map.setEntryMapping (0, changed);

    editor.handleControlClick ("btn_MidiMap_ResetAll", 0.0);
    EXPECT_EQ (editor.dialog->title, "RESET MAP?");
    EXPECT_EQ (editor.dialog->text, "Are you sure you want to reset the whole MIDI MAP to factory defaults?");
    editor.dialog->onClose (false);
    EXPECT_EQ (map.getEntry (0).defaultCC, 30);
    editor.dialog->onClose (true);
    EXPECT_EQ (map.getEntry (0).defaultCC, 7);
}
