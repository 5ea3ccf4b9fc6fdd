// The roller box: each click the next item, wrapping, its value reported;
// selection by value; the drag tolerance; the icon and text places.

#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/TylRollerBox.h"

#include <gtest/gtest.h>

TEST (TylRollerBox, EachClickReportsTheNextItemWrappingRound)
{
    // The layout is built from XML. Default="2" picks the item whose Value is 2, "two", not the
    // item whose ID is 2.
    controlTest::LayoutInWindow layout (R"(
        <Parameter ID="cmb_Roller" Label="Mode" Type="RollerBox" PosX="20" PosY="40" Width="160" Height="32" Default="2">
          <RollerBox><Item ID="1" Value="0" Text="zero"/><Item ID="2" Value="1" Text="one"/><Item ID="3" Value="2" Text="two"/></RollerBox></Parameter>
        <Parameter ID="cmb_Empty" Type="RollerBox" PosX="20" PosY="100" Width="160" Height="32"><RollerBox/></Parameter>
    )");
    SKIP_WITHOUT_WINDOW (layout);
    auto* roller = layout.find<TylRollerBox> ("cmb_Roller");
    ASSERT_NE (roller, nullptr);
    EXPECT_EQ (roller->getSelectedText(), "two");
    EXPECT_NE (layout.ui.findLabelById ("label_for_cmb_Roller"), nullptr);

    auto& mouse = layout.mouse();
    auto centre = layout.centreOf ("cmb_Roller");

    for (int click = 0; click < 4; ++click)
    {
        mouse.wait (1000);
        mouse.click (centre);
    }

    // Starting from "two", four clicks give the values 0, 1, 2 and then 0 again, so the selection
    // wraps after the last item.
    EXPECT_EQ (layout.valuesReportedFor ("cmb_Roller"), (std::vector<double> { 0.0, 1.0, 2.0, 0.0 }));

    // A 3-pixel wobble is no click; 2 pixels still is.
    mouse.wait (1000);
    mouse.press (centre);
    mouse.dragTo (centre + juce::Point<float> (0.0f, 3.0f));
    mouse.release (centre);
    EXPECT_EQ (layout.valuesReportedFor ("cmb_Roller").size(), 4u);
    mouse.wait (1000);
    mouse.press (centre);
    mouse.dragTo (centre + juce::Point<float> (2.0f, -2.0f));
    mouse.release (centre);
    // The 3-pixel drag left four reports. This drag adds a fifth, the item that follows value 0.
    EXPECT_EQ (layout.valuesReportedFor ("cmb_Roller").back(), 1.0);

    // An empty roller reports 0.
    mouse.wait (1000);
    mouse.click (layout.centreOf ("cmb_Empty"));
    EXPECT_EQ (layout.valuesReportedFor ("cmb_Empty"), (std::vector<double> { 0.0 }));
}

TEST (TylRollerBox, SelectionByValueTakesTheLastMatchAndKeepsTheShownItemOtherwise)
{
    TylRollerBox roller;
    // The second argument is the value: "first" and "second" share value 1, and selecting value 1
    // picks "second".
    roller.addItem ("first", 1, 1);
    roller.addItem ("second", 1, 2);
    roller.addItem ("third", 3, 3);

    roller.selectByValue (1);
    EXPECT_EQ (roller.getSelectedText(), "second");
    roller.selectByValue (7);
    EXPECT_EQ (roller.getSelectedText(), "second");
    roller.selectByValue (3);
    // Value 3 selects "third", which is index 2 counting from 0.
    EXPECT_EQ (roller.getSelectedIndex(), 2);
}

TEST (TylRollerBox, TheIconKeepsItsProportionsAtTheLeftAndTheTextFollows)
{
    TylRollerBox roller;
    roller.setBounds (0, 0, 300, 40);
    roller.setBackgroundColour (juce::Colours::black);
    roller.setTextColour (juce::Colours::white);
    roller.addItem ("WWWW", 0, 1);

    // The cycle icon's path is in design units. It is about 768 wide (128 to 896) and 682 tall
    // (171 to 853), so a little wider than tall.
    auto design = TylRollerBox::cycleIcon().getBounds();
    EXPECT_NEAR (design.getX(), 128.0f, 1.0f);
    EXPECT_NEAR (design.getRight(), 896.0f, 1.0f);
    EXPECT_NEAR (design.getY(), 171.0f, 1.0f);
    EXPECT_NEAR (design.getBottom(), 853.0f, 1.0f);

    // In the square (4, 5, 30, 30), centred, the design's proportions kept.
    auto icon = roller.getIconBounds();
    // A 40-pixel-high box gives a 30-pixel square with 5 pixels above and below it. Keeping the
    // 768:682 ratio makes the icon 30 wide and about 26.6 tall, centred at y 20.
    EXPECT_NEAR (icon.getX(), 4.0f, 0.01f);
    EXPECT_NEAR (icon.getWidth(), 30.0f, 0.01f);
    EXPECT_NEAR (icon.getHeight() / icon.getWidth(), design.getHeight() / design.getWidth(), 0.01f);
    EXPECT_NEAR (icon.getCentreY(), 20.0f, 0.01f);

    // The icon is the text colour darkened; the text starts one height in.
    auto picture = controlTest::snapshotOf (roller);
    // The bottom-right corner is plain background.
    EXPECT_EQ (picture.getPixelAt (299, 39), juce::Colours::black);
    bool iconDrawn = false, textDrawn = false;

    // The icon is searched for at x below 40 and the text from x 40 on. The box height is 40,
    // which is where the text begins.
    for (int y = 0; y < 40; ++y)
    {
        for (int x = 0; x < 40; ++x)
            iconDrawn = iconDrawn || picture.getPixelAt (x, y) == juce::Colours::white.darker (0.4f);

        for (int x = 40; x < 300; ++x)
            textDrawn = textDrawn || picture.getPixelAt (x, y).getBrightness() > 0.9f;
    }

    EXPECT_TRUE (iconDrawn);
    EXPECT_TRUE (textDrawn);
}
