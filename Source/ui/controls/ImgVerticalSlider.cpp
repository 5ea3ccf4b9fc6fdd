#include "ui/controls/ImgVerticalSlider.h"

#include <cmath>

ImgVerticalSlider::ImgVerticalSlider (bool lock)
    : TylLongPressSlider (juce::Slider::LinearVertical, lock)
{
    setRange (0.0, 1.0);
    setSliderSnapsToMousePosition (false);
}

void ImgVerticalSlider::setThumbImage (const juce::Image& thumb)
{
    if (! thumb.isValid() || thumb == thumbImage)
        return;

    thumbImage = thumb;
    updateTravel();
    setMouseDragSensitivity (juce::jmax (1, travel));
    repaint();
}

void ImgVerticalSlider::setBackgroundImage (const juce::Image& background)
{
    if (! background.isValid() || background == backgroundImage)
        return;

    backgroundImage = background;
    repaint();
}

void ImgVerticalSlider::setThumbShadow (const juce::DropShadow& shadow)
{
    thumbShadow = shadow;
    thumbShadow.colour = shadow.colour.withAlpha ((juce::uint8) 0xFF);
    shadowBaseOffsetY = shadow.offset.y;
    shadowEnabled = true;
    repaint();
}

void ImgVerticalSlider::updateTravel()
{
    travel = thumbImage.isValid() ? juce::jmax (0, getHeight() - thumbImage.getHeight()) : 0;
}

void ImgVerticalSlider::resized()
{
    // A fader given a new height keeps its thumb inside it.
    updateTravel();
    juce::Slider::resized();
}

int ImgVerticalSlider::getThumbY()
{
    auto proportion = valueToProportionOfLength (getValue());

    if (! std::isfinite (proportion))
        proportion = 0.0;

    proportion = juce::jlimit (0.0, 1.0, proportion);
    return (int) (travel - travel * proportion);
}

void ImgVerticalSlider::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);

    if (! thumbImage.isValid())
        return;

    auto y = getThumbY();

    if (shadowEnabled)
    {
        auto shadow = thumbShadow;
        shadow.offset.y = shadowBaseOffsetY + y;
        shadow.drawForImage (g, thumbImage);
    }

    g.drawImageAt (thumbImage, 0, y);
}

void ImgVerticalSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // Back to the default without the drag-start and drag-end notices the
    // framework's own double click sends.
    if (isDoubleClickReturnEnabled())
        setValue (getDoubleClickReturnValue(), juce::sendNotificationAsync);
}

juce::String ImgVerticalSlider::getTextFromValue (double)
{
    return getTextValueSuffix();
}
