#include "editor/EditorTestSupport.h"

#include "parameters/EffectSubPresets.h"
#include "support/StoredFileLockHolder.h"
#include "ui/controls/ControlTestHelpers.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
juce::StringArray itemsOf (TylCustomComboBox& box)
{
    juce::StringArray texts;

    for (int index = 0; index < box.getNumItems(); ++index)
        texts.add (box.getItemText (index));

    return texts;
}

juce::File presetFile (PluginProjectAudioProcessor& processor, const char* fileName)
{
    return juce::File (processor.subPresetFolder).getChildFile (fileName);
}

// Types a name into the store entry as the user would and presses OK.
void storeAs (PluginProjectAudioProcessorEditor& editor, const char* buttonId, const juce::String& name)
{
    editor.handleControlClick (buttonId, 0.0);
    ASSERT_NE (editor.entryPopup, nullptr);
    editor.entryPopup->getTextField().setText (name, juce::dontSendNotification);
    editor.entryPopup->acceptEntry();
}
}

TEST (SubPresetControls, ListsResetInRedThenTheStoredNames)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& processor = fixture.processor();

    // An empty reverb file: "Reset" alone.
    ASSERT_TRUE (presetFile (processor, EffectSubPresets::reverbFileName)
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<REV_Presets.xml/>\n"));
    fixture.openEditor();

    auto* rotary = fixture.control<TylCustomComboBox> ("cmb_SubPreset_Rotary");
    auto* reverb = fixture.control<TylCustomComboBox> ("cmb_SubPreset_Reverb");
    ASSERT_NE (rotary, nullptr);
    ASSERT_NE (reverb, nullptr);

    EXPECT_EQ (itemsOf (*reverb), juce::StringArray { "Reset" });

    auto rotaryNames = EffectSubPresets::getSubPresetNames (processor.subPresetFolder, EffectSubPresets::rotaryFileName);
    rotaryNames.insert (0, "Reset");
    EXPECT_EQ (itemsOf (*rotary), rotaryNames);
    EXPECT_EQ (rotary->getItemId (0), 1);
    EXPECT_EQ (rotary->getItemId (2), 3);
    EXPECT_EQ (rotary->getItem (0)->findColour (juce::Label::textColourId), juce::Colour (0xFFFF0000));
}

TEST (SubPresetControls, StoresUnderATypedNameAndOverwritesThatName)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    auto* rotary = fixture.control<TylCustomComboBox> ("cmb_SubPreset_Rotary");
    auto* reverb = fixture.control<TylCustomComboBox> ("cmb_SubPreset_Reverb");
    const auto rotaryBefore = itemsOf (*rotary);

    // The entry asks with the last name used.
    editor.handleControlClick ("btn_SubPreset_Add_Reverb", 0.0);
    EXPECT_EQ (editor.entryPopup->getTitleLabel().getText(), "Save Preset as: ");
    EXPECT_EQ (editor.entryPopup->getTextField().getText(), "");

    fixture.processorSide().set ("sld_DigitalReverbDecay", 0.3456f);
    storeAs (editor, "btn_SubPreset_Add_Reverb", "Big Barn");
    EXPECT_EQ (itemsOf (*reverb).strings.getLast(), "Big Barn");
    EXPECT_EQ (itemsOf (*rotary), rotaryBefore);
    EXPECT_EQ (EffectSubPresets::readSubPreset (processor.subPresetFolder, EffectSubPresets::reverbFileName, "Big Barn")
                   .at ("sld_DigitalReverbDecay"), "0.346");

    editor.handleControlClick ("btn_SubPreset_Add_Reverb", 0.0);
    EXPECT_EQ (editor.entryPopup->getTextField().getText(), "Big Barn");

    // The same name again: new values, no second entry.
    const int entries = reverb->getNumItems();
    fixture.processorSide().set ("sld_DigitalReverbDecay", 0.5f);
    storeAs (editor, "btn_SubPreset_Add_Reverb", "Big Barn");
    EXPECT_EQ (reverb->getNumItems(), entries);
    EXPECT_EQ (EffectSubPresets::readSubPreset (processor.subPresetFolder, EffectSubPresets::reverbFileName, "Big Barn")
                   .at ("sld_DigitalReverbDecay"), "0.500");

    // Chosen from the list, it applies; "reset" is a name like any other.
    fixture.processorSide().set ("sld_DigitalReverbDecay", 0.9f);
    uiTest::chooseItem (*reverb, reverb->getNumItems() - 1);
    EXPECT_FLOAT_EQ (fixture.parameterValue ("sld_DigitalReverbDecay"), 0.5f);
    storeAs (editor, "btn_SubPreset_Add_Rotary", "reset");
    EXPECT_EQ (itemsOf (*rotary).strings.getLast(), "reset");

    // Nothing is left beside the files: each write was one rename.
    EXPECT_EQ (juce::File (processor.subPresetFolder).findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST (SubPresetControls, RefusesNamesThatAreNoPresetNames)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    const auto file = presetFile (processor, EffectSubPresets::rotaryFileName);

    struct Case { juce::String name; juce::String message; };
    const Case cases[] = {
        { "Reset", "Please type a different name." },
        { "../../evil", "A preset name can have up to 64 characters, without / or \\ or control characters." },
        { "C:\\temp\\x", "A preset name can have up to 64 characters, without / or \\ or control characters." },
        { "line\nbreak", "A preset name can have up to 64 characters, without / or \\ or control characters." },
        { juce::String::repeatedString ("x", 65), "A preset name can have up to 64 characters, without / or \\ or control characters." },
        { "   ", "" },   // no name: nothing at all
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.quoted());
        const auto bytesBefore = file.loadFileAsString();
        editor.dialog->text = {};

        editor.editEffectsPage->subPresetNameEntered ("btn_SubPreset_Add_Rotary", c.name);
        EXPECT_EQ (editor.dialog->text, c.message);
        EXPECT_EQ (file.loadFileAsString(), bytesBefore);
    }

    // 64 characters are fine.
    editor.editEffectsPage->subPresetNameEntered ("btn_SubPreset_Add_Rotary", juce::String::repeatedString ("y", 64));
    EXPECT_TRUE (EffectSubPresets::getSubPresetNames (processor.subPresetFolder, EffectSubPresets::rotaryFileName)
                     .contains (juce::String::repeatedString ("y", 64)));
}

TEST (SubPresetControls, DeletesAfterAskingButNeverReset)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    auto* reverb = fixture.control<TylCustomComboBox> ("cmb_SubPreset_Reverb");
    const auto file = presetFile (processor, EffectSubPresets::reverbFileName);

    // "Reset" selected: refused, the file untouched.
    reverb->setSelectedId (1);
    const auto bytesBefore = file.loadFileAsString();
    editor.handleControlClick ("btn_SubPreset_Del_Reverb", 0.0);
    EXPECT_EQ (editor.dialog->text, "This item can't be deleted.");
    editor.editEffectsPage->subPresetDeleteConfirmed ("Reset", EffectSubPresets::reverbKind, true);
    EXPECT_EQ (file.loadFileAsString(), bytesBefore);

    // A stored name asks, and Cancel keeps it.
    const auto victim = reverb->getItemText (2);
    reverb->setSelectedId (3);
    editor.handleControlClick ("btn_SubPreset_Del_Reverb", 0.0);
    EXPECT_EQ (editor.dialog->text, "Delete <" + victim + "> from the list?");
    editor.dialog->onClose (false);
    EXPECT_TRUE (itemsOf (*reverb).contains (victim));

    editor.handleControlClick ("btn_SubPreset_Del_Reverb", 0.0);
    editor.dialog->onClose (true);
    EXPECT_FALSE (itemsOf (*reverb).contains (victim));
    EXPECT_FALSE (EffectSubPresets::getSubPresetNames (processor.subPresetFolder, EffectSubPresets::reverbFileName)
                      .contains (victim));
}

// Another program holds a sub-preset file's lock and hangs: a store and a
// delete are refused, titled as every refused change is, with the reason in
// the same words as the bank's; the file is as it was.
TEST (SubPresetControls, AStoreOrDeleteRefusedByAnotherProgramsLockSaysWhy)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    const auto file = presetFile (processor, EffectSubPresets::reverbFileName);
    const auto stored = EffectSubPresets::getSubPresetNames (processor.subPresetFolder, EffectSubPresets::reverbFileName);
    ASSERT_FALSE (stored.isEmpty());
    const auto bytesBefore = file.loadFileAsString();

    StoredFileLockHolder otherProgram (juce::Array<juce::File> { file });
    ASSERT_TRUE (otherProgram.isHolding());

    const auto held = juce::String ("another instance of MRV-II (or another program) is holding its lock file REV_Presets.xml.lock");

    storeAs (editor, "btn_SubPreset_Add_Reverb", "Big Barn");
    EXPECT_EQ (editor.dialog->title, "NOT CHANGED");
    EXPECT_TRUE (editor.dialog->text.startsWith ("The preset <Big Barn> was not stored: " + held)) << editor.dialog->text;
    EXPECT_TRUE (editor.dialog->text.endsWith (". Try again in a moment.")) << editor.dialog->text;

    editor.dialog->title = {};
    editor.editEffectsPage->subPresetDeleteConfirmed (stored[0], EffectSubPresets::reverbKind, true);
    EXPECT_EQ (editor.dialog->title, "NOT CHANGED");
    EXPECT_TRUE (editor.dialog->text.startsWith ("The preset <" + stored[0] + "> was not deleted: " + held)) << editor.dialog->text;

    EXPECT_EQ (file.loadFileAsString(), bytesBefore);
}
