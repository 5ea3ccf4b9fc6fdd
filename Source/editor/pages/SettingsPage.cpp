// The settings page: the instrument-wide preferences live in the global
// settings file, not in programs. When the editor opens, every control shows
// its stored value; the dispatcher writes changes back (PluginEditorDispatch.cpp).

#include "editor/PluginEditor.h"

namespace
{
struct StoredSetting
{
    const char* key;
    const char* defaultValue;
    const char* controlId;
};

// In the order they are read. Switches store "1" or "0", combo boxes the
// item ID of their choice.
const StoredSetting settingsShownOnOpen[] = {
    { "GlobalTuning", "11", "cmb_GlobalTuning" },
    { "MidiChannelUpper", "1", "cmb_MidiChannelUpper" },
    { "MidiChannelLower", "2", "cmb_MidiChannelLower" },
    { "MidiChannelPedal", "3", "cmb_MidiChannelPedal" },
    { "ReceiveMidiPC", "1", "btn_ReceiveMidiPC" },
    { "ReceiveMidiCC", "1", "btn_ReceiveMidiCC" },
    { "UseAftertouch", "0", "btn_UseAftertouch" },
    { "SustainPedalFunction", "1", "cmb_SustainPedalFunction" },
    { "SwellPedalCurve", "1", "cmb_SwellPedalCurve" },
    { "DbPresetOctave", "0", "btn_DbPresetOctave" },
    { "SendCCsnapshot", "0", "btn_SendCCsnapshot" },
    { "EnableBackgroundAudio", "0", "btn_EnableBackgroundAudio" },
    { "SessionRecorder", "0", "btn_SessionRecorder" },
};

const StoredSetting settingsShownAfterScripts[] = {
    { "WindowSize", "3", "cmb_WindowSize" },
    { "AudioPlayer_AutoPlay", "1", "btn_AudioPlayer_AutoPlay" },
    { "AudioPlayer_MMC", "1", "btn_AudioPlayer_MMC" },
};

constexpr const char* drawbarViewKey = "DrawbarViewType";
constexpr const char* defaultDrawbarView = "1";
}

void PluginProjectAudioProcessorEditor::bindSettingsControls()
{
    if (pluginUI == nullptr)
        return;

    // The leading integer of the text; text without one reads 0 (a switch
    // off, no combo item).
    auto show = [this] (const StoredSetting& setting)
    {
        const int stored = processor->getGlobalSetting (setting.key, setting.defaultValue).getIntValue();
        pluginUI->setParameterValue (setting.controlId, stored);
    };

    for (const auto& setting : settingsShownOnOpen)
        show (setting);

    // The script switch shows whether the script processor really runs.
    pluginUI->setParameterValue ("btn_MidiProcessor_Enable", processor->midiProcessorEnabled.load() ? 1.0 : 0.0);

    for (const auto& setting : settingsShownAfterScripts)
        show (setting);

    buildDrawbarView (processor->getGlobalSetting (drawbarViewKey, defaultDrawbarView).getIntValue());
}
