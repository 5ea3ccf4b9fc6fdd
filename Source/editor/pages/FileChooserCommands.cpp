// The one file chooser of the editor and the steps every file command shares:
// remembering the chosen folder, completing a save target, writing an export
// through a temporary file beside it, and reporting a failed write.

#include "editor/pages/FileChooserCommands.h"

#include "parameters/StoredFiles.h"

std::function<void (const FileChooserCommands::Request&, FileChooserCommands::Completion)> FileChooserCommands::launcher;

namespace
{
constexpr const char* userFolderKey = "lastUserDirectory";
constexpr const char* midiFolderKey = "lastMidiFileDirectory";
constexpr const char* audioFolderKey = "lastAudioFileDirectory";
}

FileChooserCommands::FileChooserCommands (ProcessorServices& processorServices, juce::Component& windowOfCommands)
    : processor (processorServices),
      window (&windowOfCommands)
{
    // None remembered yet: each chooser starts in its kind's default folder.
    lastUserDirectory = processor.getGlobalSetting (userFolderKey, {});
    lastMidiFileDirectory = processor.getGlobalSetting (midiFolderKey, {});
    lastAudioFileDirectory = processor.getGlobalSetting (audioFolderKey, {});
}

void FileChooserCommands::storeFolders()
{
    processor.setGlobalSetting (userFolderKey, lastUserDirectory);
    processor.setGlobalSetting (midiFolderKey, lastMidiFileDirectory);
    processor.setGlobalSetting (audioFolderKey, lastAudioFileDirectory);
}

//==============================================================================
juce::String FileChooserCommands::describeWriteFailure (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        return target.getFullPathName() + " is a folder.";

    if (! folder.isDirectory())
        return "The folder " + folder.getFullPathName() + " does not exist.";

    // Permission checks by name say yes to an administrator whatever the
    // folder allows: a file made and removed again tells.
    const auto probe = folder.getNonexistentChildFile (".mrv-write-test", ".tmp", false);

    if (! probe.create())
        return "The folder " + folder.getFullPathName() + " cannot be written to.";

    probe.deleteFile();
    return "The file " + target.getFileName() + " could not be written completely (is the disk full?).";
}

//==============================================================================
juce::File FileChooserCommands::defaultFolder (FolderKind kind)
{
    // A few lines of names; anything larger is not that file.
    constexpr juce::int64 maximumUserDirsBytes = 64 * 1024;
    const auto userDirs = StoredFiles::readFile (platform::getUserDirsFile(), maximumUserDirsBytes);
    const auto userDirsText = userDirs.status == StoredFiles::FileContent::read ? userDirs.bytes.toString() : juce::String();

    const juce::File candidates[] { platform::findUserFolder (userDirsText, kind),
                                    platform::getUsualUserFolder (kind),
                                    platform::findUserFolder (userDirsText, FolderKind::documents),
                                    platform::getUsualUserFolder (FolderKind::documents) };

    for (const auto& folder : candidates)
        if (folder != juce::File() && folder.isDirectory())
            return folder;

    return platform::getHomeFolder();
}

juce::File FileChooserCommands::startFolder (const juce::String& remembered, FolderKind kind)
{
    if (juce::File::isAbsolutePath (remembered) && juce::File (remembered).isDirectory())
        return juce::File (remembered);

    return defaultFolder (kind);
}

juce::String FileChooserCommands::patternExtension (const juce::String& pattern)
{
    return pattern.startsWith ("*.") && ! pattern.substring (2).containsAnyOf (";,*? ") ? pattern.substring (1) : juce::String();
}

juce::String FileChooserCommands::datedFileName (const juce::String& prefix)
{
    return juce::File::createLegalFileName (prefix + " " + juce::Time::getCurrentTime().toString (true, true, false, true));
}

void FileChooserCommands::open (const Request& request, Completion completion)
{
    if (launcher)
    {
        launcher (request, std::move (completion));
        return;
    }

    // Replaces (and so closes) a chooser still open.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialLocation,
                                                   request.pattern.isEmpty() ? juce::String ("*") : request.pattern);

    const int chooserFlags = request.saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                           | juce::FileBrowserComponent::warnAboutOverwriting
                                     : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                           | (request.multipleFiles ? juce::FileBrowserComponent::canSelectMultipleItems : 0);

    // The command runs after the chooser's own callback has returned: it may
    // open the next chooser, which replaces this one. Its page lives as long
    // as the window.
    auto windowOfCommand = window;

    chooser->launchAsync (chooserFlags, [windowOfCommand, completion] (const juce::FileChooser& finished)
    {
        const auto results = finished.getURLResults();

        juce::MessageManager::callAsync ([windowOfCommand, completion, results]
        {
            if (windowOfCommand != nullptr)
                completion (results);
        });
    });
}

juce::FileChooser& FileChooserCommands::replaceChooser (std::unique_ptr<juce::FileChooser> replacement)
{
    chooser = std::move (replacement);
    return *chooser;
}

void FileChooserCommands::requestAccessThen (std::function<void (bool)> chooserCommand)
{
    auto windowOfCommand = window;

    juce::RuntimePermissions::request (juce::RuntimePermissions::writeExternalStorage,
                                       [windowOfCommand, chooserCommand] (bool granted)
                                       {
                                           if (windowOfCommand != nullptr)
                                               chooserCommand (granted);
                                       });
}

bool FileChooserCommands::takeChosenFile (const juce::Array<juce::URL>& results, juce::String& folder,
                                                        const char* folderKey, juce::File& chosen)
{
    // Cancelled: not even the folder is remembered.
    if (results.isEmpty())
        return false;

    chosen = results.getReference (0).isLocalFile() ? results.getReference (0).getLocalFile() : juce::File();

    if (chosen != juce::File())
    {
        folder = chosen.getParentDirectory().getFullPathName();
        processor.setGlobalSetting (folderKey, folder);
    }

    return true;
}

void FileChooserCommands::confirmSaveTarget (juce::File chosen, const juce::String& pattern,
                                                           std::function<void (const juce::File&)> save)
{
    // Choosers here do not add the pattern's extension themselves; a name
    // typed without it gets it, so the file shows up in the open chooser.
    // The chooser warned about the name it returned, not about this one.
    const auto extension = patternExtension (pattern);

    if (chosen == juce::File() || extension.isEmpty() || chosen.hasFileExtension (extension))
    {
        save (chosen);
        return;
    }

    chosen = chosen.getSiblingFile (chosen.getFileName() + extension);

    if (! chosen.exists())
    {
        save (chosen);
        return;
    }

    if (dialog == nullptr)
        return;

    dialog->show (TylDialogWindow::question, "REPLACE FILE?",
                  "The file <" + chosen.getFileName() + "> already exists. Do you want to replace it?",
                  [chosen, save] (bool confirmed)
                  {
                      if (confirmed)
                          save (chosen);
                  });
}

bool FileChooserCommands::writeExportFile (const juce::File& target, const juce::MemoryBlock& content,
                                                         const juce::String& failureText)
{
    // A new file beside the target replaces it in one step: a failed write
    // leaves the old file as it was.
    if (target != juce::File() && StoredFiles::replaceChosenFile (target, content.getData(), content.getSize()))
        return true;

    const auto reason = target == juce::File() ? juce::String ("The location chosen is not a local file.")
                                               : describeWriteFailure (target);

    if (dialog != nullptr)
        dialog->show (TylDialogWindow::error, "ERROR!", failureText + "\n" + reason, nullptr);

    return false;
}

juce::Result FileChooserCommands::readChosenFile (const juce::File& file, juce::int64 maximumBytes,
                                                               juce::MemoryBlock& content)
{
    return StoredFiles::readChosenFile (file, maximumBytes, content);
}
