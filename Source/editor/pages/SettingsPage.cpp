// The settings page: the instrument-wide preferences live in the global
// settings file, not in programs.

#include "editor/pages/SettingsPage.h"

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
}

SettingsPage::SettingsPage (PageContext& pageContext)
    : context (pageContext),
      processor (pageContext.processor)
{
}

void SettingsPage::showStoredSettings()
{
    // The leading integer of the text; text without one reads 0 (a switch
    // off, no combo item).
    auto show = [this] (const StoredSetting& setting)
    {
        const int stored = processor.getGlobalSetting (setting.key, setting.defaultValue).getIntValue();
        context.ui.setParameterValue (setting.controlId, stored);
    };

    for (const auto& setting : settingsShownOnOpen)
        show (setting);

    // The script switch shows whether the script processor really runs.
    context.ui.setParameterValue ("btn_MidiProcessor_Enable", processor.isMidiProcessorEnabled() ? 1.0 : 0.0);

    for (const auto& setting : settingsShownAfterScripts)
        show (setting);
}

int SettingsPage::getStoredDrawbarView() const
{
    return processor.getGlobalSetting (drawbarViewKey, defaultDrawbarView).getIntValue();
}

void SettingsPage::open()
{
    context.ui.selectTabByName ("SETTINGS");
}

void SettingsPage::showHelp()
{
    context.showHelpPage ("help_global_settings.htm");
}

void SettingsPage::openDeviceSettings()
{
    deviceSettingsReturnTab = context.ui.tabs->getCurrentTabIndex();
    context.ui.selectTabByName ("DEVICE SETTINGS");
}

void SettingsPage::closeDeviceSettings()
{
    if (deviceSettingsReturnTab >= 0)
        context.selectTabIndex (deviceSettingsReturnTab);
    else
        open();
}

void SettingsPage::storeValue (const char* key, double value)
{
    processor.setGlobalSetting (key, valueText (value));
}

void SettingsPage::storeSwitch (const char* key, double value)
{
    processor.setGlobalSetting (key, integerText (value));
}

void SettingsPage::switchSessionRecorder (double value)
{
    storeSwitch ("SessionRecorder", value);
    processor.switchSessionRecorder (value > 0.0);
}

int SettingsPage::storeWindowSize (double value)
{
    storeSwitch ("WindowSize", value);
    return (int) value;
}
