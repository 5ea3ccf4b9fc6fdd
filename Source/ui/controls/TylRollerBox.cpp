#include "ui/controls/TylRollerBox.h"

namespace
{
constexpr float iconLeft = 4.0f;
constexpr float iconTopProportion = 0.125f;
constexpr float iconSizeProportion = 0.75f;
constexpr float textHeightProportion = 0.75f;
constexpr float iconDarkening = 0.4f;

// Two arcs round one centre, each ending in an arrowhead: the upper one
// points right at its right end, the lower one left at its left end.
juce::Path makeCycleIcon()
{
    constexpr float centre = 512.0f, radius = 300.0f, thickness = 80.0f, head = 110.0f;
    juce::Path arcs;

    for (auto startAngle : { -1.35f, juce::MathConstants<float>::pi - 1.35f })
    {
        juce::Path arc;
        arc.addCentredArc (centre, centre, radius, radius, 0.0f, startAngle, startAngle + 2.3f, true);
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (arc, arc);
        arcs.addPath (arc);

        // The arrowhead sits on the arc's end and points along it.
        auto endAngle = startAngle + 2.3f;
        juce::Point<float> tip (centre + radius * std::sin (endAngle), centre - radius * std::cos (endAngle));
        juce::Point<float> along (std::cos (endAngle), std::sin (endAngle));
        juce::Point<float> outward (std::sin (endAngle), -std::cos (endAngle));
        juce::Path arrowhead;
        arrowhead.addTriangle (tip + outward * head, tip - outward * head, tip + along * head);
        arcs.addPath (arrowhead);
    }

    // Spread over the design square's symbol area, x 128..896 and y 171..853.
    arcs.applyTransform (arcs.getTransformToScaleToFit ({ 128.0f, 171.0f, 768.0f, 682.0f }, false));
    arcs.setUsingNonZeroWinding (true);
    return arcs;
}
}

const juce::Path& TylRollerBox::cycleIcon()
{
    static const juce::Path icon = makeCycleIcon();
    return icon;
}

TylRollerBox::TylRollerBox()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TylRollerBox::addItem (const juce::String& text, int value, const juce::var& id)
{
    items.push_back ({ text, value, id });
}

void TylRollerBox::selectByValue (int value)
{
    for (auto index = (int) items.size(); --index >= 0;)
    {
        if (items[(size_t) index].value == value)
        {
            selectedIndex = index;
            break;
        }
    }

    repaint();
}

void TylRollerBox::setBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
    repaint();
}

void TylRollerBox::setTextColour (juce::Colour colour)
{
    textColour = colour;
    repaint();
}

juce::String TylRollerBox::getSelectedText() const
{
    return juce::isPositiveAndBelow (selectedIndex, (int) items.size()) ? items[(size_t) selectedIndex].text
                                                                         : juce::String();
}

juce::Rectangle<float> TylRollerBox::getIconBounds() const
{
    auto h = (float) getHeight();
    auto square = juce::Rectangle<float> (iconLeft, iconTopProportion * h, iconSizeProportion * h, iconSizeProportion * h);
    return cycleIcon().getBounds().transformedBy (cycleIcon().getTransformToScaleToFit (square, true));
}

void TylRollerBox::paint (juce::Graphics& g)
{
    auto w = getWidth();
    auto h = getHeight();
    g.fillAll (backgroundColour);

    auto square = juce::Rectangle<float> (iconLeft, iconTopProportion * (float) h,
                                          iconSizeProportion * (float) h, iconSizeProportion * (float) h);
    g.setColour (textColour.darker (iconDarkening));
    g.fillPath (cycleIcon(), cycleIcon().getTransformToScaleToFit (square, true));

    g.setColour (textColour);
    g.setFont (textHeightProportion * (float) h);
    g.drawFittedText (getSelectedText(), { h, 0, juce::jmax (w - h, 0), h }, juce::Justification::centred, 1);
}

void TylRollerBox::mouseDown (const juce::MouseEvent&)
{
    armed = true;
}

void TylRollerBox::mouseDrag (const juce::MouseEvent& e)
{
    auto offset = e.getOffsetFromDragStart();

    if (std::abs (offset.x) > dragTolerancePixels || std::abs (offset.y) > dragTolerancePixels)
        armed = false;
}

void TylRollerBox::mouseUp (const juce::MouseEvent&)
{
    if (! armed)
        return;

    armed = false;
    auto count = (int) items.size();
    selectedIndex = count > 0 ? (selectedIndex + 1) % count : 0;
    repaint();

    if (onItemChosen)
        onItemChosen (count > 0 ? items[(size_t) selectedIndex].value : 0);
}
