#pragma once

#include "editor/pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class HelpViewer;
namespace ManualExport { struct ChooserSettings; }

// The HELP page: the manual in its view (text_Help) with its history, the
// search with the entry popup, the page buttons, and the export of the
// whole manual as one HTML file or one PNG image. Other pages open it on
// one of their topics; its CLOSE returns to the page that opened it.
//
// The editor owns it while its interface exists. Message thread only.
class HelpPage
{
public:
    explicit HelpPage (PageContext& pageContext);
    ~HelpPage();

    // Shows a page of the manual on the HELP page, remembering the page
    // shown now for CLOSE.
    void showHelpPage (const juce::String& pageName);

    // The help page's own buttons (close, search, next, back, export, home)
    // and the main page's help button.
    void handleHelpButton (const juce::String& id);

    void showHelpViewerPage (const juce::String& pageName);
    void helpGoBack();
    void showHelpSearchEntry();
    void searchHelpNext();

    // Shows the first page after the page named `after` (from the first page
    // when it is empty) whose text holds text, with the text highlighted;
    // false when no later page holds it.
    bool searchHelpPages (const juce::String& text, const juce::String& after);

    // Format 0: one HTML file, any other: one PNG image. Opens the chooser,
    // which finishes in writeManualHtml or writeManualPng with its results
    // (empty when the user cancelled).
    void exportManual (int format);
    void chooseManualFile (int format);
    void writeManualHtml (const juce::Array<juce::URL>& results);
    void writeManualPng (const juce::Array<juce::URL>& results);
    void writeManualPngTo (const juce::File& target);

    // Tests answer the manual's chooser here in place of the user.
    static std::function<void (const ManualExport::ChooserSettings&,
                               std::function<void (const juce::Array<juce::URL>&)>)> manualChooserLauncher;

    juce::Component* helpView = nullptr;        // text_Help, not owned
    std::unique_ptr<HelpViewer> helpViewer;     // pages of text_Help, when the layout has it
    int helpReturnTab = 0;
    juce::StringArray helpPages;

private:
    PageContext& context;

    JUCE_DECLARE_NON_COPYABLE (HelpPage)
};
