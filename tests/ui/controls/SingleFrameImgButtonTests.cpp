// The one-picture button: drawn whole at its opacity, clicked but not dragged.

#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/SingleFrameImgButton.h"

#include <gtest/gtest.h>

TEST (SingleFrameImgButton, DrawsTheWholePictureScaledAtItsOpacity)
{
    juce::Image picture (juce::Image::ARGB, 128, 128, true);
    picture.clear ({ 0, 0, 128, 64 }, juce::Colours::red);
    picture.clear ({ 0, 64, 128, 64 }, juce::Colours::blue);

    SingleFrameImgButton button (picture, 0.6f);
    button.setSize (32, 32);
    EXPECT_EQ (button.getAlpha(), 153.0f / 255.0f);
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    auto snapshot = controlTest::snapshotOf (button);
    EXPECT_EQ (snapshot.getPixelAt (16, 4), juce::Colours::red);
    EXPECT_EQ (snapshot.getPixelAt (16, 28), juce::Colours::blue);

    for (auto opacity : { -1.0f, 2.0f, std::nanf ("") })
    {
        SingleFrameImgButton odd (picture, opacity);
        EXPECT_GE (odd.getAlpha(), 0.0f);
        EXPECT_LE (odd.getAlpha(), 1.0f);
    }
}

TEST (SingleFrameImgButton, AClickReportsAndADragDoesNot)
{
    controlTest::LayoutInWindow layout (R"(
        <Parameter ID="btn_Randomize" Type="SingleImgButton" PosX="20" PosY="20" Width="32" Height="32"><SingleImgButton ButtonImage="star.png" Opacity="0.4"/></Parameter>
        <Parameter ID="btn_Deaf" Type="SingleImgButton" PosX="80" PosY="20" Width="32" Height="32"><SingleImgButton ButtonImage="star.png" Mouse="false"/></Parameter>
    )");
    SKIP_WITHOUT_WINDOW (layout);
    auto& mouse = layout.mouse();
    auto centre = layout.centreOf ("btn_Randomize");

    mouse.click (centre);
    EXPECT_EQ (layout.valuesReportedFor ("btn_Randomize"), (std::vector<double> { 0.0 }));

    mouse.wait (1000);
    mouse.drag (centre, centre + juce::Point<float> (10.0f, 0.0f));
    mouse.wait (1000);
    mouse.click (layout.centreOf ("btn_Deaf"));
    EXPECT_EQ (layout.reports.size(), 1u);
}
