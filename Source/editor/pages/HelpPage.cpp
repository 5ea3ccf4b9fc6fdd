// The HELP page: the manual in its view, the search with the entry popup,
// and the export of the whole manual as one HTML file or one PNG image.

#include "editor/pages/HelpPage.h"

#include "editor/HelpPages.h"
#include "editor/pages/HelpViewer.h"
#include "editor/pages/ManualExport.h"
#include "parameters/StoredFiles.h"
#include "ui/controls/TylHtmlTextEdit.h"

std::function<void (const ManualExport::ChooserSettings&, std::function<void (const juce::Array<juce::URL>&)>)>
    HelpPage::manualChooserLauncher;

namespace
{
constexpr const char* homePage = "help.htm";
const juce::Colour searchSheetColour { 0xF02A2A2A };

const juce::Colour helpHighlightedText { 0xFF000000 };
const juce::Colour helpHighlight { 0xFFFFFF00 };
const juce::Colour helpBackground { 0xFF1A1818 };
constexpr int searchFieldWidth = 560;
constexpr int searchFieldHeight = 36;
}

//==============================================================================
HelpPage::HelpPage (PageContext& pageContext)
    : helpPages (HelpPages::pageNames()),
      context (pageContext)
{
    auto& ui = context.ui;
    helpView = findComponentByIdIn (&ui, "text_Help", ui.getTabContentByName ("HELP"), 0);

    if (auto* view = dynamic_cast<TylHtmlTextEdit*> (helpView))
    {
        auto* helpText = &view->getTextEditor();
        helpText->setColour (juce::TextEditor::highlightedTextColourId, helpHighlightedText);
        helpText->setColour (juce::TextEditor::highlightColourId, helpHighlight);
        helpText->setColour (juce::TextEditor::backgroundColourId, helpBackground);

        helpViewer = std::make_unique<HelpViewer> (*view);
        helpViewer->showPage (homePage, false);
    }
}

HelpPage::~HelpPage() = default;

void HelpPage::showHelpPage (const juce::String& pageName)
{
    helpReturnTab = context.ui.tabs->getCurrentTabIndex();
    showHelpViewerPage (pageName);
    context.ui.selectTabByName ("HELP");
}

void HelpPage::handleHelpButton (const juce::String& id)
{
    if (id.endsWith ("close"))
        context.selectTabIndex (helpReturnTab);
    else if (id.endsWith ("search"))
        showHelpSearchEntry();
    else if (id.endsWith ("next"))
        searchHelpNext();
    else if (id.endsWith ("back"))
        helpGoBack();
    else if (id.endsWith ("export"))
        exportManual (0);
    else if (id.endsWith ("home"))
        showHelpViewerPage (homePage);
    else
    {
        // The main page's help button: closing the help returns to MAIN.
        helpReturnTab = 0;
        context.ui.selectTabByName ("HELP");
    }
}

void HelpPage::showHelpViewerPage (const juce::String& pageName)
{
    if (helpViewer != nullptr)
        helpViewer->showPage (pageName, false);
}

void HelpPage::helpGoBack()
{
    if (helpViewer != nullptr)
        helpViewer->goBack();
}

//==============================================================================
void HelpPage::showHelpSearchEntry()
{
    if (helpViewer == nullptr)
        return;

    context.showEntryPopup (0, {}, searchSheetColour, "Search: ", helpViewer->getView().lastSearchText,
                            searchFieldWidth, searchFieldHeight, [this] (const juce::String& text)
                            {
                                // The page shown first, then the manual from its first page on.
                                if (helpViewer != nullptr && ! helpViewer->getView().findText (text, false))
                                    searchHelpPages (text, {});
                            });
}

void HelpPage::searchHelpNext()
{
    if (helpViewer == nullptr)
        return;

    auto& view = helpViewer->getView();
    const auto text = view.lastSearchText;

    if (view.findText (text, false) || searchHelpPages (text, helpViewer->getCurrentPage()))
        return;

    context.dialog.show (TylDialogWindow::selfClosingInformation, "End of search", "No more search results.", nullptr);
}

bool HelpPage::searchHelpPages (const juce::String& text, const juce::String& after)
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
void HelpPage::exportManual (int format)
{
    chooseManualFile (format);
}

void HelpPage::chooseManualFile (int format)
{
    const auto settings = ManualExport::chooserFor (format, context.files.lastUserDirectory);

    // The page ends with its window.
    juce::Component::SafePointer<juce::Component> window (&context.window);
    auto finish = [this, window, format] (const juce::Array<juce::URL>& results)
    {
        if (window == nullptr)
            return;

        if (format == ManualExport::html)
            writeManualHtml (results);
        else
            writeManualPng (results);
    };

    if (manualChooserLauncher)
    {
        manualChooserLauncher (settings, finish);
        return;
    }

    // Replaces (and so closes) a chooser of another command still open.
    auto& chooser = context.files.replaceChooser (std::make_unique<juce::FileChooser> (settings.title, settings.initialFile,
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

void HelpPage::writeManualHtml (const juce::Array<juce::URL>& results)
{
    const auto target = localFileOf (results);

    if (target != juce::File() && helpViewer != nullptr)
    {
        context.files.lastUserDirectory = target.getParentDirectory().getFullPathName();
        context.processor.setGlobalSetting ("lastUserDirectory", context.files.lastUserDirectory);

        const auto bytes = ManualExport::htmlFileBytes (ManualExport::buildHtml (helpPages, juce::Time::getCurrentTime()));
        const bool written = context.files.writeExportFile (target, bytes, manualNotSavedText (target));

        helpViewer->showPage (helpViewer->getCurrentPage(), false);

        if (written && helpViewer->openFile != nullptr)
            helpViewer->openFile (target);
    }

    context.post ("grabKeyboardFocus");
}

void HelpPage::writeManualPng (const juce::Array<juce::URL>& results)
{
    const auto chosen = localFileOf (results);

    if (chosen != juce::File() && helpViewer != nullptr)
    {
        context.files.lastUserDirectory = chosen.getParentDirectory().getFullPathName();
        context.processor.setGlobalSetting ("lastUserDirectory", context.files.lastUserDirectory);

        // A name typed without ".png" gets it, and is asked about when that
        // file exists already.
        juce::Component::SafePointer<juce::Component> window (&context.window);
        context.files.confirmSaveTarget (chosen, "*.png", [this, window] (const juce::File& target)
        {
            if (window != nullptr)
                writeManualPngTo (target);
        });
    }

    context.post ("grabKeyboardFocus");
}

void HelpPage::writeManualPngTo (const juce::File& target)
{
    if (helpViewer == nullptr)
        return;

    auto& view = helpViewer->getView();
    ManualExport::showAllPages (view, helpPages);
    const bool written = view.saveAsPng (juce::URL (target));

    helpViewer->showPage (helpViewer->getCurrentPage(), false);

    if (! written)
        context.dialog.show (TylDialogWindow::error, "ERROR!", manualNotSavedText (target) + "\n" + FileChooserCommands::describeWriteFailure (target), nullptr);
}
