#pragma once

#include "editor/pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TylCustomComboBox;

// The PROGRAMS page and the MAIN page's program selector: two views of the
// program bank. The table with its editable cells, favourite stars and row
// dragging, the row buttons, the program menu and its file commands; the
// main page's list with PREV, NEXT and WRITE. Every change goes through the
// bank, which rewrites its file and reads it back; both views are then
// rebuilt from the bank (refreshProgramList).
//
// The editor owns it while its interface exists. Message thread only.
class ProgramPage
{
public:
    explicit ProgramPage (PageContext& pageContext);

    //==============================================================================
    // The MAIN page's selector

    void selectPrevious();
    void selectNext();
    void selectFromList (int itemId);

    // "ProgramChanged": both views show the current program (the table the
    // row its last refresh selected, until a program is applied).
    void handleProgramChanged();

    // The sound is a program the bank does not hold (imported or downloaded):
    // the main page names it, and Write offers that name, until a program is
    // applied. The bank keeps the name, so a reopened window shows it too.
    void holdProgramName (const juce::String& name);
    // The held name, else the current program's, else "Empty Program".
    void showProgramName();
    juce::String getHeldProgramName() const;

    // Write: the live sound stored under a name.
    void showSaveProgramEntry();
    void saveProgramAs (const juce::String& name);

    //==============================================================================
    // The PROGRAMS page

    // What the views show of each program, copied from the bank at every
    // refresh; the table's callbacks read the copy, never the bank.
    using ProgramRow = ProcessorServices::ProgramSummary;
    using ProgramRows = std::vector<ProgramRow>;

    // Rebuilds the main page's list and the table from the bank. The table
    // then selects rowToSelect (the place a moved program went to), else the
    // current program's row.
    void refreshProgramList (int rowToSelect = -1);
    void refreshProgramTable (const ProgramRows& programs, int rowToSelect = -1);
    juce::String getProgramCellText (const ProgramRows& programs, int column, int row) const;
    void programCellEdited (int column, int row, const juce::String& text);
    juce::Component* createFavoriteStar (int row);
    void refreshFavoriteStar (const ProgramRows& programs, juce::Component*, int column, int row);
    void favoriteClicked (juce::Button& star);
    void moveProgramRow (int fromRow, int toRow);

    // MOVE UP, MOVE DOWN, DELETE and the program-change numbering; false for
    // an ID with none of their endings.
    bool handleProgramButton (const juce::String& id);

    void deleteSelectedProgram();
    // The program as the table showed it, wherever it stands by now (a
    // refusal is told when it is gone).
    void deleteProgram (const ProcessorServices::ProgramKey& program);

    void openProgramMenu();
    void handleProgramMenu (int itemId);
    void restoreFactoryBank();

    //==============================================================================
    // File commands (ProgramFileCommands.cpp): a program or the whole bank,
    // in the XML exchange format or the older V1 format.

    void chooseProgramToImport (bool accessGranted = true);
    void chooseProgramToExport (bool accessGranted = true);
    void chooseBankToImport (bool accessGranted = true);
    void chooseBankToExport (bool accessGranted = true);
    void chooseV1ProgramToImport (bool accessGranted = true);
    void chooseV1ProgramToExport (bool accessGranted = true);
    void chooseV1BankToImport (bool accessGranted = true);
    void chooseV1BankToExport (bool accessGranted = true);

    void importProgramChosen (const juce::Array<juce::URL>& results);
    void exportProgramChosen (const juce::Array<juce::URL>& results);
    void importBankChosen (const juce::Array<juce::URL>& results);
    void exportBankChosen (const juce::Array<juce::URL>& results);
    void importV1ProgramChosen (const juce::Array<juce::URL>& results);
    void exportV1ProgramChosen (const juce::Array<juce::URL>& results);
    void importV1BankChosen (const juce::Array<juce::URL>& results);
    void exportV1BankChosen (const juce::Array<juce::URL>& results);

    //==============================================================================
    TylCustomComboBox* programCombo = nullptr;     // cmb_SelectProgram of the MAIN page
    juce::Component* programMenu = nullptr;        // menu_ProgramMenu
    int selectedProgramRow = -1;                   // of table_Programs

    // The row the last refresh selected in the table (-1: the current
    // program's), until a program is applied after it.
    int programRowToSelect = -1;
    juce::uint32 programApplicationsAtRefresh = 0;

private:
    // The program the table shows in that row (as the last refresh read it).
    std::optional<ProcessorServices::ProgramKey> shownProgramAt (int row) const;

    // An edit the bank refused is told, with its reason.
    void tellIfRefused (const ProcessorServices::BankEdit& outcome);

    // A bank shown read-only is told once for each reason.
    void tellWhenReadOnly();

    void runAfterAccess (void (ProgramPage::*chooserCommand) (bool accessGranted));
    juce::File userFolder() const;
    bool takeChosenFile (const juce::Array<juce::URL>& results, juce::File& chosen);
    void applyImportedProgram (const juce::String& programXml);
    void showRefusedImport (const ProcessorServices::BankEdit& refusal);

    PageContext& context;
    ProcessorServices& processor;
    TylDialogWindow& dialog;

    std::shared_ptr<const ProgramRows> shownPrograms;
    juce::String toldReadOnlyReason;

    JUCE_DECLARE_NON_COPYABLE (ProgramPage)
};
