/*
 * Draws and drives a flat toggle or push button. paintButton fills a rounded rectangle in the on
 * or off colour, draws the icon, then draws the on or off text, which is grey when the button or
 * its parent is disabled. mouseUp takes the place of the framework's click: it resets the drawn
 * state, ignores disabled or dragged releases, flips onState for toggles and calls onMouseClick.
 * The setters store their value and repaint.
 */
#include "ui/SquareButton.h"

namespace
{
constexpr float cornerSize = 2.0f;
constexpr float maximumFontHeight = 14.0f;
constexpr float fontHeightPerButtonHeight = 0.6f;
const juce::Colour offFill { 0xFF404244 };
const juce::Colour onFill { 0xFFFFFAFA };
const juce::Colour offText { 0xFFFFFFFF };
const juce::Colour onText { 0xFF000000 };
const juce::Colour disabledText { 0xFF808080 };
}

SquareButton::SquareButton (const juce::String& name, int buttonKind)
    : juce::Button (name), kind (buttonKind), textWhenOn (name), textWhenOff (name)
{
    if (kind == pushKind)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SquareButton::setOn (bool shouldBeOn)
{
    onState = shouldBeOn ? 1 : 0;
    repaint();
}

void SquareButton::setIcon (const juce::Image& newIcon)
{
    icon = newIcon;
    repaint();
}

void SquareButton::setTextWhenOn (const juce::String& newText)
{
    textWhenOn = newText;
    repaint();
}

void SquareButton::setTextWhenOff (const juce::String& newText)
{
    textWhenOff = newText;
    repaint();
}

void SquareButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto bounds = getLocalBounds();
    auto on = isOn();

    g.setColour (on ? onFill : offFill);
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    if (icon.isValid())
    {
        auto side = juce::jmin (getWidth(), getHeight());
        // The whole icon is scaled into a square at the top-left whose side is the shorter of
        // width and height; a non-square icon is stretched.
        g.drawImage (icon, 0, 0, side, side, 0, 0, icon.getWidth(), icon.getHeight());
    }

    auto* parent = getParentComponent();
    // Only the direct parent is checked, not ancestors further up.
    auto enabled = isEnabled() && (parent == nullptr || parent->isEnabled());

    // The text is 60% of the button height, capped at 14: a 20-pixel button gets 12, a 30-pixel
    // one 14.
    g.setFont (juce::jmin (fontHeightPerButtonHeight * (float) getHeight(), maximumFontHeight));
    g.setColour (! enabled ? disabledText : (on ? onText : offText));
    g.drawFittedText (on ? textWhenOn : textWhenOff, bounds, juce::Justification::centred, 1);
}

void SquareButton::mouseUp (const juce::MouseEvent& e)
{
    // The framework's click handling stays out: only the look of the press
    // goes back to normal.
    setState (isMouseOver() ? buttonOver : buttonNormal);

    auto* parent = getParentComponent();

    if (! isEnabled() || (parent != nullptr && ! parent->isEnabled()) || e.mouseWasDraggedSinceMouseDown())
        return;

    // The toggle flips before the callback, so onMouseClick already sees the new state through
    // isOn.
    if (kind == toggleKind)
        onState = onState != 0 ? 0 : 1;

    // The callback may delete the button (a window closing itself).
    juce::Component::SafePointer<SquareButton> self (this);

    if (onMouseClick)
        onMouseClick (e);

    // SafePointer becomes null if the callback deleted the button, so no repaint is made on a
    // deleted component.
    if (self != nullptr)
        repaint();
}
