#include "editor/pages/DrawbarRegistrationView.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
juce::Image paintIcon (DrawbarRegistrationView& icon)
{
    juce::Image image (juce::Image::ARGB, icon.getWidth(), icon.getHeight(), true);
    juce::Graphics g (image);
    icon.paint (g);
    return image;
}
}

TEST (DrawbarRegistrationView, BarsHangFromTheTopInWholePixels)
{
    DrawbarRegistrationView icon;
    icon.setSize (27, 21);

    // A full registration: nine full-height bars 2 pixels wide at x = 0, 3 ... 24.
    icon.levels.fill (1.0f);
    auto full = paintIcon (icon);

    for (int x = 0; x < 27; ++x)
    {
        const bool inBar = x % 3 != 2;
        EXPECT_EQ (full.getPixelAt (x, 20).getAlpha() > 0, inBar) << x;
        EXPECT_EQ (full.getPixelAt (x, 0).getAlpha(), inBar ? 0x80 : 0) << x;
        if (inBar)
        {
            EXPECT_NEAR (full.getPixelAt (x, 0).getRed(), 0xA0, 2) << x;
        }
    }

    // Levels of 0.1 (an empty registration) fill the top 10 %.
    icon.levels.fill (0.1f);
    auto empty = paintIcon (icon);
    EXPECT_GT (empty.getPixelAt (0, 1).getAlpha(), 0);
    EXPECT_EQ (empty.getPixelAt (0, 3).getAlpha(), 0);
}

TEST (DrawbarRegistrationView, AnyReleaseOnItCallsOnClick)
{
    DrawbarRegistrationView icon;
    icon.setSize (27, 21);
    icon.mouseUp (uiTest::mouseEventFor (icon));   // nothing set: nothing happens

    int clicks = 0;
    icon.onClick = [&clicks] { ++clicks; };
    icon.mouseUp (uiTest::mouseEventFor (icon));
    EXPECT_EQ (clicks, 1);
}
