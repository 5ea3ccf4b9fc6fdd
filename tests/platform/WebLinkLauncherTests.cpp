#include "platform/WebLinkLauncher.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
    // A stand-in for the desktop's opener that writes the argument it got,
    // untouched, into a file (the argument is $1 of a fixed script).
    juce::StringArray recordingOpener (const juce::File& record)
    {
        return { "/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", record.getFullPathName() };
    }

    bool waitForFile (const juce::File& file)
    {
        for (int i = 0; i < 200 && ! file.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        juce::Thread::sleep (50);
        return file.existsAsFile();
    }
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
