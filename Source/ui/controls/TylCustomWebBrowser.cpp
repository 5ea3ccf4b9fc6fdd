#include "ui/controls/TylCustomWebBrowser.h"

#include "parameters/StoredFiles.h"
#include "ui/controls/HtmlLinkTargets.h"
#include "ui/controls/HtmlPagePictures.h"

#include <mutex>

const char* const TylCustomWebBrowser::contentsFolderPrefix = "Tylwerk-MRV-II-WebBrowserContents-";

namespace
{
    // Folders of a run that ended without removing them (a crash) are
    // cleared once per process, when the first view is made.
    void removeFoldersOfEarlierRuns()
    {
        static std::once_flag onceAProcess;
        std::call_once (onceAProcess, []
        {
            platform::PrivateTemporaryFolder::removeStaleFolders (TylCustomWebBrowser::getContentsParentFolder(),
                                                                  TylCustomWebBrowser::contentsFolderPrefix,
                                                                  juce::RelativeTime::days (1.0));
        });
    }
}

TylCustomWebBrowser::TylCustomWebBrowser (const juce::WebBrowserComponent::Options& options)
    : juce::WebBrowserComponent (options),
      contents (contentsFolderPrefix, getContentsParentFolder())
{
    // WebKit's process is running: it keeps the plain exit, we don't.
    platform::WebViewChildExitGuard::restore();
    removeFoldersOfEarlierRuns();
}

TylCustomWebBrowser::~TylCustomWebBrowser() = default;

juce::File TylCustomWebBrowser::getContentsParentFolder()
{
    return platform::userTemporaryFolder();
}

void TylCustomWebBrowser::showResourcePage (const juce::String& name)
{
    const auto bytes = HtmlPagePictures::loadResourceData (name);
    showHtml (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
}

bool TylCustomWebBrowser::showHtml (const juce::String& html)
{
    if (! contents.create())
        return false;

    const auto page = contents.getFolder().getChildFile (juce::Uuid().toString() + ".html");

    if (! StoredFiles::replaceWithText (page, HtmlPagePictures::inlineHtmlImages (html)))
        return false;

    lastPage = page;
    goToURL (juce::URL (page).toString (false));
    return true;
}

bool TylCustomWebBrowser::isOwnPage (const juce::String& url) const
{
    if (url == "about:blank")
        return true;

    if (! url.startsWithIgnoreCase ("file:") || ! contents.exists())
        return false;

    // A jump inside the page keeps its fragment; a query names no file of ours.
    const auto address = url.upToFirstOccurrenceOf ("#", false, false);
    return ! address.containsChar ('?') && juce::URL (address).getLocalFile().isAChildOf (contents.getFolder());
}

bool TylCustomWebBrowser::pageAboutToLoad (const juce::String& newURL)
{
    if (isOwnPage (newURL))
        return true;

    newWindowAttemptingToLoad (newURL);
    return false;
}

void TylCustomWebBrowser::newWindowAttemptingToLoad (const juce::String& newURL)
{
    const auto target = HtmlLinkTargets::classify (newURL);

    if (target.kind == HtmlLinkTargets::Kind::web && onWebLinkClicked != nullptr)
        onWebLinkClicked (target.address);
}
