/*
 * Draws a stack of coloured segments lit in proportion to a 0..1 level, which a MeterLevel also
 * derives from amplitudes using the linear flag and dB range set here. setSegments builds the
 * colour list bottom-first, and paint splits the height evenly among its entries, drawing each
 * through drawSegment. The peak hold is advanced inside paint, so it lasts a number of paints
 * rather than a measured time.
 */
#include "ui/controls/TylVuMeter2.h"


namespace
{
constexpr int defaultGreenSegments = 7, defaultYellowSegments = 2, defaultRedSegments = 1;
constexpr float greenBrightness = 0.7f, yellowBrightness = 0.8f, redBrightness = 1.1f;
constexpr float separatorThickness = 2.0f;
constexpr float outlineBrightening = 0.4f;
}

// holdLength is declared after refreshRate, so it starts at the already clamped rate: a hold of
// one second if paints come at that rate.
TylVuMeter2::TylVuMeter2 (int refreshesPerSecond)
    : refreshRate (juce::jmax (1, refreshesPerSecond)),
      holdLength (refreshRate)
{
    setInterceptsMouseClicks (false, false);
    setSegments (defaultGreenSegments, defaultYellowSegments, defaultRedSegments);
}

void TylVuMeter2::setSegments (int green, int yellow, int red)
{
    // Replaces rather than appends; index 0 is the first green segment, and a zero count leaves
    // that colour out.
    segmentColours.clear();

    // Brightness above 1 saturates: red stays full red.
    auto add = [this] (int count, juce::Colour colour, float brightness)
    {
        auto shade = colour.withBrightness (juce::jmin (1.0f, brightness));

        for (int i = 0; i < count; ++i)
            segmentColours.push_back (shade);
    };

    add (green, juce::Colours::green, greenBrightness);
    add (yellow, juce::Colours::yellow, yellowBrightness);
    add (red, juce::Colours::red, redBrightness);
}

void TylVuMeter2::setBackgroundColour (juce::Colour colour)   { backgroundColour = colour; }
void TylVuMeter2::setLinearScale (bool shouldBeLinear)       { input.linearScale = shouldBeLinear; }
void TylVuMeter2::setReversed (bool shouldBeReversed)        { reversed = shouldBeReversed; }
void TylVuMeter2::setHoldPeak (bool shouldHoldPeak)          { holdPeak = shouldHoldPeak; }
void TylVuMeter2::setHoldTime (int seconds)                  { holdLength = meterHoldLengthInPaints (seconds, refreshRate); }
void TylVuMeter2::setRoundedStyle (bool shouldBeRounded)     { roundedStyle = shouldBeRounded; }

void TylVuMeter2::setRange (float dbMinimumToUse, float dbMaximumToUse)
{
    input.dbMinimum = dbMinimumToUse;
    input.dbMaximum = dbMaximumToUse;
}

void TylVuMeter2::setLevel (float newLevel)                  { input.set (newLevel); }

void TylVuMeter2::setLevelFromAmplitude (double amplitude)
{
    input.setFromAmplitude (amplitude);
    repaint();
}

void TylVuMeter2::drawSegment (juce::Graphics& g, float y, float segmentHeight, juce::Colour colour, float fillOpacity) const
{
    auto width = (float) getWidth();
    g.setColour (colour.withMultipliedAlpha (fillOpacity));

    if (roundedStyle)
    {
        // Rounded segments are inset and made two pixels shorter, leaving gaps instead of
        // separator lines.
        g.fillEllipse (1.0f, y, width - 2.0f, segmentHeight - 2.0f);
        return;
    }

    g.fillRect (0.0f, y, width, segmentHeight);
    g.setColour (backgroundColour);
    // A background-coloured line along the segment's top edge parts it from its neighbour.
    g.drawLine (1.0f, y, width - 1.0f, y, separatorThickness);
}

void TylVuMeter2::paint (juce::Graphics& g)
{
    auto width = (float) getWidth();
    auto height = (float) getHeight();
    auto count = (int) segmentColours.size();

    g.setColour (backgroundColour);
    g.fillRect (0.0f, 0.0f, width, height);

    if (count > 0)
    {
        // With the default 10 segments on 200 pixels: segmentHeight 20, and segment 0 sits at y
        // 180, or at y 0 when reversed.
        auto segmentHeight = height / (float) count;
        auto segmentY = [&] (int index) { return reversed ? (float) index * segmentHeight
                                                          : height - (float) (index + 1) * segmentHeight; };

        // Level 0.45 gives scaled 4.5, lit 4 and fraction 0.5, so segments 0 to 3 are full and
        // segment 4 is drawn at half opacity.
        auto scaled = (float) count * input.level;
        auto lit = juce::jlimit (0, count, (int) scaled);
        auto fraction = scaled - (float) lit;

        for (int i = 0; i < lit; ++i)
            drawSegment (g, segmentY (i), segmentHeight, segmentColours[(size_t) i], 1.0f);

        // The segment at the edge fades in with the part of it the level covers.
        if (lit < count)
            drawSegment (g, segmentY (lit), segmentHeight, segmentColours[(size_t) lit], fraction);

        if (holdPeak && ! reversed)
        {
            if (input.level > peakLevel)
            {
                peakLevel = input.level;
                holdCounter = 0;
                // top counts the fully lit segments; level 0.45 on 10 segments of 20 pixels gives
                // top 4, peakY 120 (the top of segment 3) and segment 3's colour.
                auto top = (int) (input.level * (float) count);
                peakY = height - (float) top * segmentHeight;
                peakColour = segmentColours[(size_t) juce::jlimit (0, count - 1, top - 1)];
            }

            // A peakY of -1 marks no held peak.
            if (peakY >= 0.0f)
                drawSegment (g, peakY, segmentHeight, peakColour, 1.0f);

            // Counts every paint, not only those with a new peak; after holdLength + 1 paints the
            // peak is dropped and the next paint takes the current level as the new one.
            if (++holdCounter > holdLength)
            {
                holdCounter = 0;
                peakLevel = 0.0f;
                peakY = -1.0f;
            }
        }
    }

    g.setColour (backgroundColour.brighter (outlineBrightening));
    g.drawRect (0.0f, 0.0f, width, height, 1.0f);
}
