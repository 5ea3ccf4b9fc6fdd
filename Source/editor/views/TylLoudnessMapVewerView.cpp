#include "editor/views/TylLoudnessMapVewerView.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float busyIconStepRadians = 0.05f;
    constexpr float busyIconBrightening = 0.4f;
    constexpr juce::uint8 busyIconAlpha = 242;
    constexpr float playedPartAlpha = 0.6f;
    constexpr float lineThickness = 2.0f;
}

TylLoudnessMapVewerView::TylLoudnessMapVewerView (TylLoudnessMapVewer& mapToShow)
    : map (mapToShow),
      positionColour (mapToShow.getTopColour().overlaidWith (mapToShow.getBottomColour())),
      busyIcon (makeBusyIcon())
{
}

TylLoudnessMapVewerView::~TylLoudnessMapVewerView() = default;

juce::Path TylLoudnessMapVewerView::makeBusyIcon()
{
    // Eight dots on a ring, growing towards the leading one: turning, it
    // reads as a spinner whatever its angle.
    constexpr int numDots = 8;
    constexpr float ringRadius = 38.0f;
    constexpr float centre = 50.0f;

    juce::Path icon;

    for (int i = 0; i < numDots; ++i)
    {
        const float angle = juce::MathConstants<float>::twoPi * (float) i / (float) numDots;
        const float dotRadius = 4.0f + 1.5f * (float) i;
        const float x = centre + ringRadius * std::sin (angle);
        const float y = centre - ringRadius * std::cos (angle);
        icon.addEllipse (x - dotRadius, y - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);
    }

    return icon;
}

//==============================================================================
// The centre lines in both colours, then every column the map holds so far.
void TylLoudnessMapVewerView::drawMap()
{
    if (! mapImage.isValid())
        return;

    mapImage.clear (mapImage.getBounds());

    const int middle = mapImage.getHeight() / 2;
    const float width = (float) mapImage.getWidth();
    const auto topColour = map.getTopColour();
    const auto bottomColour = map.getBottomColour();
    juce::Graphics g (mapImage);
    g.setColour (topColour);
    g.drawLine (0.0f, (float) (middle - 1), width, (float) (middle - 1), lineThickness);
    g.setColour (bottomColour);
    g.drawLine (0.0f, (float) (middle + 1), width, (float) (middle + 1), lineThickness);

    const int columnWidth = map.getColumnWidth();
    const float half = (float) middle;
    const float barWidth = (float) (columnWidth - 1);
    int x = 0;

    for (const auto& [left, right] : map.getLevels())
    {
        const float heightLeft = half * juce::jlimit (0.0f, 1.0f, left);
        const float heightRight = half * juce::jlimit (0.0f, 1.0f, right);
        g.setColour (topColour);
        g.fillRect ((float) x, half - heightLeft, barWidth, heightLeft);
        g.setColour (bottomColour);
        g.fillRect ((float) x, half, barWidth, heightRight);
        x += columnWidth;
    }
}

void TylLoudnessMapVewerView::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    if (width > 0 && height > 0)
        mapImage = juce::Image (juce::Image::ARGB, width, height, true);
    else
        mapImage = juce::Image();

    // A map narrower than one column still has one.
    map.setColumnCount (width / map.getColumnWidth());

    const int side = height - 20;

    if (side > 0)
        busyIcon.applyTransform (busyIcon.getTransformToScaleToFit ({ (float) (width - height + 20) / 2.0f, 10.0f,
                                                                      (float) side, (float) side }, true));
}

void TylLoudnessMapVewerView::paint (juce::Graphics& g)
{
    const double lengthSeconds = map.getLengthSeconds();

    if (lengthSeconds <= 0.0)
        return;

    drawMap();

    const float width = (float) getWidth();
    const float height = (float) getHeight();
    juce::Image played;
    const float x = width * (float) (playPositionSeconds / lengthSeconds);

    if (mapImage.isValid())
    {
        g.drawImageAt (mapImage, 0, 0);

        const int playedWidth = std::min ((int) x, mapImage.getWidth());

        if (x > 1.0f && playedWidth > 0)
            played = mapImage.getClippedImage ({ 0, 0, playedWidth, mapImage.getHeight() }).createCopy();
    }

    g.setColour (positionColour);
    g.drawLine (x, 0.0f, x, height, lineThickness);

    if (played.isValid())
    {
        // The played part looks faded.
        played.desaturate();
        played.multiplyAllAlphas (playedPartAlpha);
        g.drawImageAt (played, 0, 0);
    }

    if (map.isAnalysing() || map.seekPending.load())
    {
        busyIconAngle += busyIconStepRadians;
        const auto centreX = (float) (getWidth() / 2);
        const auto centreY = (float) (getHeight() / 2);
        g.setColour (positionColour.brighter (busyIconBrightening).withAlpha (busyIconAlpha));
        g.fillPath (busyIcon, juce::AffineTransform::rotation (busyIconAngle, centreX, centreY));
    }
}

void TylLoudnessMapVewerView::mouseUp (const juce::MouseEvent& event)
{
    const double lengthSeconds = map.getLengthSeconds();

    if (map.isAnalysing() || lengthSeconds <= 0.0 || ! map.onSeek || getWidth() <= 0)
        return;

    const double seconds = juce::jlimit (0.0, lengthSeconds, (double) event.position.x * lengthSeconds / getWidth());
    map.seekPending.store (true);
    map.onSeek (seconds);
}
