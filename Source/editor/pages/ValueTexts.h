#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Slider positions (0..1) as numbers in the parameter's own unit and back:
// the texts of the value entry popup and of the value bubble. Plain
// functions of their arguments; the editor hangs them on its sliders.
namespace ValueTexts
{
    // A slider's unit range: the unit value at positions 0 and 1, and the
    // exponent of the curve between them (1 linear, 1/3 where the engine
    // applies the cube of the position). The bounds are single-precision
    // constants widened to double, as the engine holds them.
    struct ValueTextRange
    {
        float skew = 1.0f;
        double low = 0.0;
        double high = 1.0;
    };

    // "%.1f" of the unit value at the position.
    juce::String textFromPosition (const ValueTextRange&, double position);

    // The position of the typed unit value, clamped to the range; text that is
    // no number reads 0, so it lands on the low end (or on 0 when 0 lies
    // inside the range).
    double positionFromText (const ValueTextRange&, const juce::String& text);

    // One slider of the table below: where it is, its range and its prompt.
    struct SliderValueText
    {
        juce::String sliderId;
        juce::String pageId;
        ValueTextRange range;
        juce::String prompt;
    };

    // The 53 sliders with typed entry in their own unit, in the order they are
    // set up: drawbars upper A, upper B, lower A, lower B (1..9 each), the two
    // pedal drawbars, then the edit pages' sliders.
    const juce::Array<SliderValueText>& sliderTable();

    // The bubble's text for a control at position x: empty for controls that
    // are not sliders ("sld"), drawbars and the two stepped selector knobs;
    // the unit value for the sliders with a unit; a percentage otherwise.
    // midFrequencyHz is the engine's equaliser mid frequency, shown for
    // sld_MidFreq in place of a value computed from x.
    juce::String bubbleText (const juce::String& controlId, double x, float midFrequencyHz);
}
