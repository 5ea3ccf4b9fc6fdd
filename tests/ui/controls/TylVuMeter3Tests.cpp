/*
 * Tests TylVuMeter3, a bar meter that draws from a prebuilt picture of colour zones. The picture
 * is built when the bounds are set: red above 0 dB, yellow from -12 dB, green below. It is rebuilt
 * only on a resize. Rendering shows the level filling from the edge its orientation names, and an
 * unknown orientation draws only an outline. The peak marker takes the zone colour where it sits
 * and is held for the hold length in paints.
 */
#include "ui/controls/TylVuMeter3.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// These colours match what the default meter draws in its zones and background.
const juce::Colour red (0xFFFF0000), yellow (0xFFFFFF00), green (0xFF008000), background (0xFF555555);

// -64..6 dB over 70 pixels: one pixel a dB, red from 0 dB, yellow from -12 dB.
std::unique_ptr<TylVuMeter3> flatMeter (int orientation, int width, int height)
{
    // Gradients and the outline are turned off, so every pixel is a flat zone colour that can be
    // compared exactly.
    auto meter = std::make_unique<TylVuMeter3>();
    meter->setOrientation (orientation);
    meter->setDrawGradients (false);
    meter->setDrawOutline (false);
    meter->setSize (width, height);
    return meter;
}
}

TEST (TylVuMeter3, PictureZonesFollowTheRedAndYellowLevels)
{
    auto upright = flatMeter (0, 10, 70);
    auto& picture = upright->getBarImage();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getFormat(), juce::Image::RGB);
    EXPECT_EQ (picture.getPixelAt (5, 3), red);        // 6 pixels of red above 0 dB
    EXPECT_EQ (picture.getPixelAt (5, 10), yellow);    // 12 of yellow
    // Row 40 is about 6 - 40 = -34 dB, well inside the green zone.
    EXPECT_EQ (picture.getPixelAt (5, 40), green);

    auto lying = flatMeter (1, 70, 10);
    // Lying flat, x counts dB up from -64: x 40 is -24 dB (green), x 58 is -6 dB (yellow), and x
    // 67 is +3 dB (red).
    EXPECT_EQ (lying->getBarImage().getPixelAt (40, 5), green);
    EXPECT_EQ (lying->getBarImage().getPixelAt (58, 5), yellow);
    EXPECT_EQ (lying->getBarImage().getPixelAt (67, 5), red);

    // Colours set after the bounds wait for the next resize.
    upright->setColours (juce::Colours::blue, juce::Colours::blue, juce::Colours::blue, background);
    EXPECT_EQ (upright->getBarImage().getPixelAt (5, 40), green);
    // A real change of size, to 71 pixels, rebuilds the picture with the new colours.
    upright->setSize (10, 71);
    EXPECT_EQ (upright->getBarImage().getPixelAt (5, 40), juce::Colour (0xFF0000FF));

    auto shaded = flatMeter (0, 10, 70);
    shaded->setDrawGradients (true);
    shaded->setSize (10, 70);
    // Setting the same size does not call resized, so it is called directly here to rebuild with
    // gradients.
    shaded->resized();
    EXPECT_NE (shaded->getBarImage().getPixelAt (5, 60), green) << "shaded towards yellow";
}

TEST (TylVuMeter3, EachOrientationFillsFromItsOwnEdge)
{
    struct Case { int orientation; int width, height; juce::Point<int> lit, dark; };

    const Case cases[] =
    {
        { 0, 10, 70, { 5, 60 }, { 5, 10 } },     // bottom to top
        { 1, 70, 10, { 10, 5 }, { 60, 5 } },     // left to right
        { 2, 10, 70, { 5, 10 }, { 5, 60 } },     // top to bottom
        { 3, 70, 10, { 60, 5 }, { 10, 5 } },     // right to left
    };

    for (auto& c : cases)
    {
        auto meter = flatMeter (c.orientation, c.width, c.height);
        meter->setLevel (0.5f);
        auto image = controlTest::render (*meter);
        EXPECT_EQ (image.getPixelAt (c.lit.x, c.lit.y), green) << c.orientation;
        EXPECT_EQ (image.getPixelAt (c.dark.x, c.dark.y), background) << c.orientation;
    }

    // An unknown orientation draws only the outline.
    auto unknown = flatMeter (5, 10, 70);
    unknown->setDrawOutline (true);
    unknown->setLevel (1.0f);
    auto image = controlTest::render (*unknown);
    EXPECT_TRUE (image.getPixelAt (5, 35).isTransparent());
    EXPECT_EQ (image.getPixelAt (0, 35), background.brighter (0.4f));
}

TEST (TylVuMeter3, PeakMarkerTakesTheBarsColourAndIsHeld)
{
    auto meter = flatMeter (0, 10, 70);
    meter->setHoldPeak (true);
    meter->setHoldTime (1);   // 30 paints

    meter->setLevel (0.5f);
    auto image = controlTest::render (*meter);
    // Level 0.5 covers 35 of the 70 pixels.
    EXPECT_EQ (meter->getPeakMarkerPosition(), 36.0f);     // 70 - 35 + 1
    EXPECT_EQ (meter->getPeakColour(), green);
    EXPECT_EQ (image.getPixelAt (5, 36), green);

    meter->setLevel (0.0f);

    // Paints 2 through 31 are the 30 held paints after the first render. On the next paint the
    // marker is gone.
    for (int paint = 2; paint <= 31; ++paint)
        ASSERT_EQ (controlTest::render (*meter).getPixelAt (5, 37), green) << "paint " << paint;

    EXPECT_EQ (controlTest::render (*meter).getPixelAt (5, 37), background);

    // Near the top the marker turns red.
    meter->setLevel (0.99f);
    // 0.99 of 70 pixels puts the marker about 1.7 pixels from the top, inside the 6-pixel red
    // zone.
    controlTest::render (*meter);
    EXPECT_EQ (meter->getPeakColour(), red);
}

TEST (TylVuMeter3, Snapshot)
{
    juce::Component board;
    board.setSize (260, 120);
    juce::OwnedArray<TylVuMeter3> meters;

    // Six meters share the board: three upright, one of them top-down without gradients, and three
    // lying, one of them filling right to left. Each holds its peak.
    const struct { int orientation; juce::Rectangle<int> bounds; float level; bool gradients; } placements[] =
    {
        { 0, { 10, 10, 16, 100 }, 0.3f, true }, { 0, { 34, 10, 16, 100 }, 0.95f, true }, { 2, { 58, 10, 16, 100 }, 0.6f, false },
        { 1, { 90, 10, 160, 10 }, 0.5f, true }, { 1, { 90, 30, 160, 10 }, 0.93f, true }, { 3, { 90, 50, 160, 10 }, 0.7f, true },
    };

    for (auto& p : placements)
    {
        auto* meter = meters.add (new TylVuMeter3());
        meter->setOrientation (p.orientation);
        meter->setDrawGradients (p.gradients);
        meter->setHoldPeak (true);
        meter->setBounds (p.bounds);
        meter->setLevel (p.level);
        board.addAndMakeVisible (meter);
    }

    EXPECT_TRUE (uiTest::writeSnapshot (board, "TylVuMeter3").existsAsFile());
}
