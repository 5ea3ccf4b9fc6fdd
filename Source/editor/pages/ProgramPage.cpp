// The PROGRAMS page and the program menu: the table of the bank with its
// editable cells, favourite stars and row dragging, the row buttons' delete,
// the main page's program list and Write, and the menu's entries. Every
// change goes through the program bank, which rewrites its file and reads it
// back; the views are then rebuilt from the bank (refreshProgramList).

#include "editor/pages/ProgramPage.h"

#include "editor/pages/MidiMapCells.h"
#include "parameters/ProgramEntry.h"
#include "parameters/StoredFiles.h"
#include "ui/SharedResourceImages.h"
#include "ui/controls/ImgToggleButton.h"
#include "ui/controls/TylCustomComboBox.h"
#include "ui/controls/TylSlideMenu.h"

#include <utility>

namespace
{
    constexpr int nameColumn = 2;
    constexpr int descriptionColumn = 3;
    constexpr int favoriteColumn = 4;
    constexpr int programChangeColumn = 5;
    constexpr int nameLength = 32;
    constexpr int descriptionLength = 64;
    constexpr int highestProgramChange = 127;

    const juce::uint32 plainProgramColour = 0xFFF0F0F0; // favourites keep the box's own text colour
    const juce::Colour saveEntryBackground { 0xF02A2A2A };

    constexpr const char* saveProgramNote = "Keep the same name to overwrite the current Program. "
                                            "Type a different name to create a new Program.";
    constexpr const char* bankWriteFailed = "There was an error trying to save the Program Bank file.";

    enum ProgramMenuItem
    {
        importProgram = 1,
        exportProgram = 2,
        revertProgram = 3,
        initializeProgram = 4,
        importBank = 5,
        exportBank = 6,
        reloadFactoryBank = 7,
        exportV1Program = 10,
        importV1Program = 11,
        exportV1Bank = 12,
        importV1Bank = 13,
        cloudDownload = 20,
        cloudUpload = 21
    };

    // The favourite star: two frames, off above on.
    constexpr int favoriteStarFrames = 2;
}

ProgramPage::ProgramPage (PageContext& pageContext)
    : context (pageContext),
      processor (pageContext.processor),
      dialog (pageContext.dialog)
{
    auto& ui = context.ui;

    programCombo = dynamic_cast<TylCustomComboBox*> (
        findComponentByIdIn (&ui, "cmb_SelectProgram", ui.getTabContentByName ("MAIN"), 0));

    programMenu = findComponentByIdIn (&ui, "menu_ProgramMenu", ui.getTabContentByName ("PROGRAMS"), 0);

    if (auto* menu = dynamic_cast<TylSlideMenu*> (programMenu))
        menu->onItemSelected = [this] (int itemId) { handleProgramMenu (itemId); };
}

//==============================================================================
// The main page's selector

void ProgramPage::selectPrevious()
{
    const int current = processor.getCurrentProgram();

    if (current - 1 >= 0)
        processor.setCurrentProgram (current - 1);
}

void ProgramPage::selectNext()
{
    const int current = processor.getCurrentProgram();

    if (current + 1 < processor.getProgramCount())
        processor.setCurrentProgram (current + 1);
}

void ProgramPage::selectFromList (int itemId)
{
    processor.setCurrentProgram (itemId - 1);
}

void ProgramPage::handleProgramChanged()
{
    if (programCombo == nullptr)
        return;

    // The table keeps the row its last refresh selected (a moved program)
    // until a program is applied; then the current program's row.
    int tableRow = processor.getCurrentProgram();

    if (programRowToSelect >= 0 && processor.getProgramApplications() == programApplicationsAtRefresh)
        tableRow = programRowToSelect;
    else
        programRowToSelect = -1;

    showProgramName();

    if (juce::isPositiveAndBelow (tableRow, processor.getProgramCount()))
    {
        if (auto* list = context.ui.findTableListById ("table_Programs"))
        {
            list->table.selectRow (tableRow, false, true);
            list->table.scrollToEnsureRowIsOnscreen (tableRow);
        }
    }
}

//==============================================================================
// The program list of the main page and the table of the program page

void ProgramPage::refreshProgramList (int rowToSelect)
{
    const ProgramRows rows = processor.getProgramSummaries();
    tellWhenReadOnly();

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
    programApplicationsAtRefresh = processor.getProgramApplications();
    context.post ("ProgramChanged");
    refreshProgramTable (rows, rowToSelect);
}

void ProgramPage::refreshProgramTable (const ProgramRows& rows, int rowToSelect)
{
    auto* list = context.ui.findTableListById ("table_Programs");

    if (list == nullptr)
        return;

    const auto snapshot = std::make_shared<const ProgramRows> (rows);
    shownPrograms = snapshot;

    // The first registration for a column stays in force.
    list->setCellComponentFactory (favoriteColumn, [this] (int row) { return createFavoriteStar (row); });

    list->onCellComponentRefresh = [this, snapshot] (juce::Component* cell, int column, int row, bool)
    {
        refreshFavoriteStar (*snapshot, cell, column, row);
    };

    list->onCellText = [this, snapshot] (int column, int row) { return getProgramCellText (*snapshot, column, row); };
    list->onCellEdited = [this] (int column, int row, juce::String text) { programCellEdited (column, row, text); };
    list->onSelectionChanged = [this] (int row) { selectedProgramRow = row; };
    list->onRowDoubleClicked = [this] (int row) { processor.setCurrentProgram (row); };
    list->onRowMoved = [this] (int fromRow, int toRow) { moveProgramRow (fromRow, toRow); };

    // Typing stops where a stored name or description ends.
    list->setColumnMaximumLength (nameColumn, nameLength);
    list->setColumnMaximumLength (descriptionColumn, descriptionLength);

    // Clears the selection; the "ProgramChanged" posted before selects the
    // current program's row again. A moved program is selected in its new
    // place at once, so that the next MOVE acts on it.
    list->setNumRows ((int) snapshot->size());

    if (juce::isPositiveAndBelow (rowToSelect, (int) snapshot->size()))
        list->table.selectRow (rowToSelect);

    // The cell entry covers the whole window.
    if (list->popup != nullptr)
    {
        context.window.addChildComponent (*list->popup);
        list->popup->setBounds (context.window.getLocalBounds());
    }
}

juce::String ProgramPage::getProgramCellText (const ProgramRows& rows, int column, int row) const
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

void ProgramPage::programCellEdited (int column, int row, const juce::String& text)
{
    const auto program = shownProgramAt (row);

    if (! program.has_value())
        return;

    juce::String attribute, value, refusal;

    switch (column)
    {
        case nameColumn:
            // A cleared name is not stored, nor one of characters a name
            // cannot hold only.
            value = storedProgramName (text);
            attribute = "Name";

            if (value.isEmpty())
                return;

            // The entry stops at the limit; a longer name (a bank file's,
            // taken back unchanged) is never cut without a word.
            if (value.length() > nameLength && value != program->name)
                refusal = "A Program name holds at most " + juce::String (nameLength) + " characters.";

            break;

        case descriptionColumn:
            value = StoredFiles::keepToXmlCharacters (text);
            attribute = "Description";

            if (value.length() > descriptionLength && value != (*shownPrograms)[(size_t) row].description)
                refusal = "A Program description holds at most " + juce::String (descriptionLength) + " characters.";

            break;

        case programChangeColumn:
        {
            // "OFF" (any case), an empty text or a negative number: no
            // program change. A number past the last one, or a text that is
            // no number, is refused as the MIDI map's cells refuse it.
            const auto typed = text.trim();
            const auto number = typed.isEmpty() || typed.containsIgnoreCase ("off")
                                    ? std::optional<int> (-1)
                                    : MidiMapCells::readCellNumber (typed, highestProgramChange);

            if (number.has_value())
                value = juce::String (juce::jmax (*number, -1));
            else
                refusal = "The Program Change number goes from 0 to " + juce::String (highestProgramChange) + " (OFF for none).";

            attribute = "ProgramChange";
            break;
        }

        default:
            return;
    }

    if (refusal.isNotEmpty())
    {
        // The program stays as it was; the box says what the cell takes.
        refreshProgramList();
        dialog.show (TylDialogWindow::error, PageContext::notChangedTitle, refusal, nullptr);
        return;
    }

    tellIfRefused (processor.setProgramAttribute (*program, attribute, value));
    refreshProgramList();
}

juce::Component* ProgramPage::createFavoriteStar (int row)
{
    int size = 0;
    const auto* data = context.ui.resourceLookup ("star_png", size);
    auto* star = new ImgToggleButton (SharedResourceImages::get (data, size), favoriteStarFrames, true, false);

    star->setTitle ("Favourite");
    star->setComponentID (juce::String (row));
    star->onClick = [this, star] { favoriteClicked (*star); };
    return star;
}

void ProgramPage::refreshFavoriteStar (const ProgramRows& rows, juce::Component* cell, int column, int row)
{
    if (cell == nullptr)
        return;

    // Cells are reused for other rows as the table scrolls.
    cell->setComponentID (juce::String (row));

    if (column == favoriteColumn && juce::isPositiveAndBelow (row, (int) rows.size()))
        if (auto* star = dynamic_cast<juce::Button*> (cell))
            star->setToggleState (rows[(size_t) row].favorite, juce::dontSendNotification);
}

void ProgramPage::favoriteClicked (juce::Button& star)
{
    const int row = star.getComponentID().getIntValue();
    const auto value = star.getToggleState() ? "1" : "0";

    if (const auto program = shownProgramAt (row))
        tellIfRefused (processor.setProgramAttribute (*program, "Favorite", value));

    // Favourites show in their own colour in the program list.
    refreshProgramList();
}

void ProgramPage::moveProgramRow (int fromRow, int toRow)
{
    if (fromRow < 0 || toRow < 0 || fromRow == toRow)
        return;

    const auto moved = shownProgramAt (fromRow);
    const auto target = shownProgramAt (toRow);

    if (! moved.has_value() || ! target.has_value())
        return;

    // The dragged program stays selected, in its new place.
    const auto outcome = processor.moveProgram (*moved, *target);
    refreshProgramList (outcome ? outcome.index : -1);
    tellIfRefused (outcome);
}

bool ProgramPage::handleProgramButton (const juce::String& id)
{
    const int programCount = processor.getProgramCount();
    const int row = selectedProgramRow;

    auto swapWith = [this, row] (int otherRow)
    {
        const auto program = shownProgramAt (row);
        const auto other = shownProgramAt (otherRow);

        if (! program.has_value() || ! other.has_value())
            return;

        // The moved program stays selected, so that MOVE again moves it on.
        const auto outcome = processor.swapPrograms (*program, *other);
        refreshProgramList (outcome ? outcome.index : row);
        tellIfRefused (outcome);
    };

    auto numberPrograms = [this] (bool enabled)
    {
        const auto outcome = processor.setProgramChangeNumbers (enabled);
        refreshProgramList();
        tellIfRefused (outcome);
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
        const auto program = shownProgramAt (row);

        if (! program.has_value())
            return true;

        dialog.show (TylDialogWindow::question, "DELETE PROGRAM?",
                     "Are you sure you want to delete the selected Program <" + program->name + ">?",
                     [this, key = *program] (bool confirmed)
                     {
                         if (confirmed)
                             deleteProgram (key);
                     });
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

void ProgramPage::deleteSelectedProgram()
{
    // The row selected when the question was answered.
    if (const auto program = shownProgramAt (selectedProgramRow))
        deleteProgram (*program);
}

void ProgramPage::deleteProgram (const ProcessorServices::ProgramKey& program)
{
    // A deleted current program still sounds: the bank holds its name until
    // another is chosen (Write stores it again).
    const auto outcome = processor.deleteProgram (program);
    refreshProgramList();
    tellIfRefused (outcome);
}

std::optional<ProcessorServices::ProgramKey> ProgramPage::shownProgramAt (int row) const
{
    if (shownPrograms == nullptr || ! juce::isPositiveAndBelow (row, (int) shownPrograms->size()))
        return std::nullopt;

    return (*shownPrograms)[(size_t) row].key();
}

void ProgramPage::tellIfRefused (const ProcessorServices::BankEdit& outcome)
{
    if (! outcome && outcome.reason.isNotEmpty())
        dialog.show (TylDialogWindow::error, PageContext::notChangedTitle, outcome.reason, nullptr);
}

void ProgramPage::tellWhenReadOnly()
{
    // Once for each reason: the list is refreshed after every change.
    const auto reason = processor.getBankReadOnlyReason();

    if (reason.isNotEmpty() && reason != toldReadOnlyReason)
        dialog.show (TylDialogWindow::error, "PROGRAMS READ-ONLY",
                     "The Program Bank is shown read-only: " + reason + ". Changes to it are refused meanwhile.",
                     nullptr);

    toldReadOnlyReason = reason;
}

void ProgramPage::holdProgramName (const juce::String& name)
{
    processor.holdProgramName (name);
    showProgramName();
}

juce::String ProgramPage::getHeldProgramName() const
{
    return processor.getHeldProgramName();
}

void ProgramPage::showProgramName()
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

    const int current = processor.getCurrentProgram();

    if (juce::isPositiveAndBelow (current, processor.getProgramCount()))
        programCombo->setSelectedId (current + 1, false);
    else
        programCombo->setText ("Empty Program");
}

//==============================================================================
// Write: the live sound stored under a name

void ProgramPage::showSaveProgramEntry()
{
    auto& ui = context.ui;
    auto& entry = context.replaceEntryPopup (std::make_unique<MobileStyleTextEditor> (nameLength, juce::String()));
    entry.setBounds (0, 0, ui.getWidth(), ui.getHeight());
    entry.setColour (juce::Label::backgroundColourId, saveEntryBackground);
    entry.showNote (saveProgramNote);
    entry.onResult = [this] (const juce::String& name) { saveProgramAs (name); };

    // Normally the current program's name; after an import the imported one.
    entry.showEntry (true, "Save Program as:", programCombo != nullptr ? programCombo->getText() : juce::String(), 480, 36);
    ui.addAndMakeVisible (entry);
}

void ProgramPage::saveProgramAs (const juce::String& typedName)
{
    // Judged as the bank will store it.
    const auto name = storedProgramName (typedName);

    if (name.isEmpty())
        return;

    const auto [sameName, current] = processor.findProgramNamed (name);

    auto store = [this, name]
    {
        const auto stored = processor.storeCurrentAsProgram (name);
        refreshProgramList();

        // A write that failed is an error; a refusal (the lock, the file)
        // is told as every other refused change is.
        if (stored.refusal == ProcessorServices::BankEdit::Refusal::writeFailed)
            dialog.show (TylDialogWindow::error, "ERROR!", stored.reason.isNotEmpty() ? stored.reason : juce::String (bankWriteFailed), nullptr);
        else if (! stored)
            tellIfRefused (stored);
        else
            processor.setCurrentProgram (stored.index);
    };

    // The entry promises a new program for a new name: one that is already
    // another program's is overwritten only when the user agrees. So is the
    // current one's while the sound is a program the bank does not hold.
    if (sameName >= 0 && (sameName != current || getHeldProgramName().isNotEmpty()))
    {
        dialog.show (TylDialogWindow::question, "OVERWRITE PROGRAM?",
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

void ProgramPage::runAfterAccess (void (ProgramPage::*chooserCommand) (bool))
{
    context.files.requestAccessThen ([this, chooserCommand] (bool granted) { (this->*chooserCommand) (granted); });
}

void ProgramPage::openProgramMenu()
{
    // The chosen item reaches handleProgramMenu once the menu has slid out.
    if (auto* menu = dynamic_cast<TylSlideMenu*> (programMenu))
        menu->showMenu();
}

void ProgramPage::handleProgramMenu (int itemId)
{
    auto askFirst = [this] (const char* title, const char* text, std::function<void()> action)
    {
        dialog.show (TylDialogWindow::question, title, text, [action] (bool confirmed)
        {
           if (confirmed)
               action();
        });
    };

    auto exportSelected = [this] (void (ProgramPage::*chooser) (bool))
    {
        if (selectedProgramRow < 0)
            dialog.show (TylDialogWindow::selfClosingInformation, "ERROR", "Please select a Program to export.", nullptr);
        else
            runAfterAccess (chooser);
    };

    constexpr const char* importBankTitle = "IMPORT BANK?";
    constexpr const char* importBankText = "PLEASE NOTE: Importing a new Bank will overwrite your current Bank. "
                                           "Are you sure you want to continue?";

    switch (itemId)
    {
        case importProgram:     runAfterAccess (&ProgramPage::chooseProgramToImport); break;
        case exportProgram:     exportSelected (&ProgramPage::chooseProgramToExport); break;
        case exportBank:        runAfterAccess (&ProgramPage::chooseBankToExport); break;
        case exportV1Program:   exportSelected (&ProgramPage::chooseV1ProgramToExport); break;
        case importV1Program:   runAfterAccess (&ProgramPage::chooseV1ProgramToImport); break;
        case exportV1Bank:      runAfterAccess (&ProgramPage::chooseV1BankToExport); break;

        case revertProgram:
            // Read again from the bank file: unsaved changes go.
            processor.setCurrentProgram (processor.getCurrentProgram());
            break;

        case initializeProgram:
            processor.resetParametersToDefaults();
            break;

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
            if (context.ui.onValueChanged)
                context.ui.onValueChanged ({}, itemId == cloudDownload ? "btn_Cloud_Program_Download" : "btn_Cloud_Program_Upload", 1.0);
            break;
        }

        default:
            break;
    }
}

void ProgramPage::restoreFactoryBank()
{
    const auto restored = processor.restoreFactoryBank();
    refreshProgramList();

    if (restored)
        processor.setCurrentProgram (0);
    else
        tellIfRefused (restored);
}
