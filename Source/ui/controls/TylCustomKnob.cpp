#include "ui/controls/TylCustomKnob.h"

namespace
{
constexpr int defaultFullDragPixels = 256;
constexpr float innerLabelFontHeight = 12.0f;
constexpr float pointerWidth = 3.0f;
constexpr float pointerLengthOfRadius = 0.3f;
}

TylCustomKnob::TylCustomKnob (const juce::String&, float reduction, bool lock)
    : TylLongPressSlider (juce::Slider::RotaryHorizontalVerticalDrag, lock),
      radiusReduction (reduction)
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 1, 1);
    setMouseDragSensitivity (defaultFullDragPixels);

    knobLookAndFeel.setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF404040));
    knobLookAndFeel.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xFF606060));
    knobLookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colour (0xFFABAB2A));
    setLookAndFeel (&knobLookAndFeel);
}

TylCustomKnob::~TylCustomKnob()
{
    setLookAndFeel (nullptr);
}

void TylCustomKnob::setKnobColour (int colourId, juce::Colour colour)
{
    knobLookAndFeel.setColour (colourId, colour);
    repaint();
}

juce::Colour TylCustomKnob::getKnobColour (int colourId) const
{
    return knobLookAndFeel.findColour (colourId);
}

void TylCustomKnob::setInnerLabel (const juce::String& text)
{
    innerLabel = text;
    repaint();
}

juce::Path TylCustomKnob::getShape() const
{
    auto halfWidth = getWidth() / 2;
    auto halfHeight = getHeight() / 2;
    auto radius = (float) (halfHeight < halfWidth ? halfHeight : halfWidth) - radiusReduction;

    juce::Path shape;

    if (radius > 0.0f)
        shape.addEllipse ((float) halfWidth - radius, (float) halfHeight - radius, 2.0f * radius, 2.0f * radius);

    return shape;
}

void TylCustomKnob::KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                       float sliderPos, float startAngle, float endAngle,
                                                       juce::Slider& slider)
{
    auto* knob = dynamic_cast<TylCustomKnob*> (&slider);
    auto reduction = knob != nullptr ? knob->radiusReduction : 0.0f;

    auto centreX = (float) x + (float) width * 0.5f;
    auto centreY = (float) y + (float) height * 0.5f;
    auto radius = (float) juce::jmin (width / 2, height / 2) - reduction;

    // A knob laid out smaller than its reduction has nothing to draw.
    if (! (radius > 0.0f))
        return;

    auto angle = startAngle + sliderPos * (endAngle - startAngle);
    juce::Rectangle<float> body (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);

    g.setColour (findColour (juce::Slider::backgroundColourId));
    g.fillEllipse (body);

    if (knob != nullptr && knob->innerLabel.isNotEmpty())
    {
        g.setColour (findColour (juce::Slider::textBoxTextColourId));
        g.setFont (innerLabelFontHeight);
        g.drawFittedText (knob->innerLabel, body.toNearestInt(), juce::Justification::centred, 1);
    }

    g.setColour (findColour (juce::Slider::textBoxOutlineColourId));
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    pointer.addRectangle (-pointerWidth / 2.0f, -radius, pointerWidth, pointerLengthOfRadius * radius);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));

    g.setColour (findColour (juce::Slider::thumbColourId));
    g.fillPath (pointer);
}
