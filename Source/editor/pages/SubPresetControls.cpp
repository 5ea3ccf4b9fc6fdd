// The rotary and reverb sub-presets of the EDIT EFFECTS page: a list of
// "Reset" (the kind's defaults) and the stored names, with store and delete
// buttons. Names typed here become Name attributes of the sub-preset files.

#include "editor/pages/EditEffectsPage.h"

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

void EditEffectsPage::fillSubPresetCombos()
{
    for (const auto& list : subPresetLists)
    {
        auto* combo = dynamic_cast<TylCustomComboBox*> (context.findOnPanel ("panel_edit_effects", list.comboId));

        if (combo == nullptr)
            continue;

        const auto names = processor.getSubPresetNames (list.fileName);

        combo->clear();
        combo->addItem (EffectSubPresets::resetPresetName, 1, resetItemColour.getARGB());

        for (int index = 0; index < names.size(); ++index)
            combo->addItem (names[index], index + 2);
    }
}

void EditEffectsPage::showSaveSubPresetEntry (const juce::String& buttonId)
{
    context.showEntryPopup (maximumNameLength, {}, entryBackdrop, "Save Preset as: ", lastSubPresetName, entryWidth, entryHeight,
                                 [this, buttonId] (const juce::String& name) { subPresetNameEntered (buttonId, name); });
}

void EditEffectsPage::subPresetNameEntered (const juce::String& buttonId, const juce::String& name)
{
    if (name.trim().isEmpty())
        return;

    if (name == EffectSubPresets::resetPresetName)
    {
        context.dialog.show (TylDialogWindow::selfClosingInformation, "ERROR", "Please type a different name.", {});
        return;
    }

    if (! isAcceptableName (name))
    {
        context.dialog.show (TylDialogWindow::error, "ERROR",
                      "A preset name can have up to " + juce::String (maximumNameLength)
                          + " characters, without / or \\ or control characters.",
                      {});
        return;
    }

    lastSubPresetName = name;

    if (const auto stored = processor.storeSubPreset (kindOfAddButton (buttonId), name); stored.failed())
        context.dialog.show (TylDialogWindow::error, PageContext::notChangedTitle, stored.getErrorMessage(), {});

    fillSubPresetCombos();
}

void EditEffectsPage::subPresetDeleteConfirmed (const juce::String& name, int kind, bool confirmed)
{
    if (! confirmed)
        return;

    const auto fileName = EffectSubPresets::getKindFileName (kind);

    if (name != EffectSubPresets::resetPresetName && fileName.isNotEmpty())
        if (const auto deleted = processor.deleteSubPreset (fileName, name); deleted.failed())
            context.dialog.show (TylDialogWindow::error, PageContext::notChangedTitle, deleted.getErrorMessage(), {});

    fillSubPresetCombos();
}

void EditEffectsPage::confirmSubPresetDelete (const juce::String& buttonId)
{
    juce::String comboId;
    const int kind = subPresetKindOf (buttonId, comboId);
    auto* combo = kind >= 0 ? dynamic_cast<TylCustomComboBox*> (context.findOnPanel ("panel_edit_effects", comboId)) : nullptr;

    if (combo == nullptr)
        return;

    const auto name = selectedItemText (*combo);

    if (name.isEmpty())
    {
        context.dialog.show (TylDialogWindow::selfClosingInformation, "ERROR", "Please select a Preset from the list.", {});
    }
    else if (name == EffectSubPresets::resetPresetName)
    {
        context.dialog.show (TylDialogWindow::selfClosingInformation, "ERROR", "This item can't be deleted.", {});
    }
    else
    {
        context.dialog.show (TylDialogWindow::question, "ARE YOU SURE?", "Delete <" + name + "> from the list?",
                             [this, name, kind] (bool confirmed)
                             {
                                 if (confirmed)
                                     subPresetDeleteConfirmed (name, kind, true);
                             });
    }
}

void EditEffectsPage::selectSubPreset (const juce::String& comboId)
{
    juce::String listId;
    const int kind = subPresetKindOf (comboId, listId);
    auto* combo = kind >= 0 ? dynamic_cast<TylCustomComboBox*> (context.findOnPanel ("panel_edit_effects", listId)) : nullptr;

    if (combo == nullptr)
        return;

    const auto name = selectedItemText (*combo);
    processor.loadSubPreset (kind, name);
    lastSubPresetName = name;
}
