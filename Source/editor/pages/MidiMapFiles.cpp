// The MIDI-map page's file commands: a map exported to an exchange file and
// a map file imported. An import is read and checked whole before it changes
// the map; an export reaches its file through a temporary file beside it, so
// a failed export leaves the old file as it was.

#include "editor/pages/MidiMapPage.h"

#include "parameters/StoredFiles.h"

namespace
{
constexpr const char* userFolderKey = "lastUserDirectory";
constexpr const char* mapPattern = "*.xml";

constexpr const char* loadFailed = "There was an error while loading the file you've provided.";
constexpr const char* exportFailed = "There was an error while exporting the file.";

// "MRV-II Midi Map 5 Mar 2025 907.xml".
juce::String exportFileName()
{
    return FileChooserCommands::datedFileName ("MRV-II Midi Map")
         + FileChooserCommands::patternExtension (mapPattern);
}

// Why a chosen file is no map, or an empty text when it is one.
juce::String checkMapFile (const juce::MemoryBlock& content)
{
    juce::String problem;
    const auto document = StoredFiles::parseXmlData (content.getData(), content.getSize(), &problem);

    if (document == nullptr)
        return "The file is not readable XML" + (problem.isNotEmpty() ? " (" + problem + ")." : juce::String ("."));

    if (! document->getTagName().equalsIgnoreCase (TylMidiMapManager::rootTag))
        return "The file holds <" + document->getTagName() + ">, not a MIDI Map.";

    return {};
}
}

//==============================================================================
void MidiMapPage::chooseMidiMapToImport (bool accessGranted)
{
    if (! accessGranted)
        return;

    const auto folder = FileChooserCommands::startFolder (context.files.lastUserDirectory, FileChooserCommands::FolderKind::documents);
    context.files.open ({ "Import Map File", folder, mapPattern, false },
                 [this] (const juce::Array<juce::URL>& results) { midiMapImportChosen (results); });
}

void MidiMapPage::chooseMidiMapToExport (bool accessGranted)
{
    if (! accessGranted)
        return;

    const auto folder = FileChooserCommands::startFolder (context.files.lastUserDirectory, FileChooserCommands::FolderKind::documents);
    context.files.open ({ "Export Map File", folder.getChildFile (exportFileName()), mapPattern, true },
                 [this] (const juce::Array<juce::URL>& results) { midiMapExportChosen (results); });
}

void MidiMapPage::midiMapImportChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! context.files.takeChosenFile (results, context.files.lastUserDirectory, userFolderKey, chosen))
        return;

    juce::MemoryBlock content;
    const auto read = FileChooserCommands::readChosenFile (chosen, TylMidiMapManager::maximumMapFileBytes, content);
    auto problem = read.failed() ? read.getErrorMessage() : checkMapFile (content);

    // Only a whole, checked map reaches the manager. Exchange files end in a
    // zero byte: the text stops there.
    const auto text = juce::String::createStringFromData (content.getData(), (int) content.getSize());

    if (problem.isEmpty() && ! map.loadFromXmlText (text))
        problem = "The file is not a MIDI Map.";

    if (problem.isNotEmpty())
    {
        context.dialog.show (TylDialogWindow::error, "LOAD ERROR", juce::String (loadFailed) + "\n" + problem, nullptr);
        return;
    }

    // In memory now; the map file follows with the next save of the map.
    refreshMidiMapTable();
}

void MidiMapPage::midiMapExportChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! context.files.takeChosenFile (results, context.files.lastUserDirectory, userFolderKey, chosen))
        return;

    context.files.confirmSaveTarget (chosen, mapPattern, [this] (const juce::File& target)
    {
        // The exchange form: the map's text in UTF-8 and one zero byte.
        const auto text = map.createXmlText();
        context.files.writeExportFile (target, { text.toRawUTF8(), text.getNumBytesAsUTF8() + 1 }, exportFailed);
    });
}
