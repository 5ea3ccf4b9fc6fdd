#include <gtest/gtest.h>

#include "parameters/NamedResources.h"
#include "platform/PrivateTemporaryFolder.h"
#include "ui/controls/HtmlPagePictures.h"
#include "ui/controls/TylCustomWebBrowser.h"
#include "ui/UiTestHelpers.h"

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
int permissionBits (const juce::File& file)
{
    struct stat info {};
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

juce::String starDataUri()
{
    int size = 0;
    const auto* data = getNamedResource ("star_png", size);
    return "data:image/png;base64," + juce::Base64::toBase64 (data, (size_t) size);
}

// A parent folder of the test's own, so stale-folder sweeps never touch the
// machine's real temporary folder.
struct ScratchParent
{
    ScratchParent()  { folder.createDirectory(); }
    ~ScratchParent() { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("_web_parent");
};
}

TEST (HtmlPagePictures, PicturesBecomeDataUrisAndOtherSourcesStay)
{
    const auto page = juce::String ("<p>one</p>\n<img src=\"star.png\">\n<p>two</p>\n")
                    + "<img width=\"20\" src=\"pictures/star.png\">\n"
                    + "<img src=\"drawing.svg\">\n<img src=\"absent.png\">\n";

    const auto inlined = HtmlPagePictures::inlineHtmlImages (page);
    const auto uri = starDataUri();

    EXPECT_EQ (inlined, juce::String ("<p>one</p>\n<img src=\"") + uri + "\">\n<p>two</p>\n"
                        + "<img width=\"20\" src=\"" + uri + "\">\n"
                        + "<img src=\"drawing.svg\">\n<img src=\"absent.png\">\n");

    EXPECT_EQ (HtmlPagePictures::makeImageDataUri ("STAR.PNG"), "STAR.PNG");   // lookups keep the case
    EXPECT_TRUE (HtmlPagePictures::makeImageDataUri ("star.png").startsWith ("data:image/png;base64,"));
    EXPECT_TRUE (HtmlPagePictures::loadResourceData ("nothing/at/all.htm").isEmpty());
}

TEST (PrivateTemporaryFolder, IsPrivateUniqueAndGoesWithItsOwner)
{
    ScratchParent parent;
    juce::File first, second;

    {
        platform::PrivateTemporaryFolder a ("Tylwerk-test-", parent.folder), b ("Tylwerk-test-", parent.folder);
        EXPECT_FALSE (a.exists());   // made only when asked for
        ASSERT_TRUE (a.create());
        ASSERT_TRUE (b.create());
        first = a.getFolder();
        second = b.getFolder();

        EXPECT_NE (first, second);
        EXPECT_TRUE (first.isAChildOf (parent.folder));
        EXPECT_TRUE (first.getFileName().startsWith ("Tylwerk-test-"));
        EXPECT_EQ (permissionBits (first), 0700);

        ASSERT_TRUE (first.getChildFile ("page.html").replaceWithText ("x"));
        ASSERT_TRUE (first.getChildFile ("sub").createDirectory());
    }

    EXPECT_FALSE (first.exists());
    EXPECT_FALSE (second.exists());

    platform::PrivateTemporaryFolder nowhere ("x-", parent.folder.getChildFile ("missing"));
    EXPECT_FALSE (nowhere.create());
}

TEST (PrivateTemporaryFolder, StaleFoldersOfOursGoOthersStay)
{
    ScratchParent parent;
    auto make = [&] (const juce::String& name, double daysOld)
    {
        auto folder = parent.folder.getChildFile (name);
        folder.createDirectory();
        folder.getChildFile ("page.html").replaceWithText ("x");
        folder.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (daysOld));
        return folder;
    };

    auto stale = make ("Tylwerk-test-old", 2.0);
    auto fresh = make ("Tylwerk-test-new", 0.1);
    auto foreign = make ("Someone-else-old", 5.0);

    // A link with our name is removed as a link; what it points to stays.
    auto target = make ("linked-target", 5.0);
    auto link = parent.folder.getChildFile ("Tylwerk-test-link");
    ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    platform::PrivateTemporaryFolder::removeStaleFolders (parent.folder, "Tylwerk-test-", juce::RelativeTime::days (1.0));

    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (fresh.exists());
    EXPECT_TRUE (foreign.exists());
    EXPECT_TRUE (target.getChildFile ("page.html").existsAsFile());
}

TEST (PrivateTemporaryFolder, UserTemporaryFolderIsAFolder)
{
    EXPECT_TRUE (platform::userTemporaryFolder().isDirectory());
}

// The view itself: the folder is private, holds the self-contained page with
// CR LF line ends, and goes with the view. The framework starts WebKit in a
// child process; where it cannot start (no display) the view still writes
// its pages and cleans up.
TEST (TylCustomWebBrowser, PagesLiveInAPrivateFolderThatGoesWithTheView)
{
    juce::File folder, page;

    {
        TylCustomWebBrowser browser ({});
        browser.setSize (400, 300);
        EXPECT_FALSE (browser.getContentsFolder().exists());

        ASSERT_TRUE (browser.showHtml ("<html><body>\n<p>Hello</p>\r\n<img src=\"star.png\">\n</body></html>"));
        folder = browser.getContentsFolder();
        page = browser.getLastPageFile();

        EXPECT_EQ (permissionBits (folder), 0700);
        EXPECT_TRUE (folder.isAChildOf (TylCustomWebBrowser::getContentsParentFolder()));
        EXPECT_TRUE (page.isAChildOf (folder));
        EXPECT_EQ (page.getFileName().length(), 32 + 5);

        juce::MemoryBlock bytes;
        ASSERT_TRUE (page.loadFileAsData (bytes));
        EXPECT_EQ (bytes.toString(), "<html><body>\r\n<p>Hello</p>\r\n<img src=\"" + starDataUri() + "\">\r\n</body></html>");

        EXPECT_TRUE (browser.isOwnPage (juce::URL (page).toString (false)));
        EXPECT_TRUE (browser.isOwnPage (juce::URL (page).toString (false) + "#section"));

        // A second page goes to the same folder under a new name.
        ASSERT_TRUE (browser.showHtml ("<p>two</p>"));
        EXPECT_NE (browser.getLastPageFile(), page);
        EXPECT_EQ (browser.getLastPageFile().getParentDirectory(), folder);
    }

    EXPECT_FALSE (page.exists());
    EXPECT_FALSE (folder.exists());
}

TEST (TylCustomWebBrowser, StaysOnItsOwnPagesAndHandsWebLinksOn)
{
    TylCustomWebBrowser browser ({});
    juce::StringArray handedOn;
    browser.onWebLinkClicked = [&] (const juce::String& address) { handedOn.add (address); };
    ASSERT_TRUE (browser.showHtml ("<p>page</p>"));

    EXPECT_TRUE (browser.pageAboutToLoad (juce::URL (browser.getLastPageFile()).toString (false)));
    EXPECT_TRUE (browser.pageAboutToLoad ("about:blank"));

    EXPECT_FALSE (browser.pageAboutToLoad ("https://www.example.org/"));
    EXPECT_FALSE (browser.pageAboutToLoad ("mailto:someone@example.org"));
    EXPECT_FALSE (browser.pageAboutToLoad ("javascript:alert(1)"));
    EXPECT_FALSE (browser.pageAboutToLoad ("smb://server/share"));
    EXPECT_FALSE (browser.pageAboutToLoad ("file:///etc/passwd"));
    EXPECT_FALSE (browser.pageAboutToLoad (juce::URL (browser.getContentsFolder().getParentDirectory()
                                                          .getChildFile ("other.html")).toString (false)));
    browser.newWindowAttemptingToLoad ("https://www.example.org/new");

    EXPECT_EQ (handedOn, juce::StringArray ({ "https://www.example.org/", "mailto:someone@example.org",
                                              "https://www.example.org/new" }));
}

// With WebKit at hand (Xvfb is enough), the browser really shows the page
// from the view's folder. Without it the test has nothing to look at.
TEST (TylCustomWebBrowser, TheBrowserLoadsThePageFromTheViewsFolder)
{
    struct WatchedBrowser : TylCustomWebBrowser
    {
        WatchedBrowser() : TylCustomWebBrowser (juce::WebBrowserComponent::Options()) {}
        void pageFinishedLoading (const juce::String& url) override { loaded.add (url); }
        juce::StringArray loaded;
    };

    WatchedBrowser browser;
    browser.setSize (400, 300);
    ASSERT_TRUE (browser.showHtml ("<p>The manual</p>"));
    const auto pageUrl = juce::URL (browser.getLastPageFile()).toString (false);

    uiTest::dispatchUntil ([&] { return browser.loaded.contains (pageUrl); }, 8000);

    if (browser.loaded.isEmpty())
        GTEST_SKIP() << "WebKit did not start here";

    EXPECT_TRUE (browser.loaded.contains (pageUrl)) << browser.loaded.joinIntoString (" ; ");
}

// The view's WebKit process (a child of ours) ends with a plain exit on
// SIGTERM, so closing the view can never wait for ever; we keep our own
// handling of the signal.
TEST (TylCustomWebBrowser, ItsWebKitProcessExitsPlainlyWhenTerminated)
{
    auto childrenOfOurs = []
    {
        juce::Array<int> children;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();

            // "pid (name) state ppid ...": the name may hold spaces.
            const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();

            if (pid > 0 && juce::StringArray::fromTokens (afterName, " ", "")[1].getIntValue() == (int) getpid())
                children.add (pid);
        }

        return children;
    };

    const auto before = childrenOfOurs();
    struct sigaction ownBefore {};
    sigaction (SIGTERM, nullptr, &ownBefore);

    auto browser = std::make_unique<TylCustomWebBrowser> (juce::WebBrowserComponent::Options());
    int webKitProcess = 0;

    // The view's process is a fork of ours, running our own program; other
    // children may start meanwhile (the framework asks gsettings for the
    // desktop's theme), and they are not it.
    const auto ownProgram = juce::File ("/proc/self/exe").getLinkedTarget();

    for (auto pid : childrenOfOurs())
        if (! before.contains (pid)
            && juce::File ("/proc/" + juce::String (pid) + "/exe").getLinkedTarget() == ownProgram)
            webKitProcess = pid;

    if (webKitProcess == 0)
        GTEST_SKIP() << "WebKit did not start here";

    // Its handled-signals mask: SIGTERM caught (by the plain exit).
    const auto status = juce::File ("/proc/" + juce::String (webKitProcess) + "/status").loadFileAsString();
    const auto caught = juce::StringArray::fromLines (status).joinIntoString ("\n")
                            .fromFirstOccurrenceOf ("SigCgt:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    EXPECT_NE (caught.getHexValue64() & (1ull << (SIGTERM - 1)), 0ull) << caught;

    struct sigaction ownNow {};
    sigaction (SIGTERM, nullptr, &ownNow);
    EXPECT_EQ (ownNow.sa_handler, ownBefore.sa_handler) << "ours is put back";

    browser.reset();
}
