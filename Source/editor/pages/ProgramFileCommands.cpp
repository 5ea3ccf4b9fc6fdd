// The program menu's file commands: a single program or the whole bank, in
// the XML exchange format or in the older fixed-record V1 format, imported
// or exported. Every import is read and checked whole before it changes the
// sound or the bank; every export reaches its file through a temporary file
// beside it, so a failed export leaves the old file as it was.

#include "editor/pages/ProgramPage.h"

#include "parameters/ProgramEntry.h"
#include "parameters/StoredFiles.h"
#include "parameters/V1ProgramFormat.h"

namespace
{
constexpr const char* userFolderKey = "lastUserDirectory";
constexpr const char* xmlPattern = "*.xml";
constexpr const char* v1ProgramPattern = "*.MRVProgram";
constexpr const char* v1BankPattern = "*.MRVBank";

constexpr const char* exportFailed = "There was an error while exporting the file.";
constexpr const char* invalidProgram = "The file you've selected doesn't contain a valid Program.";
constexpr const char* invalidBank = "The file you've selected doesn't contain a valid Program Bank.";
constexpr const char* conversionFailed = "There was an error while converting the Bank file.";

juce::String extensionOf (const char* pattern)
{
    return FileChooserCommands::patternExtension (pattern);
}

// "MRV-II Bank 5 Mar 2025 907".
juce::String bankFileName()
{
    return FileChooserCommands::datedFileName ("MRV-II Bank");
}

// An XML exchange file: the text in UTF-8 and one zero byte after it.
juce::MemoryBlock xmlFileContent (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() + 1 };
}

// Read as the stored-file parser reads bytes (byte-order marks, UTF-16); the
// text ends at the zero byte our exports close with.
juce::String textOf (const juce::MemoryBlock& content)
{
    return juce::String::createStringFromData (content.getData(), (int) content.getSize());
}

juce::String withReason (const char* text, const juce::String& reason)
{
    return reason.isEmpty() ? juce::String (text) : juce::String (text) + "\n" + reason;
}

// The name of the program a single-program document holds, read as the bank
// applies it (storedProgramName); empty when the text holds no such program.
juce::String programNameIn (const juce::String& programXml, const juce::String& rootTag)
{
    const auto document = StoredFiles::parseXml (programXml);

    if (document == nullptr || ! document->getTagName().equalsIgnoreCase (rootTag))
        return {};

    for (auto* child : document->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("Program"))
            return storedProgramName (child->getStringAttribute ("Name"));

    return {};
}
}

//==============================================================================
// Choosers

juce::File ProgramPage::userFolder() const
{
    // The remembered folder, or the documents folder when none is remembered yet.
    return FileChooserCommands::startFolder (context.files.lastUserDirectory, FileChooserCommands::FolderKind::documents);
}

bool ProgramPage::takeChosenFile (const juce::Array<juce::URL>& results, juce::File& chosen)
{
    return context.files.takeChosenFile (results, context.files.lastUserDirectory, userFolderKey, chosen);
}

void ProgramPage::chooseProgramToImport (bool accessGranted)
{
    if (accessGranted)
        context.files.open ({ "Import Program", userFolder(), xmlPattern, false },
                            [this] (const juce::Array<juce::URL>& results) { importProgramChosen (results); });
}

void ProgramPage::chooseProgramToExport (bool accessGranted)
{
    if (! accessGranted)
        return;

    const auto name = juce::File::createLegalFileName (processor.getProgramName (selectedProgramRow));
    context.files.open ({ "Export Program", userFolder().getChildFile (name + extensionOf (xmlPattern)),
                          xmlPattern, true },
                        [this] (const juce::Array<juce::URL>& results) { exportProgramChosen (results); });
}

void ProgramPage::chooseBankToImport (bool accessGranted)
{
    if (accessGranted)
        context.files.open ({ "Import Bank", userFolder(), xmlPattern, false },
                            [this] (const juce::Array<juce::URL>& results) { importBankChosen (results); });
}

void ProgramPage::chooseBankToExport (bool accessGranted)
{
    if (accessGranted)
        context.files.open ({ "Export Bank", userFolder().getChildFile (bankFileName() + extensionOf (xmlPattern)),
                              xmlPattern, true },
                            [this] (const juce::Array<juce::URL>& results) { exportBankChosen (results); });
}

void ProgramPage::chooseV1ProgramToImport (bool accessGranted)
{
    if (accessGranted)
        context.files.open ({ "Import V1 Program", userFolder(), v1ProgramPattern, false },
                            [this] (const juce::Array<juce::URL>& results) { importV1ProgramChosen (results); });
}

void ProgramPage::chooseV1ProgramToExport (bool accessGranted)
{
    if (! accessGranted)
        return;

    const auto name = juce::File::createLegalFileName (processor.getProgramName (selectedProgramRow));
    context.files.open ({ "Export V1 Program", userFolder().getChildFile (name + extensionOf (v1ProgramPattern)),
                          v1ProgramPattern, true },
                        [this] (const juce::Array<juce::URL>& results) { exportV1ProgramChosen (results); });
}

void ProgramPage::chooseV1BankToImport (bool accessGranted)
{
    if (accessGranted)
        context.files.open ({ "Import V1 Bank", userFolder(), v1BankPattern, false },
                            [this] (const juce::Array<juce::URL>& results) { importV1BankChosen (results); });
}

void ProgramPage::chooseV1BankToExport (bool accessGranted)
{
    if (accessGranted)
        context.files.open ({ "Export V1 Bank", userFolder().getChildFile (bankFileName() + extensionOf (v1BankPattern)),
                              v1BankPattern, true },
                            [this] (const juce::Array<juce::URL>& results) { exportV1BankChosen (results); });
}

//==============================================================================
// Exports

void ProgramPage::exportProgramChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! takeChosenFile (results, chosen))
        return;

    context.files.confirmSaveTarget (chosen, xmlPattern, [this] (const juce::File& target)
    {
        // The row selected now, not when the chooser opened.
        const int row = selectedProgramRow;

        if (row < 0)
        {
            dialog.show (TylDialogWindow::selfClosingInformation, "ERROR", "Please select a Program to export.", nullptr);
            return;
        }

        const auto text = processor.getProgramAsXml (row);

        if (text.isEmpty())
            dialog.show (TylDialogWindow::error, "ERROR!", exportFailed, nullptr);
        else
            context.files.writeExportFile (target, xmlFileContent (text), exportFailed);
    });
}

void ProgramPage::exportBankChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! takeChosenFile (results, chosen))
        return;

    context.files.confirmSaveTarget (chosen, xmlPattern, [this] (const juce::File& target)
    {
        const auto text = processor.getBankAsXmlText();

        if (text.isEmpty())
            dialog.show (TylDialogWindow::error, "ERROR!", withReason (exportFailed, "The Program Bank file cannot be read."), nullptr);
        else
            context.files.writeExportFile (target, xmlFileContent (text), exportFailed);
    });
}

void ProgramPage::exportV1ProgramChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! takeChosenFile (results, chosen))
        return;

    context.files.confirmSaveTarget (chosen, v1ProgramPattern, [this] (const juce::File& target)
    {
        const int row = selectedProgramRow;

        if (row < 0)
        {
            dialog.show (TylDialogWindow::selfClosingInformation, "ERROR", "Please select a Program to export.", nullptr);
            return;
        }

        const auto text = processor.getProgramAsXml (row);

        // A program that does not convert is reported, not silently skipped.
        const auto record = writeV1Program (text);

        if (record.isEmpty())
            dialog.show (TylDialogWindow::error, "ERROR!", withReason (exportFailed, "The Program cannot be converted."), nullptr);
        else
            context.files.writeExportFile (target, record, exportFailed);
    });
}

void ProgramPage::exportV1BankChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! takeChosenFile (results, chosen))
        return;

    context.files.confirmSaveTarget (chosen, v1BankPattern, [this] (const juce::File& target)
    {
        const auto text = processor.getBankAsXmlText();

        // An unreadable bank would convert to a file of empty records: no
        // export at all is the honest answer.
        if (text.isEmpty())
            dialog.show (TylDialogWindow::error, "ERROR!", withReason (exportFailed, "The Program Bank file cannot be read."), nullptr);
        else
            context.files.writeExportFile (target, writeV1Bank (text), exportFailed);
    });
}

//==============================================================================
// Imports

void ProgramPage::importProgramChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! takeChosenFile (results, chosen))
        return;

    juce::MemoryBlock content;
    const auto read = FileChooserCommands::readChosenFile (chosen, ProgramBank::maximumImportBytes, content);

    if (read.failed())
    {
        dialog.show (TylDialogWindow::error, "LOAD ERROR", withReason (invalidProgram, read.getErrorMessage()), nullptr);
        return;
    }

    applyImportedProgram (textOf (content));
}

void ProgramPage::importV1ProgramChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! takeChosenFile (results, chosen))
        return;

    // A program record is read from the start of the file; a V1 bank chosen
    // here gives its first program.
    juce::MemoryBlock content;
    auto read = FileChooserCommands::readChosenFile (chosen, v1BankBytes, content);

    if (read.wasOk() && content.getSize() < (size_t) v1ProgramRecordBytes)
        read = juce::Result::fail ("The file " + chosen.getFileName() + " is shorter than one V1 Program.");

    std::unique_ptr<juce::XmlElement> program;

    if (read.wasOk())
        program = readV1Program (juce::MemoryBlock (content.getData(), (size_t) v1ProgramRecordBytes), 0);

    if (program == nullptr)
    {
        dialog.show (TylDialogWindow::error, "LOAD ERROR", withReason (invalidProgram, read.getErrorMessage()), nullptr);
        return;
    }

    applyImportedProgram (StoredFiles::toXmlText (*program));
}

void ProgramPage::applyImportedProgram (const juce::String& programXml)
{
    // Judged before anything is applied: a file that is no named program
    // leaves the sound as it was.
    if (programNameIn (programXml, processor.getBankRootTag()).isEmpty())
    {
        dialog.show (TylDialogWindow::error, "LOAD ERROR", invalidProgram, nullptr);
        return;
    }

    const auto name = processor.applyProgramXml (programXml);

    dialog.show (TylDialogWindow::selfClosingInformation, "PROGRAM IMPORTED SUCCESSFULLY",
                 "The Program <" + name + "> has been loaded in a temporary memory.\n"
                 "Use the Write button to store it permanently.", nullptr);

    // The main page names the imported program; the next Write proposes it.
    holdProgramName (name);
}

void ProgramPage::importBankChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! takeChosenFile (results, chosen))
        return;

    if (chosen == juce::File())
    {
        dialog.show (TylDialogWindow::error, "FILE ERROR", invalidBank, nullptr);
        return;
    }

    if (const auto imported = processor.importBankFile (chosen); ! imported)
    {
        showRefusedImport (imported);
        return;
    }

    dialog.show (TylDialogWindow::selfClosingInformation, "BANK IMPORTED!",
                 "The Program Bank you've provided is valid and has been imported successfully", nullptr);
    refreshProgramList();
    processor.setCurrentProgram (0);
}

void ProgramPage::showRefusedImport (const ProcessorServices::BankEdit& refusal)
{
    // Not a bank, or a bank that could not take the place of the user's.
    if (refusal.refusal == ProgramBank::EditOutcome::Refusal::notABank)
        dialog.show (TylDialogWindow::error, "FILE ERROR", withReason (invalidBank, refusal.reason), nullptr);
    else
        tellIfRefused (refusal);
}

void ProgramPage::importV1BankChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! takeChosenFile (results, chosen))
        return;

    // A V1 bank has one size; anything larger is refused unread.
    juce::MemoryBlock content;
    const auto read = FileChooserCommands::readChosenFile (chosen, v1BankBytes, content);
    const auto bankText = read.wasOk() ? readV1Bank (content) : juce::String ("ERROR: SIZE");

    if (bankText.startsWith ("ERROR"))
    {
        juce::String reason = read.getErrorMessage();

        if (reason.isEmpty())
            reason = bankText == "ERROR: ID" ? "The file does not start with a V1 Program."
                                             : "A V1 Bank file holds exactly " + juce::String (v1BankBytes)
                                                   + " bytes; this one holds " + juce::String ((juce::int64) content.getSize()) + ".";

        dialog.show (TylDialogWindow::error, "FILE ERROR", withReason (conversionFailed, reason), nullptr);
        return;
    }

    if (const auto imported = processor.importBankText (bankText, chosen); ! imported)
    {
        showRefusedImport (imported);
        return;
    }

    dialog.show (TylDialogWindow::selfClosingInformation, "BANK IMPORTED!",
                 "The Program Bank you've provided has been successfully converted and imported.", nullptr);
    refreshProgramList();
    processor.setCurrentProgram (0);
}
