/*
 * A rotary slider drawn as one frame of a film strip. getFrameForValue maps the value to the
 * nearest frame. In a reversed knob, both the drag mapping and the frame choice are mirrored, so
 * the two agree.
 */
#include "ui/controls/ImgRotaryKnob.h"

ImgRotaryKnob::ImgRotaryKnob (const juce::Image& filmStrip, int frameCount, bool isReversed, bool lock)
    : TylLongPressSlider (juce::Slider::RotaryHorizontalVerticalDrag, lock),
      strip (filmStrip, frameCount),
      reversed (isReversed)
{
    // The knob works in 0..1 with no step, so any proportion a drag yields is a valid value.
    setRange (0.0, 1.0, 0.0);
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (defaultFullRangeDragPixels);
}

void ImgRotaryKnob::setFilmStrip (const juce::Image& filmStrip, int frameCount)
{
    strip = FilmStrip (filmStrip, frameCount);
    repaint();
}

void ImgRotaryKnob::setEndless (bool shouldBeEndless)
{
    auto rotary = getRotaryParameters();
    // With stopAtEnd off, a drag may wrap from one end of the range to the other.
    rotary.stopAtEnd = ! shouldBeEndless;
    setRotaryParameters (rotary);
}

int ImgRotaryKnob::getFrameForValue (double value) const
{
    auto minimum = getMinimum();
    auto range = getMaximum() - minimum;

    // A range of nothing (bad layout input) shows the first frame.
    if (! (range > 0.0))
        return 0;

    // Reversed, the value is mirrored within the range: the minimum shows
    // the last frame.
    auto shown = reversed ? getMaximum() + minimum - value : value;
    // With range 0..1 reversed and 11 frames, a value of 0.25 is shown as 0.75, which is 7.5
    // frames in and rounds to frame 8.
    return strip.nearestFrameForProportion ((shown - minimum) / range);
}

void ImgRotaryKnob::paint (juce::Graphics& g)
{
    if (! isEnabled())
        g.setOpacity (disabledOpacity);

    currentFrame = getFrameForValue (getValue());
    strip.drawFrame (g, currentFrame, 0, 0);
}

juce::String ImgRotaryKnob::getTextFromValue (double)
{
    // The shown text is the suffix alone, whatever the value.
    return getTextValueSuffix();
}

double ImgRotaryKnob::proportionOfLengthToValue (double proportion)
{
    return juce::Slider::proportionOfLengthToValue (reversed ? 1.0 - proportion : proportion);
}

double ImgRotaryKnob::valueToProportionOfLength (double value)
{
    auto proportion = juce::Slider::valueToProportionOfLength (value);
    return reversed ? 1.0 - proportion : proportion;
}
