#include "editor/pages/CoverMaskComponent.h"

#include <gtest/gtest.h>

namespace
{
// A page with one bright vertical line at x = 10.
struct LinedPage : public juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.fillRect (10, 0, 1, getHeight());
    }
};

int brightestColumn (const juce::Image& image, int y)
{
    int brightest = 0;

    for (int x = 1; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y).getBrightness() > image.getPixelAt (brightest, y).getBrightness())
            brightest = x;

    return brightest;
}
}

TEST (CoverMaskComponent, HolesLetClicksThroughOnTheirLeftAndTopEdgesOnly)
{
    juce::Component page;
    CoverMaskComponent mask (page, juce::Colours::black);
    mask.setBounds (0, 0, 200, 100);
    mask.addHole ({ 10, 20, 30, 40 });
    mask.addHole ({ 100, 0, 50, 50 });

    struct Case { int x, y; bool mask; };
    const Case cases[] = {
        { 10, 20, false }, { 39, 59, false }, { 25, 40, false }, { 149, 0, false },
        { 40, 30, true }, { 20, 60, true }, { 9, 20, true }, { 150, 10, true }, { 0, 0, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (mask.hitTest (c.x, c.y), c.mask) << c.x << ", " << c.y;
}

TEST (CoverMaskComponent, APictureOfItsPageIsTakenOnlyWhenShown)
{
    LinedPage page;
    page.setSize (60, 40);
    CoverMaskComponent mask (page, juce::Colours::black);
    mask.animator = nullptr;
    mask.setBounds (page.getLocalBounds());
    page.addChildComponent (mask);
    mask.addHole ({ 0, 30, 60, 10 });

    EXPECT_FALSE (mask.getSnapshot().isValid()) << "nothing before the first show";

    mask.setMaskVisible (true, false);
    ASSERT_TRUE (mask.isVisible());
    const auto first = mask.getSnapshot();
    EXPECT_EQ (first.getFormat(), juce::Image::RGB);
    EXPECT_EQ (first.getWidth(), 60);
    EXPECT_EQ (brightestColumn (first, 5), 10) << "the page's line, blurred in place";
    EXPECT_GT (first.getPixelAt (13, 5).getBrightness(), 0.0f);
    EXPECT_EQ (first.getPixelAt (20, 5).getBrightness(), 0.0f);

    // Shown already: kept, unless forced.
    const auto* firstPixels = first.getPixelData();
    mask.setMaskVisible (true, false);
    EXPECT_EQ (mask.getSnapshot().getPixelData(), firstPixels);
    mask.setMaskVisible (true, true);
    EXPECT_NE (mask.getSnapshot().getPixelData(), firstPixels);

    // Taken again while shown, the picture is of the page alone, not of the
    // mask's old picture blurred once more.
    EXPECT_EQ (mask.getSnapshot().getPixelAt (10, 5), first.getPixelAt (10, 5));
    EXPECT_EQ (mask.getSnapshot().getPixelAt (14, 5), first.getPixelAt (14, 5));

    // The hole is not drawn over.
    juce::Image drawn (juce::Image::ARGB, 60, 40, true);
    {
        juce::Graphics g (drawn);
        mask.paint (g);
    }
    EXPECT_EQ (drawn.getPixelAt (30, 10).getAlpha(), 255);
    EXPECT_EQ (drawn.getPixelAt (30, 35).getAlpha(), 0);

    mask.setMaskVisible (false, false);
    EXPECT_FALSE (mask.isVisible());
}
