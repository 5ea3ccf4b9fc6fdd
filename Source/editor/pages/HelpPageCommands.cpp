// The HELP page: the manual in its view, the search with the entry popup,
// and the export of the whole manual as one HTML file or one PNG image.

#include "editor/PluginEditor.h"

#include "editor/HelpPages.h"
#include "editor/pages/HelpViewer.h"
#include "editor/pages/ManualExport.h"
#include "parameters/StoredFiles.h"
#include "ui/controls/TylHtmlTextEdit.h"

std::function<void (const ManualExport::ChooserSettings&, std::function<void (const juce::Array<juce::URL>&)>)>
    PluginProjectAudioProcessorEditor::manualChooserLauncher;

namespace
{
constexpr const char* homePage = "help.htm";
const juce::Colour searchSheetColour { 0xF02A2A2A };
constexpr int searchFieldWidth = 560;
constexpr int searchFieldHeight = 36;
}

//==============================================================================
void PluginProjectAudioProcessorEditor::attachHelpViewer()
{
    if (auto* view = dynamic_cast<TylHtmlTextEdit*> (helpView))
    {
        helpViewer = std::make_unique<HelpViewer> (*view);
        helpViewer->showPage (homePage, false);
    }
}

void PluginProjectAudioProcessorEditor::showHelpViewerPage (const juce::String& pageName)
{
    if (helpViewer != nullptr)
        helpViewer->showPage (pageName, false);
}

void PluginProjectAudioProcessorEditor::helpGoBack()
{
    if (helpViewer != nullptr)
        helpViewer->goBack();
}

//==============================================================================
void PluginProjectAudioProcessorEditor::showHelpSearchEntry()
{
    if (helpViewer == nullptr)
        return;

    pageContext->showEntryPopup (0, {}, searchSheetColour, "Search: ", helpViewer->getView().lastSearchText,
                                 searchFieldWidth, searchFieldHeight, [this] (const juce::String& text)
                                 {
                                     // The page shown first, then the manual from its first page on.
                                     if (helpViewer != nullptr && ! helpViewer->getView().findText (text, false))
                                         searchHelpPages (text, {});
                                 });
}

void PluginProjectAudioProcessorEditor::searchHelpNext()
{
    if (helpViewer == nullptr)
        return;

    auto& view = helpViewer->getView();
    const auto text = view.lastSearchText;

    if (view.findText (text, false) || searchHelpPages (text, helpViewer->getCurrentPage()))
        return;

    dialog->show (TylDialogWindow::selfClosingInformation, "End of search", "No more search results.", nullptr);
}

bool PluginProjectAudioProcessorEditor::searchHelpPages (const juce::String& text, const juce::String& after)
{
    if (helpViewer == nullptr)
        return false;

    const auto index = HelpPages::findPageContaining (text, after);

    if (index < 0)
        return false;

    // A page whose markup alone holds the text is still the one shown,
    // with nothing highlighted.
    helpViewer->showPage (helpPages[index], false);
    auto& view = helpViewer->getView();
    view.lastSearchText = text;
    view.findText (text, false);
    return true;
}

//==============================================================================
void PluginProjectAudioProcessorEditor::exportManual (int format)
{
    chooseManualFile (format);
}

void PluginProjectAudioProcessorEditor::chooseManualFile (int format)
{
    const auto settings = ManualExport::chooserFor (format, files->lastUserDirectory);

    juce::Component::SafePointer<PluginProjectAudioProcessorEditor> editor (this);
    auto finish = [editor, format] (const juce::Array<juce::URL>& results)
    {
        if (editor == nullptr)
            return;

        if (format == ManualExport::html)
            editor->writeManualHtml (results);
        else
            editor->writeManualPng (results);
    };

    if (manualChooserLauncher)
    {
        manualChooserLauncher (settings, finish);
        return;
    }

    // Replaces (and so closes) a chooser of another command still open.
    auto& chooser = files->replaceChooser (std::make_unique<juce::FileChooser> (settings.title, settings.initialFile,
                                                                             settings.patterns));

    // The export runs after the chooser's own callback has returned: it may
    // ask a question or open the next chooser, which replaces this one.
    chooser.launchAsync (settings.flags, [finish] (const juce::FileChooser& finished)
    {
        const auto results = finished.getURLResults();
        juce::MessageManager::callAsync ([finish, results] { finish (results); });
    });
}

namespace
{
// The chosen local file, or none for a cancelled chooser or a place that is
// not a file on this machine.
juce::File localFileOf (const juce::Array<juce::URL>& results)
{
    if (results.isEmpty() || ! results.getReference (0).isLocalFile())
        return {};

    return results.getReference (0).getLocalFile();
}

juce::String manualNotSavedText (const juce::File& target)
{
    return "The manual could not be saved as " + target.getFullPathName() + ".";
}
}

void PluginProjectAudioProcessorEditor::writeManualHtml (const juce::Array<juce::URL>& results)
{
    const auto target = localFileOf (results);

    if (target != juce::File() && helpViewer != nullptr)
    {
        files->lastUserDirectory = target.getParentDirectory().getFullPathName();
        processor->setGlobalSetting ("lastUserDirectory", files->lastUserDirectory);

        const auto bytes = ManualExport::htmlFileBytes (ManualExport::buildHtml (helpPages, juce::Time::getCurrentTime()));
        const bool written = files->writeExportFile (target, bytes, manualNotSavedText (target));

        helpViewer->showPage (helpViewer->getCurrentPage(), false);

        if (written && helpViewer->openFile != nullptr)
            helpViewer->openFile (target);
    }

    sendActionMessage ("grabKeyboardFocus");
}

void PluginProjectAudioProcessorEditor::writeManualPng (const juce::Array<juce::URL>& results)
{
    const auto chosen = localFileOf (results);

    if (chosen != juce::File() && helpViewer != nullptr)
    {
        files->lastUserDirectory = chosen.getParentDirectory().getFullPathName();
        processor->setGlobalSetting ("lastUserDirectory", files->lastUserDirectory);

        // A name typed without ".png" gets it, and is asked about when that
        // file exists already.
        juce::Component::SafePointer<PluginProjectAudioProcessorEditor> editor (this);
        files->confirmSaveTarget (chosen, "*.png", [editor] (const juce::File& target)
        {
            if (editor != nullptr)
                editor->writeManualPngTo (target);
        });
    }

    sendActionMessage ("grabKeyboardFocus");
}

void PluginProjectAudioProcessorEditor::writeManualPngTo (const juce::File& target)
{
    if (helpViewer == nullptr)
        return;

    auto& view = helpViewer->getView();
    ManualExport::showAllPages (view, helpPages);
    const bool written = view.saveAsPng (juce::URL (target));

    helpViewer->showPage (helpViewer->getCurrentPage(), false);

    if (! written)
        dialog->show (TylDialogWindow::error, "ERROR!", manualNotSavedText (target) + "\n" + FileChooserCommands::describeWriteFailure (target), nullptr);
}
