// The EDIT ORGAN page: its lists and its help.

#include "editor/pages/EditOrganPage.h"

namespace
{
constexpr int splitNoteLowest = 48;
constexpr int splitNoteHighest = 84;
const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
}

EditOrganPage::EditOrganPage (PageContext& pageContext)
    : context (pageContext),
      processor (pageContext.processor)
{
    createCoverMask();
    fillGeneratorList();
    fillSplitNoteList();
}

void EditOrganPage::showHelp()
{
    context.showHelpPage ("help_edit_organ.htm");
}

void EditOrganPage::fillGeneratorList()
{
    if (auto* generatorBox = dynamic_cast<TylCustomComboBox*> (context.findOnPanel ("panel_edit_organ", "cmb_Generator")))
    {
        generatorBox->clear();
        const auto modelNames = processor.getGeneratorModelNames();

        for (int model = 0; model < modelNames.size(); ++model)
            generatorBox->addItem (modelNames[model], model + 1);
    }
}

void EditOrganPage::fillSplitNoteList()
{
    if (auto* splitBox = dynamic_cast<TylCustomComboBox*> (context.findOnPanel ("panel_edit_organ", "cmb_SplitNote")))
    {
        for (int note = splitNoteLowest; note <= splitNoteHighest; ++note)
            splitBox->addItem (juce::String (note) + " (" + noteNames[note % 12] + juce::String (note / 12) + ")", note + 1);
    }
}
