#include "editor/views/TylJuceAudioPlayerView.h"

#include <algorithm>
#include <cmath>

namespace
{
    const juce::Colour leftNeedleColour { 0xff4682b4 };
    const juce::Colour rightNeedleColour { 0xff8a2be2 };
    const juce::Colour leftTraceColour { 0xff9acd32 };
    const juce::Colour rightTraceColour { 0xffadff2f };
    const juce::Colour timeTextColour { 0xffa0a0a0 };

    constexpr float trailOpacity = 0.95f;
    constexpr float needleThickness = 2.0f;
    constexpr float traceThickness = 1.0f;
    constexpr int timeTextHeight = 30;

    // The map's place inside the player.
    constexpr int loudnessMapX = 11;
    constexpr int loudnessMapY = 400;
    constexpr int loudnessMapHeight = 100;
}

TylJuceAudioPlayerView::TylJuceAudioPlayerView (TylJuceAudioPlayer& playerToShow)
    : player (playerToShow),
      loudnessMapView (std::make_unique<TylLoudnessMapVewerView> (*playerToShow.loudnessMap))
{
    setBufferedToImage (true);
    setOpaque (true);
    addAndMakeVisible (*loudnessMapView);
}

TylJuceAudioPlayerView::~TylJuceAudioPlayerView() = default;

//==============================================================================
void TylJuceAudioPlayerView::resized()
{
    const int imageWidth = std::max (1, getWidth() / 2);
    const int imageHeight = std::max (1, getHeight() / 2);
    screen = juce::Image (juce::Image::RGB, imageWidth, imageHeight, true);

    const float w = (float) imageWidth;
    const float h = (float) imageHeight;
    leftNeedleX = w / 4.0f;
    rightNeedleX = w - w / 4.0f;
    needleY = h - 10.0f;
    needleLength = h / 3.0f;
    historyLength = w / 2.0f;
    traceCentreY = h / 2.0f;
    player.setHistorySize (std::min (TylJuceAudioPlayer::maximumHistoryLength, (int) historyLength));

    loudnessMapView->setBounds (loudnessMapX, loudnessMapY, getWidth() - 2 * loudnessMapX, loudnessMapHeight);
}

void TylJuceAudioPlayerView::paint (juce::Graphics& g)
{
    const double rate = player.getSongSampleRate();
    const double positionSeconds = player.getPositionSeconds();

    loudnessMapView->playPositionSeconds = juce::jlimit (0.0, std::max (0.0, player.loudnessMap->getLengthSeconds()), positionSeconds);
    loudnessMapView->repaint();

    if (! screen.isValid())
    {
        g.fillAll (juce::Colours::black);
        return;
    }

    const float w = (float) screen.getWidth();
    const float h = (float) screen.getHeight();
    auto frame = screen.createCopy();

    {
        juce::Graphics sg (frame);
        sg.fillAll (juce::Colours::black);

        // Each frame the old picture shrinks at the sides and the bottom and fades.
        sg.setOpacity (trailOpacity);
        sg.drawImage (screen, { 2.0f, 0.0f, w - 4.0f, h - 2.0f });
        sg.setOpacity (1.0f);

        auto drawNeedle = [&sg, this] (float x, float value, juce::Colour colour)
        {
            const float angle = value * juce::MathConstants<float>::halfPi - 0.75f * juce::MathConstants<float>::pi;
            sg.setColour (colour);
            sg.drawLine (x, needleY, x + needleLength * std::cos (angle), needleY + needleLength * std::sin (angle), needleThickness);
        };

        drawNeedle (leftNeedleX, player.getLevelLeft(), leftNeedleColour);
        drawNeedle (rightNeedleX, player.getLevelRight(), rightNeedleColour);

        if (player.takeFullHistory())
        {
            const int count = std::min ((int) historyLength, TylJuceAudioPlayer::maximumHistoryLength);
            const float currentLevel = player.level.load (std::memory_order_relaxed);
            const float scale = 0.5f * traceCentreY;

            juce::Path leftTrace;
            leftTrace.startNewSubPath (0.0f, traceCentreY);

            for (int i = 0; i < count; ++i)
                leftTrace.lineTo ((float) i, traceCentreY + player.getHistoryLeft (i) * scale);

            juce::Path rightTrace;
            rightTrace.startNewSubPath (leftTrace.getCurrentPosition());

            for (int i = 0; i < count; ++i)
                rightTrace.lineTo (historyLength + (float) i, traceCentreY + player.getHistoryRight (i) * scale);

            sg.setColour (leftTraceColour.withRotatedHue (currentLevel));
            sg.strokePath (leftTrace, juce::PathStrokeType (traceThickness));
            sg.setColour (rightTraceColour.withRotatedHue (1.0f - currentLevel));
            sg.strokePath (rightTrace, juce::PathStrokeType (traceThickness));
        }
    }

    g.drawImage (frame, getLocalBounds().toFloat());
    screen = frame;

    if (player.isPlaying() && rate > 0.0)
    {
        const auto describe = [] (double seconds) { return juce::RelativeTime (seconds).getDescription ("0"); };
        g.setColour (timeTextColour);
        g.drawText (describe (positionSeconds) + " / " + describe (player.getLengthSeconds()),
                    juce::Rectangle<int> (0, getHeight() - timeTextHeight, getWidth(), timeTextHeight),
                    juce::Justification::centred, true);
    }
}
