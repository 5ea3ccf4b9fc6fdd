#include "editor/EditorTestSupport.h"

#include "editor/windows/TylAnimatedAboutScreen.h"
#include "ui/controls/ControlTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using editorTest::EditorFixture;
using editorTest::Layout;
using Frame = TylAnimatedAboutScreen::AnimationFrame;

TEST (TylAnimatedAboutScreen, FramesZoomInGrowJumpAndFlyAway)
{
    TylAnimatedAboutScreen screen ("ToneWheels 1.0");
    screen.createContent();
    const auto& frames = screen.getFrames();
    ASSERT_EQ (screen.getFrameCount(), 301);
    ASSERT_EQ (frames.size(), 301u);

    const double quarter = juce::MathConstants<double>::halfPi;

    // Every frame lies one step past its stretch's start: frame 0 is already
    // sin (pi / 180) of the way in.
    EXPECT_NEAR (frames[0].alpha, std::sin (quarter / 90.0), 1.0e-6);
    EXPECT_NEAR (frames[0].scale, 0.5 + 0.5 * std::sin (quarter / 90.0), 1.0e-6);
    EXPECT_NEAR (frames[89].alpha, 1.0, 1.0e-6);
    EXPECT_NEAR (frames[89].scale, 1.0, 1.0e-6);

    // From 90 to 250 it grows in a straight line (the 250 keyframe is not eased).
    EXPECT_NEAR (frames[90].scale, 1.0 + 0.3 / 160.0, 1.0e-6);
    EXPECT_NEAR (frames[169].scale, 1.0 + 0.3 * 80.0 / 160.0, 1.0e-6);
    EXPECT_NEAR (frames[249].scale, 1.3, 1.0e-6);

    // 250 to 280: up by 20 pixels, shrinking back to 1.1.
    EXPECT_NEAR (frames[250].yOffset, -20.0 * std::sin (quarter / 30.0), 1.0e-4);
    EXPECT_NEAR (frames[279].yOffset, -20.0, 1.0e-4);
    EXPECT_NEAR (frames[279].scale, 1.1, 1.0e-6);

    // Frame 300: far to the upper left, turned, sheared and transparent.
    const auto& last = frames[300];
    EXPECT_LT (last.xOffset, -495.0f);
    EXPECT_LT (last.yOffset, -345.0f);
    EXPECT_LT (last.alpha, 0.01f);
    EXPECT_LT (last.scale, 0.01f);
    EXPECT_NEAR (last.rotation, -0.1, 0.001);
    EXPECT_NEAR (last.shearX, 0.1, 0.001);

    for (int index = 0; index < 301; ++index)
        EXPECT_EQ (frames[(size_t) index].frameNumber, index);
}

TEST (TylAnimatedAboutScreen, TheBoxNamesProductVersionAndToneGenerator)
{
    const auto lines = juce::StringArray::fromLines (TylAnimatedAboutScreen::makeBoxText ("ToneWheels 1.0"));
    ASSERT_EQ (lines.size(), 9);
    EXPECT_EQ (lines[0], "");
    EXPECT_EQ (lines[1], "Tyl MRV-II");
    EXPECT_EQ (lines[2], "2023 Edition");
    EXPECT_EQ (lines[4], "www.mrv-ii.example");
    EXPECT_TRUE (lines[6].startsWith ("Version: 2.3.1 - build date: ")) << lines[6];
    EXPECT_TRUE (lines[6].matchesWildcard ("Version: 2.3.1 - build date: * ??? 20??", false)) << lines[6];
    EXPECT_EQ (lines[8], "ToneWheels 1.0");

    // Without a version text the last two lines go.
    EXPECT_EQ (juce::StringArray::fromLines (TylAnimatedAboutScreen::makeBoxText ({})).size(), 7);
}

TEST (AboutScreen, TheLogoShowsItAndARefreshStepsIt)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    fixture.processor().setGlobalSetting ("HideWelcome", "1");
    auto& editor = fixture.openEditor();

    editor.handleControlClick ("lbl_Logo", 0.0);
    ASSERT_NE (editor.aboutScreen, nullptr);
    auto* screen = editor.aboutScreen.get();
    EXPECT_TRUE (screen->isVisible());
    EXPECT_EQ (screen->getBounds(), fixture.ui().getLocalBounds());
    EXPECT_EQ (screen->getParentComponent(), &fixture.ui());
    EXPECT_EQ (fixture.ui().getIndexOfChildComponent (screen), fixture.ui().getNumChildComponents() - 1);
    EXPECT_EQ (screen->background.getWidth(), 1024);
    EXPECT_EQ (screen->getFrameIndex(), 1);

    // The first frame: half size, nearly transparent.
    EXPECT_NEAR (screen->getBoxView().getAlpha(), 4.0f / 255.0f, 1.0e-6f);
    const auto box = juce::Rectangle<float> (0, 0, 512, 256).transformedBy (screen->getBoxView().getTransform());
    EXPECT_NEAR (box.getWidth(), 512.0f * 0.5087f, 1.0f);

    fixture.refreshNow();
    EXPECT_EQ (screen->getFrameIndex(), 2);

    // A click fades it out; a hidden screen is not stepped.
    screen->mouseDown (uiTest::mouseEventFor (screen->getBoxView()));
    EXPECT_FALSE (screen->isVisible());
    fixture.refreshNow();
    EXPECT_EQ (screen->getFrameIndex(), 2);

    // The next click on the logo builds a new screen from the first frame.
    editor.handleControlClick ("lbl_Logo", 0.0);
    EXPECT_NE (editor.aboutScreen.get(), nullptr);
    EXPECT_EQ (editor.aboutScreen->getFrameIndex(), 1);
    EXPECT_TRUE (editor.aboutScreen->isVisible());

    // After its last frame it fades away by itself.
    for (int frame = 1; frame < 301; ++frame)
        editor.aboutScreen->advanceFrame();
    EXPECT_TRUE (editor.aboutScreen->isVisible());
    editor.aboutScreen->advanceFrame();
    EXPECT_FALSE (editor.aboutScreen->isVisible());
}

TEST (AboutScreen, ClosingTheEditorInTheMiddleOfAFadeLeavesNothingRunning)
{
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    uiTest::dispatchUntil ([&desktopAnimator] { return ! desktopAnimator.isAnimating(); });

    EditorFixture fixture (Layout::embeddedWhenPresent);
    uiTest::DesktopWindow window (1024, 768);

    {
        auto& editor = fixture.openEditor();
        window.addAndMakeVisible (editor);

        editor.showKeyboardWindow (true);
        editor.handleControlClick ("lbl_Logo", 0.0);
        editor.aboutScreen->fadeOut();
        editor.welcomeWindowClicked ("btn_Welcome_close", 0.0);
        editor.handleControlClick ("btn_SubPreset_Add_Rotary", 0.0);

        if (window.isOnDesktop())
        {
            EXPECT_TRUE (editor.fadeAnimator.isAnimating());
        }

        window.removeChildComponent (&editor);
        fixture.closeEditor();
    }

    EXPECT_EQ (window.getNumChildComponents(), 0) << "no picture of a fade is left behind";
    EXPECT_FALSE (desktopAnimator.isAnimating());
    uiTest::dispatchFor (300);
}

TEST (AboutScreen, Snapshot)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    fixture.processor().setGlobalSetting ("HideWelcome", "1");
    auto& editor = fixture.openEditor();
    const auto sharpPage = editor.createComponentSnapshot (editor.getLocalBounds());
    editor.showAboutScreen();

    // One paint per frame, as the display refresh does: the blur builds up
    // over the first 20.
    for (int frame = 1; frame < 120; ++frame)
    {
        editor.createComponentSnapshot (editor.getLocalBounds());
        editor.aboutScreen->advanceFrame();
    }

    const auto shot = juce::ImageFileFormat::loadFrom (uiTest::writeSnapshot (editor, "about_screen"));
    ASSERT_TRUE (shot.isValid());

    // The page under the screen is there, blurred: the same picture, its
    // sharp edges gone.
    const juce::Rectangle<int> topOfPage { 0, 0, 1024, 120 };
    EXPECT_GT (uiTest::sharpness (sharpPage, topOfPage), 0.005f);
    EXPECT_LT (uiTest::sharpness (shot, topOfPage), 0.5f * uiTest::sharpness (sharpPage, topOfPage));
    EXPECT_GT (uiTest::countColours (shot.getClippedImage (topOfPage)), 8) << "a blurred page, not a blank one";

    // The box in the middle at full strength, with its light lines of text.
    auto& box = editor.aboutScreen->getBoxView();
    ASSERT_EQ (box.getAlpha(), 1.0f);
    const auto boxArea = box.getBoundsInParent().reduced (20);
    EXPECT_EQ (boxArea.getCentre(), juce::Point<int> (512, 384));
    EXPECT_GT (uiTest::lightShare (shot, boxArea, 200), 0.01f) << "the product's name and version";
    EXPECT_GT (uiTest::changedShare (shot, sharpPage, boxArea, 12), 0.5f) << "the box covers the page";
}
