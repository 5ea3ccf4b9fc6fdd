#include "platform/WebLinkLauncher.h"
#include "support/RecordingOpener.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
    juce::StringArray recordingOpener (const juce::File& record)   { return openerStandIn::writingInto (record); }
    bool waitForFile (const juce::File& file)                       { return openerStandIn::waitForRecord (file); }
}

TEST (WebLinkLauncher, HandsTheLinkOverAsOneArgumentThatNoShellReads)
{
    ScratchFolder scratch;
    const auto record = scratch.getFolder().getChildFile ("opened.txt");
    const auto injected = scratch.getFolder().getChildFile ("x");
    const auto backticked = scratch.getFolder().getChildFile ("y");

    // ${IFS} stands for the space a shell would split at (a link holds none).
    const auto link = "https://example.org/$(touch${IFS}" + injected.getFullPathName() + ")/`touch${IFS}"
                    + backticked.getFullPathName() + "`?a=1&b=2;ls";

    // With a real space it is no web address at all.
    EXPECT_FALSE (platform::openWebLink ("https://example.org/$(touch " + injected.getFullPathName() + ")", recordingOpener (record)));

    ASSERT_TRUE (platform::openWebLink (link, recordingOpener (record)));
    ASSERT_TRUE (waitForFile (record));

    EXPECT_EQ (record.loadFileAsString(), link);
    EXPECT_FALSE (injected.exists());
    EXPECT_FALSE (backticked.exists());
}

TEST (WebLinkLauncher, OpensOnlyWebAddresses)
{
    ScratchFolder scratch;
    const auto record = scratch.getFolder().getChildFile ("opened.txt");

    for (const auto* refused : { "", "file:///etc/passwd", "javascript:alert(1)", "-x https://example.org", "ftp://example.org",
                                 "https://", "https:///etc", "https://exa mple.org", "https://example.org/\nrm", "http:example.org" })
        EXPECT_FALSE (platform::openWebLink (refused, recordingOpener (record))) << refused;

    EXPECT_FALSE (record.exists());
    EXPECT_FALSE (platform::openWebLink ("https://example.org", { "no-such-opener-anywhere" }));

    EXPECT_TRUE (platform::isOpenableWebLink ("HTTPS://Example.org/path?q=1#top"));
}

TEST (WebLinkLauncher, MailAddressesOnlyWithTheFieldsOfAMessage)
{
    ScratchFolder scratch;
    const auto record = scratch.getFolder().getChildFile ("opened.txt");

    // Fields that would make the mail program attach one of the user's
    // files, also escaped or hidden among the recipients, are refused.
    for (const auto* refused : { "mailto:", "mailto:?", "mailto:organ@example.org?attach=/etc/passwd",
                                 "mailto:organ@example.org?subject=Hi&Attachment=~/.ssh/id_rsa",
                                 "mailto:organ@example.org?%61ttach=/etc/passwd", "mailto:organ@example.org%3Fattach=/etc/passwd",
                                 "mailto:organ@example.org?subject=a b", "mailto:organ@example.org\n" })
        EXPECT_FALSE (platform::isOpenableWebLink (refused)) << refused;

    for (const auto* accepted : { "mailto:organ@example.org", "MAILTO:a@example.org,b@example.org",
                                  "mailto:?to=organ@example.org", "mailto:organ@example.org?Subject=Drawbars&body=Hello%20there&cc=x@example.org" })
        EXPECT_TRUE (platform::isOpenableWebLink (accepted)) << accepted;

    const juce::String link = "mailto:organ@example.org?subject=$(id)&body=`id`;ls";
    ASSERT_TRUE (platform::openWebLink (link, recordingOpener (record)));
    ASSERT_TRUE (waitForFile (record));
    EXPECT_EQ (record.loadFileAsString(), link);
}

TEST (WebLinkLauncher, OpensOnlyExistingFilesByTheirAbsolutePath)
{
    ScratchFolder scratch;
    const auto record = scratch.getFolder().getChildFile ("opened.txt");
    const auto manual = scratch.getFolder().getChildFile ("-manual $(id).htm");
    ASSERT_TRUE (manual.replaceWithText ("<html></html>"));

    EXPECT_FALSE (platform::openLocalFile (scratch.getFolder().getChildFile ("missing.htm"), recordingOpener (record)));
    EXPECT_FALSE (platform::openLocalFile (scratch.getFolder(), recordingOpener (record)));
    EXPECT_FALSE (record.exists());

    ASSERT_TRUE (platform::openLocalFile (manual, recordingOpener (record)));
    ASSERT_TRUE (waitForFile (record));
    EXPECT_EQ (record.loadFileAsString(), manual.getFullPathName());
}
