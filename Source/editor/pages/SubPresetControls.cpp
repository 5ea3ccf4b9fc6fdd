// The rotary and reverb sub-presets of the EDIT EFFECTS page: a list of
// "Reset" (the kind's defaults) and the stored names, with store and delete
// buttons. Names typed here become Name attributes of the sub-preset files.

#include "editor/PluginEditor.h"

#include "parameters/EffectSubPresets.h"

namespace
{
const juce::Colour resetItemColour { 0xFFFF0000 };
const juce::Colour entryBackdrop { 0xF0242420 };
constexpr int entryWidth = 560, entryHeight = 36;

// Long enough for any name a player types, short enough for the list and
// the file to stay readable.
constexpr int maximumNameLength = 64;

// Names reach the sub-preset files: no path separators, no control
// characters, no more than maximumNameLength characters.
bool isAcceptableName (const juce::String& name)
{
    if (name.length() > maximumNameLength || name.containsAnyOf ("/\\"))
        return false;

    for (auto character : name)
        if (character < 0x20 || character == 0x7F)
            return false;

    return true;
}

struct SubPresetList
{
    const char* comboId;
    const char* fileName;
};

// Refilled in this order.
const SubPresetList subPresetLists[] = {
    { "cmb_SubPreset_Reverb", EffectSubPresets::reverbFileName },
    { "cmb_SubPreset_Rotary", EffectSubPresets::rotaryFileName },
};

int kindOfAddButton (const juce::String& buttonId)
{
    return buttonId.endsWith ("Reverb") ? EffectSubPresets::reverbKind : EffectSubPresets::rotaryKind;
}
}

void PluginProjectAudioProcessorEditor::fillSubPresetCombos()
{
    for (const auto& list : subPresetLists)
    {
        auto* combo = dynamic_cast<TylCustomComboBox*> (pageContext->findOnPanel ("panel_edit_effects", list.comboId));

        if (combo == nullptr)
            continue;

        const auto names = EffectSubPresets::getSubPresetNames (processor->subPresetFolder, list.fileName);

        combo->clear();
        combo->addItem (EffectSubPresets::resetPresetName, 1, resetItemColour.getARGB());

        for (int index = 0; index < names.size(); ++index)
            combo->addItem (names[index], index + 2);
    }
}

void PluginProjectAudioProcessorEditor::showSaveSubPresetEntry (const juce::String& buttonId)
{
    pageContext->showEntryPopup (maximumNameLength, {}, entryBackdrop, "Save Preset as: ", lastSubPresetName, entryWidth, entryHeight,
                                 [this, buttonId] (const juce::String& name) { subPresetNameEntered (buttonId, name); });
}

void PluginProjectAudioProcessorEditor::subPresetNameEntered (const juce::String& buttonId, const juce::String& name)
{
    if (name.trim().isEmpty())
        return;

    if (name == EffectSubPresets::resetPresetName)
    {
        dialog->show (TylDialogWindow::selfClosingInformation, "ERROR", "Please type a different name.", {});
        return;
    }

    if (! isAcceptableName (name))
    {
        dialog->show (TylDialogWindow::error, "ERROR",
                      "A preset name can have up to " + juce::String (maximumNameLength)
                          + " characters, without / or \\ or control characters.",
                      {});
        return;
    }

    lastSubPresetName = name;

    if (! EffectSubPresets::storeSubPreset (processor->subPresetFolder, kindOfAddButton (buttonId), name,
                                            processor->getParameters()))
        dialog->show (TylDialogWindow::error, "FILE ERROR", "The preset <" + name + "> could not be stored.", {});

    fillSubPresetCombos();
}

void PluginProjectAudioProcessorEditor::subPresetDeleteConfirmed (const juce::String& name, int kind, bool confirmed)
{
    if (! confirmed)
        return;

    const auto fileName = EffectSubPresets::getKindFileName (kind);

    if (name != EffectSubPresets::resetPresetName && fileName.isNotEmpty())
        EffectSubPresets::deleteSubPreset (processor->subPresetFolder, fileName, name);

    fillSubPresetCombos();
}
