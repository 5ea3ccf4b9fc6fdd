#include "editor/EditorTestSupport.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;
using editorTest::Layout;

TEST (WelcomeWindow, CoversTheEditorUntilThePlayerAsksNotToSeeItAgain)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& processor = fixture.processor();
    auto& editor = fixture.openEditor();

    ASSERT_NE (editor.welcomeWindow, nullptr);
    auto& window = *editor.welcomeWindow;
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getBounds(), fixture.ui().getLocalBounds());
    EXPECT_EQ (window.getParentComponent(), &fixture.ui());

    auto* dontShow = window.ui->findComponentById ("btn_Welcome_DontShow");
    ASSERT_NE (dynamic_cast<juce::ToggleButton*> (dontShow), nullptr);

    // Ticked and cleared again, through the box itself.
    auto& box = *dynamic_cast<juce::ToggleButton*> (dontShow);
    box.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor.getGlobalSetting ("HideWelcome", ""), "1");
    box.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (processor.getGlobalSetting ("HideWelcome", ""), "0");

    // Closed, it stays closed for this editor.
    editor.welcomeWindowClicked ("btn_Welcome_close", 0.0);
    EXPECT_FALSE (window.isVisible());
    editor.showWelcomeWindow();
    EXPECT_EQ (editor.welcomeWindow.get(), &window);
    EXPECT_FALSE (window.isVisible());

    // The next editor opens without it once the box was ticked.
    box.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (fixture.openEditor().welcomeWindow, nullptr);
}

TEST (WelcomeWindow, Snapshot)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    ASSERT_NE (editor.welcomeWindow, nullptr);
    editor.fadeAnimator.cancelAllAnimations (true);   // the end of the fade
    EXPECT_EQ (editor.welcomeWindow->ui->layoutErrors, juce::StringArray());
    uiTest::writeSnapshot (editor, "window_welcome");
}
