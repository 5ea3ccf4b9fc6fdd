#include "ui/controls/TylCustomSlider.h"

namespace
{
constexpr float thumbInset = 2.5f;

// An upright fader's cap is as wide as the track, but never longer than this
// share of it: a short, wide fader would otherwise be all cap and no travel.
constexpr float uprightCapShareOfTrack = 0.25f;

juce::Slider::SliderStyle styleForSize (int width, int height)
{
    return height > width ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal;
}

// About a quarter of each colour channel, alpha kept.
juce::Colour trackColourFor (juce::Colour base)
{
    return juce::Colour ((juce::uint8) ((base.getRed() >> 1) >> 1),
                         (juce::uint8) ((base.getGreen() >> 1) >> 1),
                         (juce::uint8) ((base.getBlue() >> 1) >> 1),
                         base.getAlpha());
}
}

TylCustomSlider::TylCustomSlider (int width, int height, bool lock)
    : TylLongPressSlider (styleForSize (width, height), lock)
{
    setSize (juce::jmax (0, width), juce::jmax (0, height));
    setSliderSnapsToMousePosition (false);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 1, getHeight());
    setScrollWheelEnabled (false);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
}

void TylCustomSlider::setBaseColour (juce::Colour newColour)
{
    baseColour = newColour;
    repaint();
}

void TylCustomSlider::setCornerSize (float newCornerSize)
{
    cornerSize = newCornerSize;
}

bool TylCustomSlider::isVertical() const noexcept
{
    return getSliderStyle() == juce::Slider::LinearVertical;
}

juce::Rectangle<float> TylCustomSlider::getThumbArea() const
{
    auto w = (float) juce::jmax (getWidth() - 1, 0);
    auto h = (float) juce::jmax (getHeight() - 1, 0);
    auto range = getMaximum() - getMinimum();
    auto proportion = range > 0.0 ? (float) juce::jlimit (0.0, 1.0, (getValue() - getMinimum()) / range) : 0.0f;

    if (isVertical())
    {
        auto side = juce::jmax (0.0f, w - 4.0f);
        auto track = juce::jmax (0.0f, h - 4.0f);
        auto capLength = juce::jmin (side, track * uprightCapShareOfTrack);
        auto travel = track - capLength;
        return { thumbInset, (1.0f - proportion) * travel + thumbInset, side, capLength };
    }

    auto side = juce::jmax (0.0f, h - 4.0f);
    return { proportion * juce::jmax (0.0f, w - h) + thumbInset, thumbInset, side, side };
}

void TylCustomSlider::paint (juce::Graphics& g)
{
    auto w = (float) juce::jmax (getWidth() - 1, 0);
    auto h = (float) juce::jmax (getHeight() - 1, 0);
    juce::Rectangle<float> body (0.5f, 0.5f, w, h);

    g.setColour (trackColourFor (baseColour));
    g.fillRoundedRectangle (body, cornerSize);

    g.setColour (baseColour);
    g.fillRoundedRectangle (getThumbArea(), juce::jmax (0.0f, cornerSize - 1.0f));
    g.drawRoundedRectangle (body, cornerSize, 1.0f);
}
