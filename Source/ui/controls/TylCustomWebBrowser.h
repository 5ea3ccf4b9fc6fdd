#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

#include "platform/PrivateTemporaryFolder.h"
#include "platform/WebViewChildExit.h"
#include "platform/WebViewLibraries.h"

// The layout's web view: an HTML page stored in the program, shown by the
// platform's browser (WebKit through the framework). The browser cannot read
// the program's resources, so each page is made self-contained (pictures as
// data URIs) and written to a private folder of this view, which goes with
// the view. The view stays on our own pages: a link to a web or mail address
// is handed to onWebLinkClicked and not loaded here; anything else is refused.
//
// Message thread only.
class TylCustomWebBrowser : private platform::WebViewLibrariesPinned,
                            private platform::WebViewChildExitGuard,  // held while the base starts WebKit's process
                            public juce::WebBrowserComponent
{
public:
    explicit TylCustomWebBrowser (const juce::WebBrowserComponent::Options&);
    ~TylCustomWebBrowser() override;

    // Shows the page of that name (resource or file, see HtmlPagePictures);
    // a page that cannot be found shows empty.
    void showResourcePage (const juce::String& name);

    // Writes the page into this view's folder and goes there; false (the
    // view stays on its page) when the folder or file cannot be made.
    bool showHtml (const juce::String& html);

    // This view's folder; no folder until the first page was written.
    juce::File getContentsFolder() const        { return contents.getFolder(); }
    juce::File getLastPageFile() const          { return lastPage; }

    // Where the folders of all views are made, and their names' start.
    static juce::File getContentsParentFolder();
    static const char* const contentsFolderPrefix;

    // The address of a page this view wrote, or a blank page.
    bool isOwnPage (const juce::String& url) const;

    bool pageAboutToLoad (const juce::String& newURL) override;
    void newWindowAttemptingToLoad (const juce::String& newURL) override;

    std::function<void (const juce::String& address)> onWebLinkClicked;

private:
    platform::PrivateTemporaryFolder contents;
    juce::File lastPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylCustomWebBrowser)
};
