#include "processor/playback/TylLoudnessMapVewer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int stopTimeoutMs = 4000;

    // The analysis reads a column in pieces of this many samples and checks
    // between them whether it should stop, so that a file claiming an
    // enormous length never keeps analyse() waiting.
    constexpr juce::int64 readPieceSamples = 65536;

    constexpr float busyIconStepRadians = 0.05f;
    constexpr float busyIconBrightening = 0.4f;
    constexpr juce::uint8 busyIconAlpha = 242;
    constexpr float playedPartAlpha = 0.6f;
    constexpr float lineThickness = 2.0f;
}

TylLoudnessMapVewer::TylLoudnessMapVewer (int columnWidthToUse, juce::Colour topColourToUse, juce::Colour bottomColourToUse)
    : juce::Thread ("TylLoudnessMapVewer"),
      columnWidth (std::max (1, columnWidthToUse)),
      topColour (topColourToUse),
      bottomColour (bottomColourToUse),
      positionColour (topColourToUse.overlaidWith (bottomColourToUse)),
      busyIcon (makeBusyIcon())
{
    formatManager.registerBasicFormats();
}

TylLoudnessMapVewer::~TylLoudnessMapVewer()
{
    stopAnalysis();
}

juce::Path TylLoudnessMapVewer::makeBusyIcon()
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
void TylLoudnessMapVewer::stopAnalysis()
{
    signalThreadShouldExit();
    stopThread (stopTimeoutMs);
    reader.reset();
    analysing.store (false, std::memory_order_release);
}

void TylLoudnessMapVewer::analyse (const juce::File& file)
{
    stopAnalysis();

    const auto key = juce::MD5 (file).toHexString();

    {
        const juce::ScopedLock sl (lock);

        for (const auto& entry : cache)
        {
            if (entry.key != key)
                continue;

            currentKey = key;
            levels = entry.levels;
            currentLength = lengthSeconds = entry.lengthSeconds;
            clearMap();

            for (const auto& [left, right] : levels)
                drawColumn (left, right);

            seekPending.store (false);
            repaint();
            return;
        }
    }

    std::unique_ptr<juce::AudioFormatReader> newReader (formatManager.createReaderFor (file));

    if (newReader == nullptr || ! (newReader->sampleRate > 0.0) || newReader->lengthInSamples < 0)
        return;

    {
        const juce::ScopedLock sl (lock);
        lengthSeconds = (double) newReader->lengthInSamples / newReader->sampleRate;
        currentKey = key;
        levels.clear();
        currentLength = lengthSeconds;
        analysisColumns = columnCount;
        clearMap();
    }

    reader = std::move (newReader);
    analysing.store (true, std::memory_order_release);
    startThread();
    repaint();
}

void TylLoudnessMapVewer::run()
{
    const auto length = reader->lengthInSamples;

    // A song shorter than the column count gets one column per sample.
    const auto chunk = std::max ((juce::int64) 1, length / analysisColumns);
    juce::int64 position = 0;

    while (position < length && ! threadShouldExit())
    {
        const auto chunkEnd = std::min (length, position + chunk);
        float highestLeft = 0.0f, highestRight = 0.0f;
        bool first = true;

        for (auto piece = position; piece < chunkEnd && ! threadShouldExit(); piece += readPieceSamples)
        {
            float lowLeft = 0.0f, highLeft = 0.0f, lowRight = 0.0f, highRight = 0.0f;
            reader->readMaxLevels (piece, std::min (readPieceSamples, chunkEnd - piece), lowLeft, highLeft, lowRight, highRight);
            highestLeft = first ? highLeft : std::max (highestLeft, highLeft);
            highestRight = first ? highRight : std::max (highestRight, highRight);
            first = false;
        }

        if (threadShouldExit())
            return;

        {
            const juce::ScopedLock sl (lock);
            drawColumn (highestLeft, highestRight);
            levels.emplace_back (highestLeft, highestRight);
        }

        position = chunkEnd;
    }

    {
        const juce::ScopedLock sl (lock);
        cache.push_back ({ currentKey, levels, currentLength });
    }

    seekPending.store (false);
    analysing.store (false, std::memory_order_release);
}

std::vector<std::pair<float, float>> TylLoudnessMapVewer::getLevels() const
{
    const juce::ScopedLock sl (lock);
    return levels;
}

//==============================================================================
void TylLoudnessMapVewer::clearMap()
{
    if (! mapImage.isValid())
        return;

    mapImage.clear (mapImage.getBounds());
    nextColumnX = 0;

    const int middle = mapImage.getHeight() / 2;
    const float width = (float) mapImage.getWidth();
    juce::Graphics g (mapImage);
    g.setColour (topColour);
    g.drawLine (0.0f, (float) (middle - 1), width, (float) (middle - 1), lineThickness);
    g.setColour (bottomColour);
    g.drawLine (0.0f, (float) (middle + 1), width, (float) (middle + 1), lineThickness);
}

void TylLoudnessMapVewer::drawColumn (float left, float right)
{
    if (mapImage.isValid())
    {
        const float half = (float) (mapImage.getHeight() / 2);
        const float x = (float) nextColumnX;
        const float barWidth = (float) (columnWidth - 1);
        const float heightLeft = half * juce::jlimit (0.0f, 1.0f, left);
        const float heightRight = half * juce::jlimit (0.0f, 1.0f, right);

        juce::Graphics g (mapImage);
        g.setColour (topColour);
        g.fillRect (x, half - heightLeft, barWidth, heightLeft);
        g.setColour (bottomColour);
        g.fillRect (x, half, barWidth, heightRight);
    }

    nextColumnX += columnWidth;
}

void TylLoudnessMapVewer::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    {
        const juce::ScopedLock sl (lock);

        if (width > 0 && height > 0)
            mapImage = juce::Image (juce::Image::ARGB, width, height, true);
        else
            mapImage = juce::Image();

        // A map narrower than one column still has one.
        columnCount = std::max (1, width / columnWidth);
    }

    const int side = height - 20;

    if (side > 0)
        busyIcon.applyTransform (busyIcon.getTransformToScaleToFit ({ (float) (width - height + 20) / 2.0f, 10.0f,
                                                                      (float) side, (float) side }, true));
}

void TylLoudnessMapVewer::paint (juce::Graphics& g)
{
    if (lengthSeconds <= 0.0)
        return;

    const float width = (float) getWidth();
    const float height = (float) getHeight();
    juce::Image played;
    const float x = width * (float) (playPositionSeconds / lengthSeconds);

    {
        const juce::ScopedLock sl (lock);

        if (mapImage.isValid())
        {
            g.drawImageAt (mapImage, 0, 0);

            const int playedWidth = std::min ((int) x, mapImage.getWidth());

            if (x > 1.0f && playedWidth > 0)
                played = mapImage.getClippedImage ({ 0, 0, playedWidth, mapImage.getHeight() }).createCopy();
        }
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

    if (isAnalysing() || seekPending.load())
    {
        busyIconAngle += busyIconStepRadians;
        const auto centreX = (float) (getWidth() / 2);
        const auto centreY = (float) (getHeight() / 2);
        g.setColour (positionColour.brighter (busyIconBrightening).withAlpha (busyIconAlpha));
        g.fillPath (busyIcon, juce::AffineTransform::rotation (busyIconAngle, centreX, centreY));
    }
}

void TylLoudnessMapVewer::mouseUp (const juce::MouseEvent& event)
{
    if (isAnalysing() || lengthSeconds <= 0.0 || ! onSeek || getWidth() <= 0)
        return;

    const double seconds = juce::jlimit (0.0, lengthSeconds, (double) event.position.x * lengthSeconds / getWidth());
    seekPending.store (true);
    onSeek (seconds);
}
