#include "editor/online/CloudHeading.h"

namespace
{
    constexpr float headingFontHeight = 22.0f;
    const juce::Colour headingColour { 0xFFE0E0E0 };

    // Left of the close button, which takes the last 45 pixels.
    constexpr int headingX = 10, headingY = 8, headingHeight = 34, closeButtonRoom = 60;
}

void styleCloudHeading (juce::Label& heading)
{
    heading.setFont (juce::Font (headingFontHeight, juce::Font::bold));
    heading.setColour (juce::Label::textColourId, headingColour);
    heading.setJustificationType (juce::Justification::centredLeft);
    heading.setInterceptsMouseClicks (false, false);
}

juce::Rectangle<int> cloudHeadingArea (int viewWidth)
{
    return { headingX, headingY, juce::jmax (0, viewWidth - headingX - closeButtonRoom), headingHeight };
}
