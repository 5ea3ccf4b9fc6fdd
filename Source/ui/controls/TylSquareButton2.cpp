/*
 * Draws and drives a flat toggle button. paintButton fills a rounded rectangle or an ellipse in
 * getFillColour's colour and puts either the icon or the state's text on it. Presses go through an
 * armed flag: mouseDown sets it, mouseDrag can clear it once the pointer strays past the
 * tolerance, and mouseUp passes the release to the framework only while it is still armed, so a
 * given-up press never clicks.
 */
#include "ui/controls/TylSquareButton2.h"

#include <cmath>

namespace
{
constexpr float cornerSize = 3.0f;
constexpr float shapeCornerSize = 2.0f;
constexpr float minimumFontHeight = 14.0f;
constexpr float fontHeightOfButton = 0.6f;
constexpr float onBrightness = 0.75f;
constexpr float onSaturation = 0.85f;
const juce::Colour disabledColour (0xFF808080);
}

TylSquareButton2::TylSquareButton2 (const juce::String& buttonText, bool isMomentary, bool cancel)
    : juce::ToggleButton (buttonText),
      momentary (isMomentary),
      cancelOnDrag (cancel),
      offText (buttonText),
      onText (buttonText)
{
    // A push button never stays on; the framework's toggle button would.
    setClickingTogglesState (! momentary);

    // Only push buttons get the pointing-hand cursor.
    if (momentary)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TylSquareButton2::setTexts (const juce::String& newOffText, const juce::String& newOnText)
{
    offText = newOffText;
    onText = newOnText.isNotEmpty() ? newOnText : newOffText;
    repaint();
}

juce::String TylSquareButton2::getTextForState() const
{
    return getToggleState() ? onText : offText;
}

void TylSquareButton2::setIcon (const juce::Image& newIcon, float opacity, int width, int height)
{
    // An invalid image keeps the earlier icon, so a call can change just the opacity or the size.
    if (newIcon.isValid() && newIcon != icon)
        icon = newIcon;

    iconOpacity = juce::jlimit (0.0f, 1.0f, opacity);
    iconWidth = width;
    iconHeight = height;

    // Rescaled once here rather than on every paint.
    iconAtSize = icon.isValid() && iconWidth > 0 && iconHeight > 0
                   ? icon.rescaled (iconWidth, iconHeight, juce::Graphics::highResamplingQuality)
                   : juce::Image();
    repaint();
}

void TylSquareButton2::setRound (bool shouldBeRound)
{
    round = shouldBeRound;
    repaint();
}

juce::Colour TylSquareButton2::getFillColour() const
{
    if (! isEnabled())
        return disabledColour;

    auto colour = findColour (juce::TextButton::buttonColourId);

    // Only a latching button that is on gets the deeper shade. Its alpha becomes fully opaque
    // unless the colour was fully transparent.
    if (! momentary && getToggleState())
        return colour.withBrightness (onBrightness)
                     .withSaturation (onSaturation)
                     .withAlpha (colour.isTransparent() ? (juce::uint8) 0 : (juce::uint8) 255);

    return colour;
}

juce::Path TylSquareButton2::getShape() const
{
    juce::Path shape;
    auto bounds = getLocalBounds().toFloat();

    // Built from the present bounds on each call.
    if (round)
        shape.addEllipse (bounds);
    else
        shape.addRoundedRectangle (bounds, shapeCornerSize);

    return shape;
}

void TylSquareButton2::paintButton (juce::Graphics& g, bool, bool)
{
    auto fill = getFillColour();
    auto bounds = getLocalBounds().toFloat();

    g.setColour (fill);

    if (round)
        g.fillEllipse (bounds);
    else
        g.fillRoundedRectangle (bounds, cornerSize);

    if (! icon.isValid())
    {
        g.setColour (fill.contrasting (1.0f));
        // The text is black or white, whichever contrasts with the fill. The font is 0.6 of the
        // height but never under 14: a 20-pixel button gets 14, a 40-pixel one 24.
        g.setFont (juce::jmax (fontHeightOfButton * (float) getHeight(), minimumFontHeight));
        g.drawFittedText (getTextForState(), getLocalBounds(), juce::Justification::centred, 1);
        return;
    }

    g.setOpacity (iconOpacity);

    // The rescaled copy exists only when setIcon had a positive width and height; it is then
    // centred at that size. Otherwise the full icon is fitted into the bounds.
    if (iconAtSize.isValid())
        g.drawImageAt (iconAtSize, (getWidth() - iconAtSize.getWidth()) / 2, (getHeight() - iconAtSize.getHeight()) / 2);
    else
        g.drawImage (icon, bounds, juce::RectanglePlacement::centred);
}

void TylSquareButton2::mouseDown (const juce::MouseEvent& e)
{
    // Armed before the framework handles the press, so a release with no large drag in between
    // still clicks.
    armed = true;
    juce::ToggleButton::mouseDown (e);
}

void TylSquareButton2::mouseDrag (const juce::MouseEvent& e)
{
    if (! cancelOnDrag || ! armed)
        return;

    // Example with the 5-pixel tolerance: a move of 5 in each axis keeps the press, while 6 in
    // either axis gives it up.
    if (std::abs (e.getDistanceFromDragStartX()) > dragTolerancePixels
        || std::abs (e.getDistanceFromDragStartY()) > dragTolerancePixels)
    {
        armed = false;
        repaint();
    }
}

void TylSquareButton2::mouseUp (const juce::MouseEvent& e)
{
    if (isEnabled() && armed)
    {
        armed = false;
        // Disarmed before the framework handles the release, which may fire the click.
        juce::ToggleButton::mouseUp (e);
        return;
    }

    // A given-up press clicks nothing, but the button must not stay down (a
    // held auto-repeat would go on firing).
    armed = false;
    setState (juce::Button::buttonNormal);
}
