#pragma once

#include "editor/HelpHistory.h"

#include <juce_core/juce_core.h>

#include <functional>

class TylHtmlTextEdit;

// The HELP page's manual: shows the pages in the layout's text_Help view,
// keeps the trail of pages read with the place each was left at, and follows
// the links of the pages. Pages of the manual open here; web and mail
// addresses go to the desktop's browser or mail program; anything else a
// link may name (javascript:, smb:, files other than the manual's pages)
// is never followed.
//
// The editor owns it; the view belongs to the layout and must outlive it.
// Message thread only.
class HelpViewer
{
public:
    explicit HelpViewer (TylHtmlTextEdit& viewToShowPagesIn);
    ~HelpViewer();

    // Shows the page from its top. Unless going back, the page left keeps
    // its scroll position in the history and the new page joins it. A name
    // the program has no page for shows "File <name> not found!".
    void showPage (const juce::String& pageName, bool isBack);

    // The page before, at the place it was left; nothing on the first page.
    void goBack();

    const juce::String& getCurrentPage() const noexcept    { return currentPage; }
    int getHistorySize() const noexcept                    { return history.size(); }
    TylHtmlTextEdit& getView() const noexcept              { return view; }

    // Where a web or mail address of a page goes: the desktop's opener
    // (tests put a stand-in here).
    std::function<bool (const juce::String& address)> openWebAddress;

    // Where a manual exported as HTML is shown: the desktop's browser.
    std::function<bool (const juce::File& file)> openFile;

private:
    int currentScrollPosition() const;

    TylHtmlTextEdit& view;
    HelpHistory history;
    juce::String currentPage;

    JUCE_DECLARE_NON_COPYABLE (HelpViewer)
};
