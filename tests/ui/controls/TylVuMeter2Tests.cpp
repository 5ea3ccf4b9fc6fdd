/*
 * Tests TylVuMeter2, a segmented meter. The first test turns an amplitude into a level from 0 to
 * 1, on a -60 to 0 dB range or linearly, with out-of-range and NaN input clamped to 0 or 1.
 * Colours come from the counts of green, yellow and red segments, and the hold time is converted
 * into a number of paints. Rendered pixels check whole and partly lit segments, a reversed fill
 * and the held peak. A snapshot board covers the styles.
 */
#include "ui/controls/TylVuMeter2.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// These colours match what the default meter reports for its segments.
const juce::Colour background (0xFF202020);
const juce::Colour green (0xFF00B200), yellow (0xFFCCCC00), red (0xFFFF0000);

// Ten segments of 10 pixels: 7 green, 2 yellow, 1 red.
struct Meter
{
    // 100 pixels over the default 10 segments gives 10 pixels per segment.
    Meter()
    {
        meter.setSize (10, 100);
        meter.setBackgroundColour (background);
    }

    // Samples the centre of a segment counted from the bottom: segment 0 at y 95, segment 9 at y
    // 5.
    juce::Colour segmentPixel (const juce::Image& image, int segmentFromBottom)
    {
        return image.getPixelAt (5, 100 - 10 * segmentFromBottom - 5);
    }

    TylVuMeter2 meter;
};
}

TEST (TylVuMeter2, AmplitudeToLevelOnTheDecibelOrLinearScale)
{
    struct Case { bool linear; double amplitude; float level; };

    // Amplitude 0.1 is -20 dB, which is 40/60 of the range. 0.0001 is -80 dB, below the range, so
    // it gives 0. 10 is +20 dB and clamps to 1. NaN and negative amplitudes give 0 on either
    // scale.
    const Case cases[] =
    {
        { false, 1.0, 1.0f }, { false, 0.1, 40.0f / 60.0f }, { false, 0.0, 0.0f }, { false, 0.0001, 0.0f },
        { false, -1.0, 0.0f }, { false, 10.0, 1.0f }, { false, std::nan (""), 0.0f },
        { true, 0.3, 0.3f }, { true, 2.0, 1.0f }, { true, -0.5, 0.0f }, { true, std::nan (""), 0.0f },
    };

    for (auto& c : cases)
    {
        TylVuMeter2 meter;
        meter.setRange (-60.0f, 0.0f);
        meter.setLinearScale (c.linear);
        meter.setLevelFromAmplitude (c.amplitude);
        EXPECT_NEAR (meter.getLevel(), c.level, 1.0e-6) << c.amplitude << (c.linear ? " linear" : " dB");
    }

    TylVuMeter2 empty;
    empty.setRange (0.0f, 0.0f);
    empty.setLevelFromAmplitude (0.5);
    EXPECT_EQ (empty.getLevel(), 0.0f) << "an empty range divides by nothing";
}

TEST (TylVuMeter2, SegmentColoursAndHoldTimes)
{
    TylVuMeter2 meter;
    ASSERT_EQ (meter.getNumSegments(), 10);
    EXPECT_EQ (meter.getSegmentColour (0), green);
    EXPECT_EQ (meter.getSegmentColour (7), yellow);
    EXPECT_EQ (meter.getSegmentColour (9), red);

    // The counts are green, yellow and red. With no green segments the first one is yellow, and 0
    // + 4 + 8 makes 12 segments.
    meter.setSegments (0, 4, 8);
    EXPECT_EQ (meter.getNumSegments(), 12);
    EXPECT_EQ (meter.getSegmentColour (0), yellow);

    struct Case { int seconds; int paints; };

    // Hold length is 30 paints per second. Zero or negative seconds give 30, and anything from 10
    // seconds up is capped at 300.
    for (auto c : { Case { 0, 30 }, Case { -3, 30 }, Case { 1, 30 }, Case { 2, 60 }, Case { 10, 300 }, Case { 25, 300 } })
    {
        meter.setHoldTime (c.seconds);
        EXPECT_EQ (meter.getHoldLength(), c.paints) << c.seconds;
    }
}

TEST (TylVuMeter2, LightsWholeSegmentsAndFadesInTheOneAtTheEdge)
{
    Meter m;
    // Level 0.5 lights exactly five of the ten segments and leaves the sixth dark.
    m.meter.setLevel (0.5f);
    auto half = controlTest::render (m.meter);

    for (int segment = 0; segment < 5; ++segment)
        EXPECT_EQ (m.segmentPixel (half, segment), green) << segment;

    EXPECT_EQ (m.segmentPixel (half, 5), background) << "the sixth segment is not lit at all";

    m.meter.setLevel (0.55f);
    auto more = controlTest::render (m.meter);
    // At 0.55 the sixth segment is half lit, painted as green at alpha 0.5 over the background.
    // Each channel may differ by 2.
    EXPECT_TRUE (controlTest::closeTo (m.segmentPixel (more, 5), background.overlaidWith (green.withAlpha (0.5f)), 2));

    m.meter.setLevel (1.0f);
    auto full = controlTest::render (m.meter);
    EXPECT_EQ (m.segmentPixel (full, 9), red);
    EXPECT_EQ (m.segmentPixel (full, 8), yellow);

    // Reversed: from the top down.
    m.meter.setReversed (true);
    // Reversed at 0.2, the top two segments are lit green, and the bottom stays background.
    m.meter.setLevel (0.2f);
    auto reversed = controlTest::render (m.meter);
    EXPECT_EQ (reversed.getPixelAt (5, 5), green);
    EXPECT_EQ (reversed.getPixelAt (5, 95), background);

    TylVuMeter2 none;
    none.setSize (10, 100);
    none.setSegments (0, 0, 0);
    none.setLevel (1.0f);
    // The "none" meter never had setBackgroundColour called, so the opaque black it shows is its
    // own default background.
    EXPECT_EQ (controlTest::render (none).getPixelAt (5, 50), juce::Colour (0xFF000000)) << "no segments: background only";
}

TEST (TylVuMeter2, PeakIsHeldForTheHoldLengthInPaintsThenTaken)
{
    Meter m;
    m.meter.setHoldPeak (true);
    m.meter.setHoldTime (1);   // 30 paints

    m.meter.setLevel (0.8f);
    auto first = controlTest::render (m.meter);
    // The peak line is at 100 - 0.8 * 100 = 20 pixels from the top, the top of segment 7, which is
    // yellow.
    EXPECT_EQ (m.meter.getPeakY(), 20.0f);
    EXPECT_EQ (m.segmentPixel (first, 7), yellow);

    // The level falls away; the peak segment stays lit through paint 31.
    m.meter.setLevel (0.0f);

    // The first render counts as paint 1. With 30 paints of hold, the peak segment stays lit
    // through paint 31 while the level is 0.
    for (int paint = 2; paint <= 31; ++paint)
    {
        auto image = controlTest::render (m.meter);
        ASSERT_EQ (m.segmentPixel (image, 7), yellow) << "paint " << paint;
        ASSERT_EQ (m.segmentPixel (image, 6), background) << "paint " << paint;
    }

    // Once the hold runs out, the peak level drops to 0 and segment 7 goes dark on the next paint.
    EXPECT_EQ (m.meter.getPeakLevel(), 0.0f);
    EXPECT_EQ (m.segmentPixel (controlTest::render (m.meter), 7), background);

    m.meter.setLevel (0.3f);
    controlTest::render (m.meter);
    EXPECT_EQ (m.meter.getPeakLevel(), 0.3f) << "the next level above 0 is the new peak";

    // A reversed meter never holds a peak.
    Meter reversed;
    reversed.meter.setHoldPeak (true);
    reversed.meter.setReversed (true);
    reversed.meter.setLevel (0.8f);
    controlTest::render (reversed.meter);
    // -1 means no peak line for a reversed meter.
    EXPECT_EQ (reversed.meter.getPeakY(), -1.0f);
}

TEST (TylVuMeter2, Snapshot)
{
    juce::Component board;
    board.setSize (170, 120);
    juce::OwnedArray<TylVuMeter2> meters;
    const float levels[] = { 0.0f, 0.35f, 0.55f, 0.8f, 1.0f, 0.6f, 0.4f };

    for (int i = 0; i < 7; ++i)
    {
        auto* meter = meters.add (new TylVuMeter2());
        // The board has seven meters, 14 pixels wide and 22 pixels apart, each with 8 green, 3
        // yellow and 1 red segment. Meter 5 is rounded and meter 6 is reversed.
        meter->setBounds (10 + 22 * i, 10, 14, 100);
        meter->setBackgroundColour (background);
        meter->setSegments (8, 3, 1);
        meter->setRoundedStyle (i == 5);
        meter->setReversed (i == 6);
        meter->setLevel (levels[i]);
        board.addAndMakeVisible (meter);
    }

    EXPECT_TRUE (uiTest::writeSnapshot (board, "TylVuMeter2").existsAsFile());
}
