// The PROGRAMS page and the program menu: the table of the bank with its
// editable cells, favourite stars and row dragging, the row buttons' delete,
// the main page's program list and Write, and the menu's entries. Every
// change goes through the program bank, which rewrites its file and reads it
// back; the views are then rebuilt from the bank (refreshProgramList).

#include "editor/PluginEditor.h"

#include "ui/SharedResourceImages.h"
#include "ui/controls/ImgToggleButton.h"

#include <utility>

namespace
{
constexpr int favoriteColumn = 4;
constexpr int nameLength = 32;
constexpr int descriptionLength = 64;
constexpr int highestProgramChange = 127;

const juce::uint32 plainProgramColour = 0xFFF0F0F0;   // favourites keep the box's own text colour
const juce::Colour saveEntryBackground { 0xF02A2A2A };

constexpr const char* saveProgramNote = "Keep the same name to overwrite the current Program. "
                                        "Type a different name to create a new Program.";
constexpr const char* bankWriteFailed = "There was an error trying to save the Program Bank file.";

enum ProgramMenuItem
{
    importProgram = 1, exportProgram = 2, revertProgram = 3, initializeProgram = 4,
    importBank = 5, exportBank = 6, reloadFactoryBank = 7,
    exportV1Program = 10, importV1Program = 11, exportV1Bank = 12, importV1Bank = 13,
    cloudDownload = 20, cloudUpload = 21
};

// The favourite star: two frames, off above on.
constexpr int favoriteStarFrames = 2;
}

//==============================================================================
// The program list of the main page and the table of the program page

void PluginProjectAudioProcessorEditor::refreshProgramList (int rowToSelect)
{
    ProgramRows rows;

    {
        const juce::ScopedLock bankAccess (processor->programBankLock);

        // Another instance may have changed the bank since it was read.
        processor->programBank->reloadIfChangedElsewhere();

        const auto& programs = processor->programBank->getPrograms();
        rows.reserve ((size_t) programs.size());

        for (const auto& program : programs)
            rows.push_back ({ program.programID, program.name, program.description, program.favorite, program.programChange });
    }

    // An empty bank leaves both views as they were.
    if (rows.empty())
        return;

    if (programCombo != nullptr)
    {
        programCombo->clear();

        for (size_t index = 0; index < rows.size(); ++index)
            programCombo->addItem (rows[index].name, (int) index + 1, rows[index].favorite ? 0u : plainProgramColour);
    }

    // Selects the current program in both views once the table is refilled
    // (in the table, the row asked for when there is one, until a program is
    // applied).
    programRowToSelect = rowToSelect;
    programApplicationsAtRefresh = processor->programBank->programApplications.load();
    sendActionMessage ("ProgramChanged");
    refreshProgramTable (rows, rowToSelect);
}

void PluginProjectAudioProcessorEditor::refreshProgramTable (const ProgramRows& rows, int rowToSelect)
{
    auto* list = pluginUI != nullptr ? pluginUI->findTableListById ("table_Programs") : nullptr;

    if (list == nullptr)
        return;

    const auto snapshot = std::make_shared<const ProgramRows> (rows);

    // The first registration for a column stays in force.
    list->setCellComponentFactory (favoriteColumn, [this] (int row) { return createFavoriteStar (row); });

    list->onCellComponentRefresh = [this, snapshot] (juce::Component* cell, int column, int row, bool)
    {
        refreshFavoriteStar (*snapshot, cell, column, row);
    };

    list->onCellText = [this, snapshot] (int column, int row) { return getProgramCellText (*snapshot, column, row); };
    list->onCellEdited = [this] (int column, int row, juce::String text) { programCellEdited (column, row, text); };
    list->onSelectionChanged = [this] (int row) { selectedProgramRow = row; };
    list->onRowDoubleClicked = [this] (int row) { processor->setCurrentProgram (row); };
    list->onRowMoved = [this] (int fromRow, int toRow) { moveProgramRow (fromRow, toRow); };

    // Clears the selection; the "ProgramChanged" posted before selects the
    // current program's row again. A moved program is selected in its new
    // place at once, so that the next MOVE acts on it.
    list->setNumRows ((int) snapshot->size());

    if (juce::isPositiveAndBelow (rowToSelect, (int) snapshot->size()))
        list->table.selectRow (rowToSelect);

    // The cell entry covers the whole window.
    if (list->popup != nullptr)
    {
        addChildComponent (*list->popup);
        list->popup->setBounds (getLocalBounds());
    }
}

juce::String PluginProjectAudioProcessorEditor::getProgramCellText (const ProgramRows& rows, int column, int row) const
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return {};

    const auto& program = rows[(size_t) row];

    switch (column)
    {
        case 1:  return juce::String (row);
        case 2:  return program.name;
        case 3:  return program.description;
        case 5:  return program.programChange < 0 ? juce::String ("OFF") : juce::String (program.programChange);
        default: return {};
    }
}

void PluginProjectAudioProcessorEditor::programCellEdited (int column, int row, const juce::String& text)
{
    juce::String attribute, value;

    switch (column)
    {
        case 2:
            // A cleared name is not stored.
            value = text.substring (0, nameLength);

            if (value.isEmpty())
                return;

            attribute = "Name";
            break;

        case 3:
            value = text.substring (0, descriptionLength);
            attribute = "Description";
            break;

        case 5:
        {
            // "OFF" (any case), an empty text or a negative number: no program change.
            const int number = text.getIntValue();
            const bool off = text.isEmpty() || text.containsIgnoreCase ("off") || number < 0;
            value = off ? juce::String ("-1") : juce::String (juce::jmin (number, highestProgramChange));
            attribute = "ProgramChange";
            break;
        }

        default:
            return;
    }

    {
        const juce::ScopedLock bankAccess (processor->programBankLock);
        processor->programBank->setProgramAttribute (row, attribute, value);
    }

    refreshProgramList();
}

juce::Component* PluginProjectAudioProcessorEditor::createFavoriteStar (int row)
{
    int size = 0;
    const auto* data = pluginUI->resourceLookup ("star_png", size);
    auto* star = new ImgToggleButton (SharedResourceImages::get (data, size), favoriteStarFrames, true, false);

    star->setTitle ("Favourite");
    star->setComponentID (juce::String (row));
    star->onClick = [this, star] { favoriteClicked (*star); };
    return star;
}

void PluginProjectAudioProcessorEditor::refreshFavoriteStar (const ProgramRows& rows, juce::Component* cell, int column, int row)
{
    if (cell == nullptr)
        return;

    // Cells are reused for other rows as the table scrolls.
    cell->setComponentID (juce::String (row));

    if (column == favoriteColumn && juce::isPositiveAndBelow (row, (int) rows.size()))
        if (auto* star = dynamic_cast<juce::Button*> (cell))
            star->setToggleState (rows[(size_t) row].favorite, juce::dontSendNotification);
}

void PluginProjectAudioProcessorEditor::favoriteClicked (juce::Button& star)
{
    const int row = star.getComponentID().getIntValue();
    const auto value = star.getToggleState() ? "1" : "0";

    {
        const juce::ScopedLock bankAccess (processor->programBankLock);
        processor->programBank->setProgramAttribute (row, "Favorite", value);
    }

    // Favourites show in their own colour in the program list.
    refreshProgramList();
}

void PluginProjectAudioProcessorEditor::moveProgramRow (int fromRow, int toRow)
{
    if (fromRow < 0 || toRow < 0 || fromRow == toRow)
        return;

    bool moved = false;

    {
        const juce::ScopedLock bankAccess (processor->programBankLock);
        moved = processor->programBank->moveProgram (fromRow, toRow);
    }

    // The dragged program stays selected, in its new place.
    if (moved)
        refreshProgramList (toRow);
}

void PluginProjectAudioProcessorEditor::deleteSelectedProgram()
{
    // The row selected when the question was answered.
    int programID = 0;

    {
        const juce::ScopedLock bankAccess (processor->programBankLock);
        const auto& programs = processor->programBank->getPrograms();

        if (! juce::isPositiveAndBelow (selectedProgramRow, programs.size()))
            return;

        programID = programs.getReference (selectedProgramRow).programID;
    }

    deleteProgramWithId (programID);
}

void PluginProjectAudioProcessorEditor::deleteProgramWithId (int programID)
{
    {
        const juce::ScopedLock bankAccess (processor->programBankLock);
        auto& bank = *processor->programBank;
        const auto& programs = bank.getPrograms();
        int index = 0;

        while (index < programs.size() && programs.getReference (index).programID != programID)
            ++index;

        // A deleted current program still sounds: the bank holds its name
        // until another is chosen (Write stores it again).
        if (index == programs.size() || ! bank.deleteProgram (index))
            return;
    }

    refreshProgramList();
}

void PluginProjectAudioProcessorEditor::holdProgramName (const juce::String& name)
{
    {
        const juce::ScopedLock bankAccess (processor->programBankLock);
        processor->programBank->holdProgramName (name);
    }

    showProgramName();
}

juce::String PluginProjectAudioProcessorEditor::getHeldProgramName() const
{
    const juce::ScopedLock bankAccess (processor->programBankLock);
    return processor->programBank->getHeldProgramName();
}

void PluginProjectAudioProcessorEditor::showProgramName()
{
    if (programCombo == nullptr)
        return;

    const auto heldName = getHeldProgramName();

    if (heldName.isNotEmpty())
    {
        // No stored program is chosen in the list.
        programCombo->setSelectedId (0);
        programCombo->setText (heldName);
        return;
    }

    const int current = processor->getCurrentProgram();
    int programCount = 0;

    {
        const juce::ScopedLock bankAccess (processor->programBankLock);
        programCount = processor->programBank->getPrograms().size();
    }

    if (juce::isPositiveAndBelow (current, programCount))
        programCombo->setSelectedId (current + 1, false);
    else
        programCombo->setText ("Empty Program");
}

//==============================================================================
// Write: the live sound stored under a name

void PluginProjectAudioProcessorEditor::showSaveProgramEntry()
{
    if (pluginUI == nullptr)
        return;

    entryPopup = std::make_unique<MobileStyleTextEditor> (nameLength, juce::String());
    entryPopup->setBounds (0, 0, pluginUI->getWidth(), pluginUI->getHeight());
    entryPopup->setColour (juce::Label::backgroundColourId, saveEntryBackground);
    entryPopup->showNote (saveProgramNote);
    entryPopup->onResult = [this] (const juce::String& name) { saveProgramAs (name); };

    // Normally the current program's name; after an import the imported one.
    entryPopup->showEntry (true, "Save Program as:", programCombo != nullptr ? programCombo->getText() : juce::String(), 480, 36);
    pluginUI->addAndMakeVisible (*entryPopup);
}

void PluginProjectAudioProcessorEditor::saveProgramAs (const juce::String& name)
{
    if (name.isEmpty())
        return;

    int sameName = -1, current = -1;

    {
        const juce::ScopedLock bankAccess (processor->programBankLock);
        const auto& programs = processor->programBank->getPrograms();
        current = processor->programBank->getCurrentProgramIndex();

        for (int index = 0; index < programs.size() && sameName < 0; ++index)
            if (programs.getReference (index).name == name)
                sameName = index;
    }

    auto store = [this, name]
    {
        int stored = -1;

        {
            const juce::ScopedLock bankAccess (processor->programBankLock);
            stored = processor->programBank->storeCurrentAsProgram (name);
        }

        refreshProgramList();

        if (stored < 0)
            dialog->show (TylDialogWindow::error, "ERROR!", bankWriteFailed, nullptr);
        else
            processor->setCurrentProgram (stored);
    };

    // The entry promises a new program for a new name: one that is already
    // another program's is overwritten only when the user agrees. So is the
    // current one's while the sound is a program the bank does not hold.
    if (sameName >= 0 && (sameName != current || getHeldProgramName().isNotEmpty()))
    {
        dialog->show (TylDialogWindow::question, "OVERWRITE PROGRAM?",
                      "A Program named <" + name + "> already exists. Do you want to replace it with the current sound?",
                      [store] (bool confirmed)
                      {
                          if (confirmed)
                              store();
                      });
        return;
    }

    store();
}

//==============================================================================
// The program menu

void PluginProjectAudioProcessorEditor::openProgramMenu()
{
    // The chosen item reaches handleProgramMenu once the menu has slid out.
    if (auto* menu = dynamic_cast<TylSlideMenu*> (programMenu))
        menu->showMenu();
}

void PluginProjectAudioProcessorEditor::handleProgramMenu (int itemId)
{
    auto askFirst = [this] (const char* title, const char* text, std::function<void()> action)
    {
        dialog->show (TylDialogWindow::question, title, text, [action] (bool confirmed)
        {
            if (confirmed)
                action();
        });
    };

    auto exportSelected = [this] (void (PluginProjectAudioProcessorEditor::*chooser) (bool))
    {
        if (selectedProgramRow < 0)
            dialog->show (TylDialogWindow::selfClosingInformation, "ERROR", "Please select a Program to export.", nullptr);
        else
            requestAccessThen (chooser);
    };

    constexpr const char* importBankTitle = "IMPORT BANK?";
    constexpr const char* importBankText = "PLEASE NOTE: Importing a new Bank will overwrite your current Bank. "
                                           "Are you sure you want to continue?";

    switch (itemId)
    {
        case importProgram:     requestAccessThen (&PluginProjectAudioProcessorEditor::chooseProgramToImport); break;
        case exportProgram:     exportSelected (&PluginProjectAudioProcessorEditor::chooseProgramToExport); break;
        case exportBank:        requestAccessThen (&PluginProjectAudioProcessorEditor::chooseBankToExport); break;
        case exportV1Program:   exportSelected (&PluginProjectAudioProcessorEditor::chooseV1ProgramToExport); break;
        case importV1Program:   requestAccessThen (&PluginProjectAudioProcessorEditor::chooseV1ProgramToImport); break;
        case exportV1Bank:      requestAccessThen (&PluginProjectAudioProcessorEditor::chooseV1BankToExport); break;

        case revertProgram:
            // Read again from the bank file: unsaved changes go.
            processor->setCurrentProgram (processor->getCurrentProgram());
            break;

        case initializeProgram:
        {
            const juce::ScopedLock bankAccess (processor->programBankLock);
            processor->programBank->resetParametersToDefaults();
            break;
        }

        case importBank:
            askFirst (importBankTitle, importBankText, [this] { chooseBankToImport (true); });
            break;

        case importV1Bank:
            askFirst (importBankTitle, importBankText, [this] { chooseV1BankToImport (true); });
            break;

        case reloadFactoryBank:
            askFirst ("RESTORE FACTORY BANK?", "Do you wish to delete all current Programs and restore the Factory Bank?",
                      [this] { restoreFactoryBank(); });
            break;

        case cloudDownload:
        case cloudUpload:
        {
            // Exactly as if the page's cloud button had been pressed.
            if (pluginUI->onValueChanged)
                pluginUI->onValueChanged ({}, itemId == cloudDownload ? "btn_Cloud_Program_Download" : "btn_Cloud_Program_Upload", 1.0);
            break;
        }

        default:
            break;
    }
}

void PluginProjectAudioProcessorEditor::restoreFactoryBank()
{
    bool restored = false;

    {
        const juce::ScopedLock bankAccess (processor->programBankLock);
        restored = processor->programBank->restoreFactoryBank();
    }

    refreshProgramList();

    if (restored)
        processor->setCurrentProgram (0);
    else
        dialog->show (TylDialogWindow::error, "ERROR!", bankWriteFailed, nullptr);
}
