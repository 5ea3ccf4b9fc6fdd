#include "ui/controls/TylCustomGroupComponent.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Style = TylCustomGroupComponent::Style;

void colourGroup (juce::GroupComponent& group)
{
    group.setSize (200, 100);
    group.setColour (juce::GroupComponent::textColourId, juce::Colour (0xFFB8B0A0));
    group.setColour (juce::GroupComponent::outlineColourId, juce::Colour (0xFFB8B0A0).darker (0.8f));
}

// The leftmost column of the title bar where the title's text colour shows.
int firstTitleColumn (const juce::Image& image, juce::Colour titleColour)
{
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 2; y < 18; ++y)
            if (controlTest::closeTo (image.getPixelAt (x, y), titleColour, 40))
                return x;

    return -1;
}
}

TEST (TylCustomGroupComponent, StyleTextChoosesTheLook)
{
    struct Case { const char* text; Style style; };

    const Case cases[] =
    {
        { "Classic", Style::classic }, { "", Style::classic }, { "Anything", Style::classic },
        { "Custom", Style::filled }, { "Filled", Style::filled }, { "CustomFramed", Style::filled },
        { "Framed", Style::framed }, { "framed", Style::classic }, { "custom", Style::classic },
    };

    for (auto& c : cases)
        EXPECT_EQ (TylCustomGroupComponent::styleFromText (c.text), c.style) << c.text;

    TylCustomGroupComponent group ("grp", "TITLE", "Classic");
    bool takesClicks = true, childrenTakeClicks = false;
    group.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);
    EXPECT_TRUE (childrenTakeClicks);
    EXPECT_EQ (group.getName(), "grp");
    EXPECT_EQ (group.getText(), "TITLE");
}

TEST (TylCustomGroupComponent, ClassicLooksLikeTheFrameworksGroup)
{
    TylCustomGroupComponent own ("grp", "TONE GENERATOR", "Classic");
    juce::GroupComponent framework ("grp", "TONE GENERATOR");
    colourGroup (own);
    colourGroup (framework);

    auto ownImage = controlTest::render (own);
    auto frameworkImage = controlTest::render (framework);

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (ownImage.getPixelAt (x, y), frameworkImage.getPixelAt (x, y)) << x << "," << y;
}

TEST (TylCustomGroupComponent, FilledAndFramedUnderATitleBar)
{
    const juce::Colour title (0xFFB8B0A0);
    const auto outline = title.darker (0.8f);
    const auto bar = title.contrasting (0.65f);

    TylCustomGroupComponent filled ("g", "AB", "Filled"), framed ("g", "AB", "Framed");
    colourGroup (filled);
    colourGroup (framed);

    auto filledImage = controlTest::render (filled);
    EXPECT_EQ (filledImage.getPixelAt (100, 60), outline);
    EXPECT_EQ (filledImage.getPixelAt (180, 15), bar) << "square lower corners of the title bar";
    EXPECT_EQ (filledImage.getPixelAt (2, 18), bar);

    auto framedImage = controlTest::render (framed);
    EXPECT_TRUE (framedImage.getPixelAt (100, 60).isTransparent());
    EXPECT_TRUE (controlTest::closeTo (framedImage.getPixelAt (100, 99), bar, 60));

    // The title starts 10 pixels in, or sits in the middle when centred.
    auto leftColumn = firstTitleColumn (filledImage, title);
    EXPECT_GE (leftColumn, 10);
    EXPECT_LT (leftColumn, 20);

    filled.setTextLabelPosition (juce::Justification::horizontallyCentred);
    EXPECT_GT (firstTitleColumn (controlTest::render (filled), title), 80);
}

TEST (TylCustomGroupComponent, Snapshot)
{
    juce::Component board;
    board.setSize (640, 120);
    juce::OwnedArray<TylCustomGroupComponent> groups;

    for (auto* style : { "Classic", "Filled", "Framed" })
    {
        auto* group = groups.add (new TylCustomGroupComponent ("g", juce::String (style).toUpperCase(), style));
        colourGroup (*group);
        group->setTopLeftPosition (10 + 210 * (groups.size() - 1), 10);
        board.addAndMakeVisible (group);
    }

    groups[2]->setTextLabelPosition (juce::Justification::horizontallyCentred);
    EXPECT_TRUE (uiTest::writeSnapshot (board, "TylCustomGroupComponent").existsAsFile());
}
