#include "editor/pages/DrawbarRegistrationView.h"

namespace
{
const juce::Colour barColour { 0x80A0A0A0 };
}

DrawbarRegistrationView::DrawbarRegistrationView()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

DrawbarRegistrationView::~DrawbarRegistrationView()
{
    onClick = nullptr;
}

void DrawbarRegistrationView::paint (juce::Graphics& g)
{
    g.setColour (barColour);

    // Whole pixels per bar, with one pixel between bars.
    const float step = (float) (getWidth() / numDrawbars);
    const float height = (float) getHeight();

    for (int bar = 0; bar < numDrawbars; ++bar)
        g.fillRect (juce::Rectangle<float> ((float) bar * step, 0.0f, step - 1.0f, height * levels[(size_t) bar]));
}

void DrawbarRegistrationView::mouseUp (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
