#pragma once

#include "platform/UserFolders.h"
#include "processor/ProcessorServices.h"
#include "ui/TylDialogWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The editor's one file chooser and the steps every file command of its
// pages shares: the start folders remembered in the global settings,
// completing a save target, writing an export through a temporary file
// beside it, reading a chosen file whole, and telling the user why a write
// failed. Each command opens the chooser asynchronously and finishes in its
// completion function with the chooser's results (empty when the user
// cancelled).
//
// The editor owns it from its construction to its end; the pages share it.
// Message thread only.
class FileChooserCommands
{
public:
    struct Request
    {
        juce::String title;
        juce::File initialLocation;
        juce::String pattern;           // "*.xml"; empty means "*"
        bool saving = false;            // save mode with an overwrite warning, else open mode
        bool multipleFiles = false;     // open mode: more than one file may be chosen
    };

    using Completion = std::function<void (const juce::Array<juce::URL>& results)>;

    // Reads the start folders from the global settings. Completions reach
    // their commands only while the window exists.
    FileChooserCommands (ProcessorServices& processorServices, juce::Component& window);

    // Writes the start folders back to the global settings.
    void storeFolders();

    // Opens the chooser, replacing one still open. Tests set launcher to see
    // the request and answer it themselves.
    void open (const Request&, Completion);
    static std::function<void (const Request&, Completion)> launcher;

    // Replaces (and so closes) the chooser still open, for a command that
    // runs its own (the manual's export).
    juce::FileChooser& replaceChooser (std::unique_ptr<juce::FileChooser> chooser);

    // Runs a chooser command after the storage-access request (granted at
    // once on desktop systems), while the window still exists.
    void requestAccessThen (std::function<void (bool accessGranted)> chooserCommand);

    // Where a chooser of a kind starts when no folder is remembered, or the
    // remembered one is gone: the first that exists of the desktop's own
    // folder for the kind, its usual place (~/Music, ~/Documents), the
    // documents folder, the home folder.
    using FolderKind = platform::UserFolderKind;
    static juce::File defaultFolder (FolderKind kind);

    // The remembered folder while it exists, else the kind's default folder.
    static juce::File startFolder (const juce::String& remembered, FolderKind kind);

    // "*.xml" -> ".xml"; nothing for a pattern without one extension.
    static juce::String patternExtension (const juce::String& pattern);

    // "MRV-II Bank 5 Mar 2025 907" for the prefix "MRV-II Bank": an export's
    // default name, the date and time without seconds, the colon dropped as
    // file names cannot hold it everywhere.
    static juce::String datedFileName (const juce::String& prefix);

    // The chosen file (none for a place that is not a local file) with its
    // folder remembered in folder and under folderKey; false when the user
    // cancelled.
    bool takeChosenFile (const juce::Array<juce::URL>& results, juce::String& folder, const char* folderKey,
                         juce::File& chosen);

    // Completes a name typed without the pattern's extension and asks before
    // that file is replaced; then save.
    void confirmSaveTarget (juce::File chosen, const juce::String& pattern, std::function<void (const juce::File&)> save);

    // A new file beside the target replaces it in one step; a failure is told
    // with failureText and the reason.
    bool writeExportFile (const juce::File& target, const juce::MemoryBlock& content, const juce::String& failureText);

    // Why a write into target failed, as far as the file system tells, in
    // words for the user.
    static juce::String describeWriteFailure (const juce::File& target);

    // The whole chosen file, or why it cannot be had (for the dialog).
    static juce::Result readChosenFile (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& content);

    juce::String lastUserDirectory, lastMidiFileDirectory, lastAudioFileDirectory;

    // The editor's message box, given once the window is built.
    TylDialogWindow* dialog = nullptr;

private:
    ProcessorServices& processor;
    juce::Component::SafePointer<juce::Component> window;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE (FileChooserCommands)
};
