#include "editor/EditorTestSupport.h"
#include "editor/online/OnlineTestSupport.h"
#include "support/ScratchConfigHome.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;
using namespace onlineTest;

TEST (UpdateNotice, TheOpenedEditorTellsOnlyOfANewerVersion)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());

    struct Case { const char* latest; int state; };
    const Case cases[] = {
        { "2.4.0", UpdateCheck::newerVersionExists },
        { "2.3.10", UpdateCheck::newerVersionExists },   // numbers, not text order
        { "2.3.1", UpdateCheck::upToDate },
        { "2.3.0", UpdateCheck::upToDate },
        { "not a version", UpdateCheck::noAnswer },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latest);
        ASSERT_EQ (service.setLatestVersion (c.latest), 0);

        EditorFixture fixture;
        auto& editor = fixture.openEditor();
        ASSERT_TRUE (dispatchUntil ([&editor]
                                    { return editor.updateCheckState >= 0; },
                                    patienceMs));
        EXPECT_EQ (editor.updateCheckState, c.state);

        const bool told = c.state == UpdateCheck::newerVersionExists;
        EXPECT_EQ (editor.dialog->isVisible(), told);

        if (told)
        {
            EXPECT_EQ (editor.dialog->type, TylDialogWindow::information);
            EXPECT_EQ (editor.dialog->text, juce::String ("A new update is available (version: ") + c.latest + ").");
        }
    }
}

TEST (UpdateNotice, WaitsWhileTheDialogAsksSomethingElse)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    bool answered = false;

    editor.dialog->show (TylDialogWindow::question, "DELETE PROGRAM?", "Are you sure?", [&answered] (bool) { answered = true; });
    editor.showUpdateResult (UpdateCheck::newerVersionExists, "A new update is available (version: 9.0.0).");
    dispatchFor (1200);
    EXPECT_EQ (editor.dialog->title, "DELETE PROGRAM?");

    editor.dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey), nullptr);
    EXPECT_TRUE (answered) << "the question kept its answer";
    ASSERT_TRUE (dispatchUntil ([&editor]
                                { return editor.dialog->isVisible(); },
                                patienceMs));
    EXPECT_EQ (editor.dialog->text, "A new update is available (version: 9.0.0).");
}

// The notice of a version comes once, whichever start finds it: the global
// settings remember the newest version told. A later version is told again.
TEST (UpdateNotice, EachVersionIsToldOnce)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    ScratchConfigHome home;

    auto startAndSeeIfTold = []
    {
        editorTest::OneStart start;
        auto& editor = *start.editor;
        const bool answered = dispatchUntil ([&editor]
                                             { return editor.updateCheckState >= 0; },
                                             patienceMs);
        EXPECT_TRUE (answered);
        deliverPendingMessages();
        return editor.dialog->isVisible() && editor.dialog->title == "NEW VERSION";
    };

    struct Case { const char* latest; bool told; };
    const Case cases[] = {
        { "2.4.0", true },
        { "2.4.0", false },    // the next start
        { "2.4.0", false },
        { "2.5.0", true },     // a newer one
        { "2.4.9", false },    // older than the one told
        { "2.5.0", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latest);
        ASSERT_EQ (service.setLatestVersion (c.latest), 0);
        EXPECT_EQ (startAndSeeIfTold(), c.told);
    }
}
