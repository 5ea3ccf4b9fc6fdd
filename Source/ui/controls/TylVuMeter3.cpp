/*
 * Renders a level bar by copying a zone picture made in resized and then covering its unlit part
 * with the background colour. drawZones places green, yellow and red by mapping the yellow and red
 * dB levels onto the configured range; orientations 2 and 3 reuse the same picture turned half a
 * turn. With peak hold on, paint calls updatePeak, which places a marker at each new peak and
 * takes its colour from the picture, and paint counts paints to let the peak go.
 */
#include "ui/controls/TylVuMeter3.h"


namespace
{
constexpr int defaultHoldPaints = 90;
constexpr float gradientBlend = 0.35f;
constexpr float outlineBrightening = 0.4f;
constexpr float markerOffsetBefore = 3.0f;   // the marker sits just inside the lit part
constexpr float markerOffsetAfter = 1.0f;

// Fills with the plain colour, or with a linear gradient from it at from to a 35 percent blend
// towards the neighbouring zone's colour at to.
void fillZone (juce::Graphics& g, juce::Rectangle<float> zone, juce::Colour colour, juce::Colour towards,
               juce::Point<float> from, juce::Point<float> to, bool shaded)
{
    if (shaded)
        g.setGradientFill (juce::ColourGradient (colour, from, colour.interpolatedWith (towards, gradientBlend), to, false));
    else
        g.setColour (colour);

    g.fillRect (zone);
}
}

// The hold starts at a fixed number of paints, independent of the refresh rate, until setHoldTime
// recomputes it.
TylVuMeter3::TylVuMeter3 (int refreshesPerSecond)
    : refreshRate (juce::jmax (1, refreshesPerSecond)),
      holdLength (defaultHoldPaints)
{
    setInterceptsMouseClicks (false, false);
}

void TylVuMeter3::setOrientation (int newOrientation)     { orientation = newOrientation; }
void TylVuMeter3::setLinearScale (bool shouldBeLinear)    { input.linearScale = shouldBeLinear; }
void TylVuMeter3::setRedLevel (float decibels)            { redLevel = decibels; }
void TylVuMeter3::setYellowLevel (float decibels)         { yellowLevel = decibels; }
void TylVuMeter3::setHoldPeak (bool shouldHoldPeak)       { holdPeak = shouldHoldPeak; }
void TylVuMeter3::setHoldTime (int seconds)               { holdLength = meterHoldLengthInPaints (seconds, refreshRate); }
void TylVuMeter3::setDrawGradients (bool shouldShade)     { drawGradients = shouldShade; }
void TylVuMeter3::setDrawOutline (bool shouldOutline)     { drawOutline = shouldOutline; }

void TylVuMeter3::setRange (float dbMinimumToUse, float dbMaximumToUse)
{
    input.dbMinimum = dbMinimumToUse;
    input.dbMaximum = dbMaximumToUse;
}

void TylVuMeter3::setColours (juce::Colour newRed, juce::Colour newYellow, juce::Colour newGreen, juce::Colour newBackground)
{
    red = newRed;
    yellow = newYellow;
    green = newGreen;
    background = newBackground;
}

void TylVuMeter3::setLevel (float newLevel)                { input.set (newLevel); }

void TylVuMeter3::setLevelFromAmplitude (double amplitude)
{
    input.setFromAmplitude (amplitude);
    repaint();
}

//==============================================================================
void TylVuMeter3::drawZones (juce::Graphics& g, int width, int height) const
{
    auto w = (float) width;
    auto h = (float) height;
    // A NaN, zero or negative range fails the positive test below and gives all green.
    auto range = input.dbMaximum - input.dbMinimum;

    // Without a range there are no zones to tell apart: all green.
    if (! (range > 0.0f))
    {
        g.setColour (green);
        g.fillAll();
        return;
    }

    if (orientation == 0 || orientation == 2)
    {
        // dbMinimum maps to y = h and dbMaximum to 0. With the defaults (-64..6 dB) on 140 pixels,
        // red at 0 dB gives 12 and yellow at -12 dB gives 36, so yellowHeight is 24.
        auto redBoundary = (redLevel - input.dbMinimum) * (0.0f - h) / range + h;
        auto yellowHeight = (yellowLevel - input.dbMinimum) * (0.0f - h) / range + h - redBoundary;

        fillZone (g, { 0.0f, 0.0f, w, redBoundary }, red, green, { 0.0f, 0.0f }, { w, redBoundary }, drawGradients);
        fillZone (g, { 0.0f, redBoundary, w, yellowHeight }, yellow, red, { 0.0f, redBoundary }, { w, yellowHeight }, drawGradients);
        fillZone (g, { 0.0f, redBoundary + yellowHeight, w, h }, green, yellow, { 0.0f, redBoundary + yellowHeight }, { w, h }, drawGradients);
    }
    else if (orientation == 1 || orientation == 3)
    {
        // With the defaults on 140 pixels: yellowBoundary 104, redBoundary 128.
        auto yellowBoundary = (yellowLevel - input.dbMinimum) * w / range;
        auto redBoundary = (redLevel - input.dbMinimum) * w / range;

        // Each later fill paints over the left part of the one before, leaving green over 0..104,
        // yellow over 104..128 and red over 128..140.
        fillZone (g, { 0.0f, 0.0f, w, h }, red, green, { 0.0f, 0.0f }, { w, h }, drawGradients);
        fillZone (g, { 0.0f, 0.0f, redBoundary, h }, yellow, red, { 0.0f, 0.0f }, { redBoundary, h }, drawGradients);
        fillZone (g, { 0.0f, 0.0f, yellowBoundary, h }, green, yellow, { 0.0f, 0.0f }, { yellowBoundary, h }, drawGradients);
    }
}

void TylVuMeter3::resized()
{
    // The old picture is dropped first, so at zero size none is kept and paint draws no bar.
    barImage = {};

    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    barImage = juce::Image (juce::Image::RGB, getWidth(), getHeight(), true);
    juce::Graphics g (barImage);
    drawZones (g, getWidth(), getHeight());
}

void TylVuMeter3::updatePeak (int width, int height)
{
    auto w = (float) width;
    auto h = (float) height;

    auto level = input.level;

    // The marker moves only when the level rises above the held peak.
    if (level > peakLevel)
    {
        peakLevel = level;
        holdCounter = 0;

        juce::Point<float> sample;

        switch (orientation)
        {
            // Level 0.5 on 140 pixels puts the marker at 71 in orientation 0 and at 67 in
            // orientation 1; for 2 and 3 the sample point is mirrored, because the picture is
            // stored unturned.
            case 0:  markerPosition = h - h * level + markerOffsetAfter;  sample = { 0.0f, markerPosition }; break;
            case 1:  markerPosition = w * level - markerOffsetBefore;     sample = { markerPosition, 0.0f }; break;
            case 2:  markerPosition = h * level - markerOffsetBefore;     sample = { 0.0f, h - markerPosition }; break;
            case 3:  markerPosition = w - w * level + markerOffsetAfter;  sample = { w - markerPosition, 0.0f }; break;
            default: markerPosition = 0.0f; break;
        }

        // The marker takes the colour of the bar where it stands; a sample
        // point just outside the picture reads its edge.
        if (barImage.isValid())
            peakColour = barImage.getPixelAt (juce::jlimit (0, barImage.getWidth() - 1, (int) sample.x),
                                              juce::jlimit (0, barImage.getHeight() - 1, (int) sample.y));
    }
}

void TylVuMeter3::paint (juce::Graphics& g)
{
    auto width = getWidth();
    auto height = getHeight();
    auto w = (float) width;
    auto h = (float) height;
    auto level = input.level;
    auto knownOrientation = orientation >= 0 && orientation <= 3;

    if (knownOrientation && barImage.isValid())
    {
        // Half a turn about the centre flips both axes, so red lands at the bottom for 2 and at
        // the left for 3.
        auto upsideDown = juce::AffineTransform::rotation (juce::MathConstants<float>::pi, w / 2.0f, h / 2.0f);

        if (orientation == 0 || orientation == 1)
            g.drawImageAt (barImage, 0, 0);
        else
            g.drawImageTransformed (barImage, upsideDown);

        g.setColour (background);

        switch (orientation)
        {
            // Level 0.25 on 140 pixels covers y 0..105 and leaves the bottom 35 lit.
            case 0:  g.fillRect (0.0f, 0.0f, w, h - level * h); break;
            case 1:  g.fillRect (level * w, 0.0f, w, h); break;
            case 2:  g.fillRect (0.0f, level * h, w, h); break;
            default: g.fillRect (0.0f, 0.0f, w - level * w, h); break;
        }
    }

    if (holdPeak)
    {
        updatePeak (width, height);

        // Non-positive positions are skipped, including the default case and levels near 0 in
        // orientations 1 and 2, which give a negative position.
        if (markerPosition > 0.0f)
        {
            g.setColour (peakColour.withAlpha (1.0f));

            if (orientation == 0 || orientation == 2)
                g.fillRect (0.0f, markerPosition, w, (float) peakMarkerThickness);
            else
                g.fillRect (markerPosition, 0.0f, (float) peakMarkerThickness, h);
        }

        // After holdLength + 1 paints the peak resets, so the next paint's level becomes the new
        // peak.
        if (++holdCounter > holdLength)
        {
            holdCounter = 0;
            peakLevel = 0.0f;
            markerPosition = 0.0f;
        }
    }

    if (drawOutline)
    {
        g.setColour (background.brighter (outlineBrightening).withAlpha (1.0f));
        g.drawRect (0.0f, 0.0f, w, h, 1.0f);
    }
}
