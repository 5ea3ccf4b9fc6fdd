// The editor's online services: the cloud panel opened by the six cloud
// buttons (and the program menu's cloud entries), what happens to a
// downloaded file, the notification bell on the MAIN page and the update
// check after the editor has opened.

#include "editor/PluginEditor.h"

#include "editor/online/CloudDeviceId.h"
#include "editor/online/CloudDownload.h"
#include "editor/online/CloudRequests.h"
#include "editor/online/ServiceText.h"

namespace
{
constexpr const char* factoryProgramsMessage =
    "Please don't upload Factory Programs. Make your own programs and give them a new name.";
constexpr const char* scriptErrorText =
    "The code you're trying to upload contains errors. Please check that your code runs without errors then try again.";

const juce::Rectangle<int> bellBounds { 40, 185, 32, 32 };
constexpr int bellListItemHeight = 32;
constexpr int bellListTextMargin = 10;
constexpr float bellSwingPhase = 47.5f;
constexpr float bellSwingAmount = 1.0f;

// The update check starts this long after the editor was built.
constexpr int updateCheckDelayMs = 1500;

// While the dialog box tells something else, the update notice waits.
constexpr int updateNoticeRetryMs = 1000;

// The newest version the user has been told of, in the global settings that
// every instance shares: each version is told once.
constexpr const char* updateNoticeVersionKey = "UpdateNoticeVersion";
}

//==============================================================================
juce::String PluginProjectAudioProcessorEditor::getCloudDeviceId()
{
    return CloudDeviceId::getOrCreate ([this] (const juce::String& key) { return processorServices.getGlobalSetting (key, {}); },
                                       [this] (const juce::String& key, const juce::String& value) { processorServices.setGlobalSetting (key, value); });
}

void PluginProjectAudioProcessorEditor::openCloudPanel (const juce::String& buttonId)
{
    if (pluginUI == nullptr)
        return;

    // The panel before goes first: its requests are cancelled, its results dropped.
    cloudManager.reset();
    cloudManager = std::make_unique<CloudManager> (getCloudDeviceId());
    pluginUI->addChildComponent (*cloudManager);
    cloudManager->setBounds (0, 0, pluginUI->getWidth(), pluginUI->getHeight());
    cloudManager->dialog = dialog.get();

    const bool download = buttonId.endsWith ("Download");
    const bool upload = buttonId.endsWith ("Upload");

    if (buttonId.contains ("Program"))
    {
        cloudManager->onDownload = [this] (const CloudDownload& file)
        { applyDownloadedProgram (file); };

        if (download)
        {
            cloudManager->showDownloadList (cloudProgram);
        }
        else if (upload)
        {
            const auto program = processorServices.getCurrentProgramUpload();

            if (! program.factoryNames.isEmpty())
                cloudManager->addReservedNames (program.factoryNames, factoryProgramsMessage);

            cloudManager->showUploadForm (cloudProgram, program.name, encodeCloudData (program.programXml));
        }
    }

    if (buttonId.contains ("MidiMap"))
    {
        cloudManager->onDownload = [this] (const CloudDownload& file)
        { applyDownloadedMidiMap (file); };

        if (download)
            cloudManager->showDownloadList (cloudMidiCcMap);
        else if (upload)
            cloudManager->showUploadForm (cloudMidiCcMap, {}, encodeCloudData (processorServices.getMidiMap().createXmlText()));
    }

    if (buttonId.contains ("MidiProcessor"))
    {
        cloudManager->onDownload = [this] (const CloudDownload& file)
        { applyDownloadedScript (file); };
        auto& scripts = *processor->jsProcessor;

        if (download)
        {
            cloudManager->showDownloadList (cloudScript);
        }
        else if (upload)
        {
            // Only a script that runs is shared.
            if (! scripts.compileAndRun())
            {
                dialog->show (TylDialogWindow::error, "SCRIPT ERROR", scriptErrorText, nullptr);
                return;
            }

            // Shared under its file's bare name: the folders above it (the
            // user's login among them) stay on this computer.
            const auto path = scripts.getCurrentScriptPath();
            const auto sharedName = path.isEmpty() ? juce::String() : juce::File (path).getFileNameWithoutExtension();
            cloudManager->showUploadForm (cloudScript, sharedName, encodeCloudData (scripts.getCurrentScriptText()));
        }
    }
}

//==============================================================================
// Downloaded files. Each was checked whole by the reader of its kind, on
// the download's thread, before it replaces anything here; a file that is
// not what it claims leaves everything as it was and says so.

void PluginProjectAudioProcessorEditor::applyDownloadedProgram (const CloudDownload& file)
{
    if (file.data.isEmpty() || file.fileType != cloudProgram)
        return;

    if (file.document == nullptr)
    {
        dialog->show (TylDialogWindow::error, "LOAD ERROR", "The downloaded file is not a valid Program. Nothing was changed.", nullptr);
        return;
    }

    // Becomes the sound; the bank is not written (WRITE keeps it).
    const auto programName = processorServices.applyProgramDocument (*file.document);

    // The main page names it as the list did (the program's own name when
    // the list gave none), and WRITE offers that name: never the name of the
    // program it replaced.
    const auto fileName = cloudManager != nullptr ? cloudManager->session.getDefaultFileName().trim() : juce::String();
    const auto shownName = ServiceText::forOneLine (fileName.isNotEmpty() ? fileName : programName.trim());
    programPage->holdProgramName (shownName.isNotEmpty() ? shownName : juce::String ("Downloaded Program"));
}

void PluginProjectAudioProcessorEditor::applyDownloadedMidiMap (const CloudDownload& file)
{
    if (file.data.isEmpty() || file.fileType == 0)
        return;

    if (file.document == nullptr || ! processorServices.getMidiMap().loadFromDocument (*file.document))
    {
        dialog->show (TylDialogWindow::error, "LOAD ERROR", "The downloaded file is not a valid MIDI Map. Nothing was changed.", nullptr);
        return;
    }

    midiMapPage->refreshMidiMapTable();
}

void PluginProjectAudioProcessorEditor::applyDownloadedScript (const CloudDownload& file)
{
    if (file.data.isEmpty() || file.fileType != cloudScript)
        return;

    const auto& text = file.text;

    if (text.isEmpty())
    {
        dialog->show (TylDialogWindow::error, "LOAD ERROR", "The downloaded file is not a valid Script. Nothing was changed.", nullptr);
        return;
    }

    // Placed in a tab only: it runs when the user runs it.
    processor->jsProcessor->setScriptText (text);
}

//==============================================================================
void PluginProjectAudioProcessorEditor::showNotificationBell()
{
    if (pluginUI == nullptr || processor->notifications->entries.isEmpty())
        return;

    auto* mainPage = pluginUI->tabs->getTabContentComponent (0);

    if (mainPage == nullptr)
        return;

    auto& notifications = processorViews->makeNotificationBell();

    notifications.setBounds (bellBounds);
    mainPage->addAndMakeVisible (notifications);

    // The list lies over the bell: a click on the bell opens it.
    auto& list = *notifications.list;
    list.setBounds (bellBounds);
    list.setItemHeight (bellListItemHeight);

    if (notifications.listItemWidth > 0)
        list.setItemWidth (juce::jmin (notifications.listItemWidth + bellListTextMargin,
                                        mainPage->getWidth() - bellBounds.getX() - bellBounds.getWidth()));

    mainPage->addAndMakeVisible (list);

    notifications.swingPhase = bellSwingPhase;
    notifications.swingAmount = bellSwingAmount;
    notifications.repaint();
}

//==============================================================================
void PluginProjectAudioProcessorEditor::startUpdateCheck()
{
    updateCheck = std::make_unique<UpdateCheckTask>();
    updateCheck->onResult = [this] (int state, const juce::String& message) { showUpdateResult (state, message); };

    // Once the window is up and drawn: opening it is what the user waits for.
    updateCheckDelay.callAfter (updateCheckDelayMs, [this]
    {
        if (updateCheck != nullptr)
            updateCheck->start();
    });
}

void PluginProjectAudioProcessorEditor::showUpdateResult (int state, const juce::String& message)
{
    updateCheckState = state;

    if (state != UpdateCheck::newerVersionExists || dialog == nullptr)
        return;

    const auto version = UpdateCheck::versionToldBy (message);
    const auto toldBefore = processorServices.getGlobalSetting (updateNoticeVersionKey, {});

    // A version told before (or an older one) is not told again.
    if (version.isEmpty()
        || (UpdateCheck::isVersionText (toldBefore) && version.compareNatural (toldBefore) <= 0))
        return;

    // Never over another message: its question or its callback would be lost.
    if (dialog->isVisible())
    {
        updateCheckDelay.callAfter (updateNoticeRetryMs, [this, state, message] { showUpdateResult (state, message); });
        return;
    }

    dialog->show (TylDialogWindow::information, "NEW VERSION", message, nullptr);
    processorServices.setGlobalSetting (updateNoticeVersionKey, version);
}
