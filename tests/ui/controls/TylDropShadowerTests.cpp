/*
 * Tests for TylDropShadower, which takes a control, a colour, a blur radius, an offset and an
 * optional outline. It sets itself beside that control under the same parent and one step below
 * it, in the control's place grown by the radius and moved by the offset. It paints only while the
 * control is visible. The Page fixture gives each test a parent, a neighbour covering the whole
 * page and a target that is placed before any shadower is built. The tests check bounds, the local
 * shape, z-order, hit testing and rendered alpha, then write a snapshot of a plate and a disc on a
 * grey background.
 */
#include "ui/controls/TylDropShadower.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct Page
{
    Page()
    {
        page.setSize (300, 200);
        page.setVisible (true);
        // The target is placed before the shadowers are made, because a shadower reads the
        // target's place only once (see the check after the later move).
        target.setBounds (50, 40, 100, 30);
        page.addAndMakeVisible (neighbour);
        page.addAndMakeVisible (target);
        // The neighbour covers the whole page, so any point outside the target's own bounds
        // hit-tests to it. The click check relies on this.
        neighbour.setBounds (0, 0, 300, 200);
    }

    juce::Component page, neighbour, target;
};

// Alpha above 8 counts as drawn, so the faint outer edge of the blur is left out of the count.
int countOpaqueishPixels (const juce::Image& image)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 8 ? 1 : 0;

    return count;
}
}

TEST (TylDropShadower, TakesTheTargetsPlaceGrownByTheRadiusAndMovedByTheOffset)
{
    Page p;
    TylDropShadower rectangle (p.target, juce::Colour (0x80000000), 6, { 2, 2 }, {});

    // Target (50, 40, 100, 30) grown by radius 6 on each side gives (44, 34, 112, 42). Moved by
    // the offset (2, 2), that becomes (46, 36, 112, 42).
    EXPECT_EQ (rectangle.getBounds(), juce::Rectangle<int> (46, 36, 112, 42));
    // The shape is in the shadower's own coordinates. The target's corner 50, 40 minus the
    // shadower's corner 46, 36 gives 4, 4.
    EXPECT_EQ (rectangle.getShape().getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 100.0f, 30.0f));
    EXPECT_EQ (rectangle.getParentComponent(), &p.page);
    EXPECT_GT (p.page.getIndexOfChildComponent (&p.target), p.page.getIndexOfChildComponent (&rectangle))
        << "the control lies above its shadow";

    juce::Path outline;
    outline.addEllipse (10.0f, 0.0f, 80.0f, 30.0f);
    TylDropShadower shaped (p.target, juce::Colour (0x80000000), 15, { -3, 5 }, outline);
    // Radius 15 with offset (-3, 5): x 50 - 15 - 3 = 32, y 40 - 15 + 5 = 30, width 100 + 30,
    // height 30 + 30.
    EXPECT_EQ (shaped.getBounds(), juce::Rectangle<int> (32, 30, 130, 60));
    // The outline's left 10 is moved by the target's place in the shadower, 50 - 32 = 18, giving
    // 28. Its top 0 is moved by 40 - 30 = 10.
    EXPECT_EQ (shaped.getShape().getBounds(), juce::Rectangle<float> (28.0f, 10.0f, 80.0f, 30.0f));

    // It reaches over the neighbours but never takes their clicks.
    EXPECT_EQ (p.page.getComponentAt (47, 37), &p.neighbour);

    p.target.setBounds (0, 0, 10, 10);
    EXPECT_EQ (rectangle.getBounds(), juce::Rectangle<int> (46, 36, 112, 42)) << "later moves are not followed";
}

TEST (TylDropShadower, DrawsOnlyWhileItsControlIsVisible)
{
    Page p;
    TylDropShadower shadower (p.target, juce::Colour (0x80000000), 6, { 2, 2 }, {});

    auto shown = controlTest::render (shadower);
    // At least the shape's own 100 x 30 area must be drawn.
    EXPECT_GT (countOpaqueishPixels (shown), 100 * 30);
    // (56, 21) lies inside the local shape at (4, 4, 100, 30). The corner (1, 1) lies beyond the
    // blur.
    EXPECT_GT (shown.getPixelAt (56, 21).getAlpha(), 100) << "under the control, moved by the offset";
    EXPECT_EQ (shown.getPixelAt (1, 1).getAlpha(), 0);

    p.target.setVisible (false);
    EXPECT_EQ (countOpaqueishPixels (controlTest::render (shadower)), 0);

    // Radius 0 is a hard shadow of the shape itself, filling the shadower.
    p.target.setVisible (true);
    TylDropShadower hard (p.target, juce::Colour (0xFF000000), 0, { 3, 3 }, {});
    // With radius 0 nothing is grown, so the bounds are the target's bounds moved by (3, 3).
    EXPECT_EQ (hard.getBounds(), juce::Rectangle<int> (53, 43, 100, 30));
    auto hardImage = controlTest::render (hard);
    // Both corners of the shadower are fully dark, because the unblurred shape fills it edge to
    // edge.
    EXPECT_GE (hardImage.getPixelAt (0, 0).getAlpha(), 250);
    EXPECT_GE (hardImage.getPixelAt (99, 29).getAlpha(), 250);
}

TEST (TylDropShadower, Snapshot)
{
    juce::Component board;
    board.setSize (260, 100);

    struct Plate : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF505050)); }
    };

    struct Disc : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.setColour (juce::Colour (0xFF505050)); g.fillEllipse (getLocalBounds().toFloat()); }
    };

    Plate plate;
    Disc disc;
    board.addAndMakeVisible (plate);
    board.addAndMakeVisible (disc);
    plate.setBounds (20, 25, 100, 40);
    disc.setBounds (160, 20, 60, 60);

    juce::Path circle;
    circle.addEllipse (0.0f, 0.0f, 60.0f, 60.0f);
    TylDropShadower plateShadow (plate, juce::Colour (0x80000000), 6, { 2, 2 }, {});
    // The circle is in the disc's local coordinates and matches its 60 x 60 bounds.
    TylDropShadower discShadow (disc, juce::Colour (0x80000000), 15, { 2, 2 }, circle);

    struct Background : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFFB0B0B0)); }
    } background;

    // Index 0 puts the background beneath the controls and shadowers added earlier.
    board.addAndMakeVisible (background, 0);
    background.setBounds (board.getLocalBounds());
    EXPECT_TRUE (uiTest::writeSnapshot (board, "TylDropShadower").existsAsFile());
}
