/*
 * Tests the settings page: it shows stored global settings when the editor opens, shows defaults
 * when the keys are missing, and shows whether the processor runs scripts rather than what the
 * stored key says. Each ShownSetting row names a key, the text stored under it, the control's ID
 * and the value the control should show, and expectShown checks that value on a combo box or a
 * switch. Settings are written before openEditor, because the page takes its values as the editor
 * opens.
 */
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
struct ShownSetting
{
    const char* key;
    const char* stored;     // written before the editor opens; nullptr: missing
    const char* controlId;
    int shown;              // the combo's item ID, or 1 / 0 for a switch
};

void expectShown (EditorFixture& fixture, const ShownSetting& setting)
{
    SCOPED_TRACE (setting.controlId);

    // The control is looked up as a combo box first, then as a button; a switch counts as on for
    // any shown value above 0, and an ID that finds neither fails the row.
    if (auto* box = fixture.control<TylCustomComboBox> (setting.controlId))
        EXPECT_EQ (box->selectedId, setting.shown);
    else if (auto* button = fixture.control<juce::Button> (setting.controlId))
        EXPECT_EQ (button->getToggleState(), setting.shown > 0);
    else
        ADD_FAILURE() << "no control";
}
}

TEST (SettingsPage, ShowsTheStoredValuesWhenTheEditorOpens)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& processor = fixture.processor();

    // "3 (upper)" reads as 3, so the third drawbar view button is on, and the first one's switch
    // is off, which is checked after the loop.
    const ShownSetting cases[] = {
        { "GlobalTuning", "21", "cmb_GlobalTuning", 21 },
        { "MidiChannelUpper", "5", "cmb_MidiChannelUpper", 5 },
        { "MidiChannelLower", "17", "cmb_MidiChannelLower", 17 },
        { "MidiChannelPedal", "12", "cmb_MidiChannelPedal", 12 },
        { "ReceiveMidiPC", "0", "btn_ReceiveMidiPC", 0 },
        { "ReceiveMidiCC", "0", "btn_ReceiveMidiCC", 0 },
        { "UseAftertouch", "1", "btn_UseAftertouch", 1 },
        { "SustainPedalFunction", "7", "cmb_SustainPedalFunction", 7 },
        { "SwellPedalCurve", "4", "cmb_SwellPedalCurve", 4 },
        { "DbPresetOctave", "1", "btn_DbPresetOctave", 1 },
        { "SendCCsnapshot", "1", "btn_SendCCsnapshot", 1 },
        { "SessionRecorder", "1", "btn_SessionRecorder", 1 },
        { "WindowSize", "4", "cmb_WindowSize", 4 },
        { "AudioPlayer_AutoPlay", "0", "btn_AudioPlayer_AutoPlay", 0 },
        { "AudioPlayer_MMC", "0", "btn_AudioPlayer_MMC", 0 },
        // A text with a number in front reads as that number; one without as 0.
        { "DrawbarViewType", "3 (upper)", "btn_DbView3", 1 },
    };

    for (const auto& c : cases)
        processor.setGlobalSetting (c.key, c.stored);

    fixture.openEditor();

    for (const auto& c : cases)
        expectShown (fixture, c);

    EXPECT_FALSE (fixture.control<juce::Button> ("btn_DbView1")->getToggleState());
}

TEST (SettingsPage, MissingKeysShowTheirDefaults)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);

    // Nothing is stored in this test, so each control shows the value it has when its key is
    // absent; tuning item 11 is the one whose text is checked below.
    const ShownSetting defaults[] = {
        { "GlobalTuning", nullptr, "cmb_GlobalTuning", 11 },
        { "MidiChannelUpper", nullptr, "cmb_MidiChannelUpper", 1 },
        { "MidiChannelLower", nullptr, "cmb_MidiChannelLower", 2 },
        { "MidiChannelPedal", nullptr, "cmb_MidiChannelPedal", 3 },
        { "SustainPedalFunction", nullptr, "cmb_SustainPedalFunction", 1 },
        { "SwellPedalCurve", nullptr, "cmb_SwellPedalCurve", 1 },
        { "ReceiveMidiPC", nullptr, "btn_ReceiveMidiPC", 1 },
        { "ReceiveMidiCC", nullptr, "btn_ReceiveMidiCC", 1 },
        { "UseAftertouch", nullptr, "btn_UseAftertouch", 0 },
        { "DbPresetOctave", nullptr, "btn_DbPresetOctave", 0 },
        { "SendCCsnapshot", nullptr, "btn_SendCCsnapshot", 0 },
        { "WindowSize", nullptr, "cmb_WindowSize", 3 },
        { "AudioPlayer_AutoPlay", nullptr, "btn_AudioPlayer_AutoPlay", 1 },
        { "AudioPlayer_MMC", nullptr, "btn_AudioPlayer_MMC", 1 },
        { "DrawbarViewType", nullptr, "btn_DbView1", 1 },
    };

    fixture.openEditor();

    for (const auto& c : defaults)
        expectShown (fixture, c);

    EXPECT_EQ (fixture.control<TylCustomComboBox> ("cmb_GlobalTuning")->getText(), "A = 440 Hz (default)");
}

TEST (SettingsPage, TheScriptSwitchShowsWhetherScriptsRun)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& processor = fixture.processor();

    // The stored key says on, but the processor runs no script.
    processor.setGlobalSetting ("MidiProcessor_Enable", "1");
    // The stored key says on but the processor's field says off, so a switch that shows off
    // follows the field.
    processor.midiProcessorEnabled = false;
    fixture.openEditor();

    int switches = 0;
    // Two switches share this ID and both are counted, so the test fails if either page is missing
    // its switch.
    for (auto* button : fixture.ui().switchButtons)
        if (button->getComponentID() == "btn_MidiProcessor_Enable")
        {
            EXPECT_FALSE (button->getToggleState());
            ++switches;
        }

    EXPECT_EQ (switches, 2) << "the settings page's and the script page's";
}
