#include "editor/online/UpdateCheck.h"
#include "editor/online/OnlineTestSupport.h"

#include <gtest/gtest.h>

using namespace onlineTest;

TEST (UpdateCheckWithService, ComparesTheLatestVersionNumerically)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    EXPECT_TRUE (UpdateCheck::isOnline());

    struct Case { const char* latest; int state; const char* message; };
    const Case cases[] = {
        { "2.4.0",             UpdateCheck::newerVersionExists, "A new update is available (version: 2.4.0)." },
        { "2.3.10",            UpdateCheck::newerVersionExists, "A new update is available (version: 2.3.10)." },
        { "2.10.0",            UpdateCheck::newerVersionExists, "A new update is available (version: 2.10.0)." },
        { "2.3.1",             UpdateCheck::upToDate,           "You're up to date.\nVersion: 2.3.1" },
        { "2.3.0",             UpdateCheck::upToDate,           "You're up to date.\nVersion: 2.3.0" },
        { "",                  UpdateCheck::noAnswer,           "unchanged" },
        { "garbage",           UpdateCheck::noAnswer,           "unchanged" },
        { "3.0.0<script>",     UpdateCheck::noAnswer,           "unchanged" },
        { "2..4",              UpdateCheck::noAnswer,           "unchanged" },
    };

    for (const auto& c : cases)
    {
        ASSERT_EQ (service.setLatestVersion (c.latest), 0) << c.latest;

        int state = -1;
        juce::String message = "unchanged";
        UpdateCheck::checkForUpdate (state, message);
        EXPECT_EQ (state, c.state) << c.latest;
        EXPECT_EQ (message, c.message) << c.latest;
    }
}

TEST (UpdateCheckWithService, TaskReportsOnTheMessageThreadOnlyWhenTheServiceAnswers)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    ASSERT_EQ (service.setLatestVersion ("2.4.0"), 0);

    int reportedState = -1;
    juce::String reportedMessage;

    {
        UpdateCheckTask task;
        task.onResult = [&] (int state, const juce::String& message) { reportedState = state; reportedMessage = message; };
        task.start();
        ASSERT_TRUE (dispatchUntil ([&reportedState]
                                    { return reportedState >= 0; },
                                    patienceMs));
    }

    EXPECT_EQ (reportedState, UpdateCheck::newerVersionExists);
    EXPECT_EQ (reportedMessage, "A new update is available (version: 2.4.0).");

    service.kill();
    EXPECT_FALSE (UpdateCheck::isOnline());

    bool reported = false;
    UpdateCheckTask unanswered;
    unanswered.onResult = [&reported] (int, const juce::String&) { reported = true; };
    unanswered.start();
    dispatchFor (1500);
    EXPECT_FALSE (reported);
}

TEST (UpdateCheckWithoutService, AnErrorPageIsNoAnswer)
{
    ScriptedServer proxy (ScriptedServer::httpResponse (502, "2.9.9"));
    setServiceBaseUrl (proxy.getBaseUrl());

    int state = -1;
    juce::String message = "unchanged";
    UpdateCheck::checkForUpdate (state, message);
    EXPECT_EQ (state, UpdateCheck::noAnswer);
    EXPECT_EQ (message, "unchanged");
    EXPECT_FALSE (UpdateCheck::isOnline());

    setServiceBaseUrl (defaultServiceBaseUrl);
}
