#include "editor/pages/HelpViewer.h"

#include "editor/HelpPages.h"
#include "platform/WebLinkLauncher.h"
#include "ui/controls/TylHtmlTextEdit.h"

HelpViewer::HelpViewer (TylHtmlTextEdit& viewToShowPagesIn)
    : openWebAddress ([] (const juce::String& address) { return platform::openWebLink (address); }),
      openFile ([] (const juce::File& file) { return platform::openLocalFile (file); }),
      view (viewToShowPagesIn)
{
    // The view sorts the links: only pages of the manual and web or mail
    // addresses ever reach these.
    view.onLinkClicked = [this] (const juce::String& pageName) { showPage (pageName, false); };
    view.onWebLinkClicked = [this] (const juce::String& address)
    {
        if (openWebAddress != nullptr)
            openWebAddress (address);
    };
}

HelpViewer::~HelpViewer()
{
    view.onLinkClicked = nullptr;
    view.onWebLinkClicked = nullptr;
}

int HelpViewer::currentScrollPosition() const
{
    // Only the drag-scrolled (mobile style) view keeps its place in our
    // viewport; the help page's view is always one.
    return view.isMobileStyle() ? view.viewport.getViewPositionY() : 0;
}

void HelpViewer::showPage (const juce::String& pageName, bool isBack)
{
    if (! isBack)
        history.visit (pageName, currentScrollPosition());

    const auto text = HelpPages::loadPage (pageName);

    view.clear (true);
    // The name may come from a link: shown as text, never read as markup.
    view.setHtml (text.isNotEmpty() ? text : "File " + pageName.replace ("&", "&amp;").replace ("<", "&lt;") + " not found!");
    view.getTextEditor().setCaretPosition (0);

    currentPage = pageName;
}

void HelpViewer::goBack()
{
    const auto entry = history.back();

    if (! entry.has_value())
        return;

    showPage (entry->page, true);

    if (view.isMobileStyle())
        view.viewport.setViewPosition (0, entry->scroll);
}
