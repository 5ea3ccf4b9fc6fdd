/*
 * Tests TylRealisticLED through its getters and off-screen renders. Brightness is clamped to the
 * range 0.4 to 1.0. The lit colour is the lamp colour at that brightness, with the lamp's alpha
 * and hue kept. Painting draws a lamp inset from the bounds, a glow around it and a darker rim.
 * The last test lays five lamps on a board and writes a snapshot image.
 */
#include "ui/controls/TylRealisticLED.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (TylRealisticLED, BrightnessNeverBelowFourTenths)
{
    struct Case { double value; float brightness; };

    // NaN and negative inputs fall to the 0.4 floor, and values above 1, including infinity, stop
    // at 1.0. The 0.1 case shows that the floor also lifts small positive values.
    const Case cases[] =
    {
        { 0.0, 0.4f }, { 0.1, 0.4f }, { 0.7, 0.7f }, { 1.0, 1.0f }, { 3.0, 1.0f }, { -2.0, 0.4f },
        { std::nan (""), 0.4f }, { std::numeric_limits<double>::infinity(), 1.0f },
    };

    TylRealisticLED led;
    EXPECT_EQ (led.getBrightness(), 0.4f) << "a new lamp glows dimly";

    for (auto& c : cases)
    {
        led.setBrightness (c.value);
        EXPECT_FLOAT_EQ (led.getBrightness(), c.brightness) << c.value;
    }

    led.setBrightness (0.4);
    // At brightness 0.4 the red channel is 0x66, which is 102, or 0.4 of 255.
    EXPECT_EQ (led.getLitColour(), juce::Colour (0xFF660000));
    led.setLampColour (juce::Colour (0x8040FF40));
    led.setBrightness (1.0);
    EXPECT_EQ (led.getLitColour().getAlpha(), 0x80);
    EXPECT_FLOAT_EQ (led.getLitColour().getHue(), juce::Colour (0x8040FF40).getHue());
}

TEST (TylRealisticLED, LampGlowAndRim)
{
    TylRealisticLED led;
    led.setSize (40, 40);
    // In a 40-pixel square the lamp is 24 pixels wide, with 8 pixels of margin on every side for
    // the glow.
    EXPECT_EQ (led.getLampPath().getBounds(), juce::Rectangle<float> (8.0f, 8.0f, 24.0f, 24.0f));

    led.setLampColour (juce::Colour (0xFF40FF40));
    led.setBrightness (1.0);
    auto bright = controlTest::render (led);
    EXPECT_EQ (bright.getPixelAt (26, 24), led.getLitColour());
    EXPECT_GT (bright.getPixelAt (5, 20).getAlpha(), 0) << "the glow reaches beyond the lamp";
    EXPECT_LT (bright.getPixelAt (20, 8).getBrightness(), led.getLitColour().getBrightness()) << "a darker rim";

    led.setBrightness (0.0);
    auto dim = controlTest::render (led);
    // Brightness 0 is lifted to the floor, so the lamp centre shows the lamp colour at 0.4.
    EXPECT_EQ (dim.getPixelAt (26, 24), juce::Colour (0xFF40FF40).withBrightness (0.4f));
    EXPECT_LT (dim.getPixelAt (5, 20).getAlpha(), bright.getPixelAt (5, 20).getAlpha()) << "a dim lamp glows less";

    TylRealisticLED tiny;
    tiny.setSize (3, 3);
    controlTest::render (tiny);   // too small for a glow: none drawn, nothing asserted
}

TEST (TylRealisticLED, Snapshot)
{
    juce::Component board;
    board.setSize (200, 50);
    juce::OwnedArray<TylRealisticLED> leds;
    const juce::uint32 colours[] = { 0xFFFF0000, 0xFF40FF40, 0xFF40FF40, 0xFFFFB000, 0xFF4080FF };
    const double levels[] = { 1.0, 1.0, 0.0, 0.7, 1.0 };

    for (int i = 0; i < 5; ++i)
    {
        auto* led = leds.add (new TylRealisticLED());
        led->setBounds (5 + 38 * i, 5, 40, 40);
        led->setLampColour (juce::Colour (colours[i]));
        led->setBrightness (levels[i]);
        board.addAndMakeVisible (led);
    }

    EXPECT_TRUE (uiTest::writeSnapshot (board, "TylRealisticLED").existsAsFile());
}
