#include "ui/controls/MidiKeyboardWithOverlays.h"

namespace
{
constexpr int hintFadeOutMs = 150;
constexpr float shadeAmount = 0.4f;
constexpr float whiteKeyInset = 2.0f;
constexpr float blackKeyCorner = 4.0f;
constexpr float blackKeyHighlightCorner = 3.0f;
constexpr float noteNumberMaximumHeight = 10.0f;
constexpr float noteNumberHeightOfKey = 0.8f;
constexpr float noteNumberHorizontalScale = 0.8f;
constexpr float noteNumberBottomMargin = 16.0f;
}

MidiKeyboardWithOverlays::MidiKeyboardWithOverlays (juce::MidiKeyboardState& keyboardState,
                                                    juce::KeyboardComponentBase::Orientation keyboardOrientation)
    : juce::MidiKeyboardComponent (keyboardState, keyboardOrientation),
      shownState (keyboardState),
      hintBubble (hintFadeOutMs)
{
    hintBubble.setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xFFFFFFFF));
    addChildComponent (hintBubble);
}

MidiKeyboardWithOverlays::~MidiKeyboardWithOverlays() = default;

//==============================================================================
// The framework puts the first visible key at the left edge and lays its
// scroll buttons over the first and the last key, half a key wide each. The
// keys are drawn and played through this mapping instead, which leaves the
// buttons' room free at both ends.
juce::AffineTransform MidiKeyboardWithOverlays::getKeysTransform() const
{
    if (getOrientation() != horizontalKeyboard)
        return {};

    bool scrollButtonShown = false;

    for (auto* child : getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr && child->isVisible())
            scrollButtonShown = true;

    const auto width = (float) getWidth();
    const auto inset = (float) juce::jmin (getScrollButtonWidth(), getWidth() / 2);

    if (! scrollButtonShown || inset <= 0.0f || width <= 2.0f * inset)
        return {};

    return juce::AffineTransform::scale ((width - 2.0f * inset) / width, 1.0f).translated (inset, 0.0f);
}

juce::Rectangle<float> MidiKeyboardWithOverlays::getDrawnRectangleForKey (int midiNoteNumber) const
{
    return getRectangleForKey (midiNoteNumber).transformedBy (getKeysTransform());
}

juce::MouseEvent MidiKeyboardWithOverlays::toKeyLayout (const juce::MouseEvent& e) const
{
    return e.withNewPosition (e.position.transformedBy (getKeysTransform().inverted()));
}

// The framework repaints a key where it lays it out; while the keys are
// drawn elsewhere, the whole keyboard is repainted instead.
void MidiKeyboardWithOverlays::repaintIfKeysMoved()
{
    if (! getKeysTransform().isIdentity())
        repaint();
}

void MidiKeyboardWithOverlays::paint (juce::Graphics& g)
{
    const auto keysTransform = getKeysTransform();

    {
        juce::Graphics::ScopedSaveState keysOnly (g);
        g.addTransform (keysTransform);
        juce::MidiKeyboardComponent::paint (g);
    }

    // The buttons' room at both ends, drawn like the buttons whether or not
    // one shows there now: no strip of key colour that looks like a key.
    if (! keysTransform.isIdentity())
    {
        const auto keysStart = juce::roundToInt (keysTransform.getTranslationX());
        g.setColour (juce::Colours::black.overlaidWith (findColour (upDownButtonBackgroundColourId)));
        g.fillRect (0, 0, keysStart, getHeight());
        g.fillRect (getWidth() - keysStart, 0, keysStart, getHeight());
    }
}

void MidiKeyboardWithOverlays::timerCallback()
{
    const auto channels = getMidiChannelsToDisplay();

    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const bool down = shownState.isNoteOnForChannels (channels, note);

        if (keysShownDown[note] != down)
        {
            keysShownDown.setBit (note, down);
            repaint (getDrawnRectangleForKey (note).getSmallestIntegerContainer().expanded (1));
        }
    }
}

//==============================================================================
const MidiKeyboardWithOverlays::Overlay* MidiKeyboardWithOverlays::findOverlay (int note) const
{
    for (auto& overlay : overlays)
        if (overlay.note == note)
            return &overlay;

    return nullptr;
}

void MidiKeyboardWithOverlays::drawOverlay (juce::Graphics& g, int note, juce::Colour defaultColour) const
{
    if (auto* overlay = findOverlay (note))
    {
        g.setColour (overlay->colour.getARGB() == 0 ? defaultColour : overlay->colour);
        g.fillRect (overlay->area);
    }
}

void MidiKeyboardWithOverlays::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    if (shadedKeys)
    {
        auto keyColour = findColour (whiteNoteColourId);
        g.setGradientFill (juce::ColourGradient::vertical (keyColour.darker (shadeAmount), 0.0f, keyColour, area.getHeight()));
        g.fillRect (area.getX() + whiteKeyInset, area.getY() + whiteKeyInset,
                    juce::jmax (area.getWidth() - 2.0f * whiteKeyInset, 0.0f),
                    juce::jmax (area.getHeight() - 2.0f * whiteKeyInset, 0.0f));
    }

    juce::MidiKeyboardComponent::drawWhiteNote (note, g, area, isDown, isOver, lineColour, textColour);
    drawOverlay (g, note, juce::Colour (defaultWhiteOverlayArgb));

    if (showNoteNumbers)
    {
        g.setColour (textColour);
        g.setFont (juce::Font (juce::jmin (noteNumberHeightOfKey * getKeyWidth(), noteNumberMaximumHeight))
                       .withHorizontalScale (noteNumberHorizontalScale));
        g.drawText (juce::String (note),
                    juce::Rectangle<float> (area.getX() + 1.0f, area.getY(), juce::jmax (area.getWidth() - 1.0f, 0.0f),
                                            juce::jmax (area.getHeight() - noteNumberBottomMargin, 0.0f)),
                    juce::Justification::centredBottom, false);
    }
}

juce::Rectangle<float> MidiKeyboardWithOverlays::blackKeyHighlightArea (juce::Rectangle<float> key) const
{
    auto x = key.getX(), y = key.getY(), w = key.getWidth(), h = key.getHeight();

    switch (getOrientation())
    {
        case verticalKeyboardFacingLeft:   return { x + 0.125f * w, y + 0.175f * h, 0.875f * w, 0.65f * h };
        case verticalKeyboardFacingRight:  return { x, y + 0.175f * h, 0.875f * w, 0.65f * h };
        case horizontalKeyboard:
        default:                           return { x + 0.175f * w, y, 0.65f * w, 0.875f * h };
    }
}

void MidiKeyboardWithOverlays::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool isOver, juce::Colour noteFillColour)
{
    if (! shadedKeys)
    {
        juce::MidiKeyboardComponent::drawBlackNote (note, g, area, isDown, isOver, noteFillColour);
    }
    else
    {
        auto colour = noteFillColour;

        if (isDown)  colour = colour.overlaidWith (findColour (keyDownOverlayColourId));
        if (isOver)  colour = colour.overlaidWith (findColour (mouseOverKeyOverlayColourId));

        g.setColour (colour);
        g.fillRoundedRectangle (area, blackKeyCorner);

        if (isDown)
        {
            g.setColour (noteFillColour);
            g.drawRoundedRectangle (area, blackKeyCorner, 1.0f);
        }
        else
        {
            g.setGradientFill (juce::ColourGradient::vertical (colour, 0.0f, colour.brighter (shadeAmount), area.getHeight()));
            g.fillRoundedRectangle (blackKeyHighlightArea (area), blackKeyHighlightCorner);
        }
    }

    drawOverlay (g, note, juce::Colour (defaultBlackOverlayArgb));
}

//==============================================================================
void MidiKeyboardWithOverlays::mouseMove (const juce::MouseEvent& event)
{
    const auto e = toKeyLayout (event);

    if (showVelocityHint)
    {
        auto note = getNoteAndVelocityAtPosition (e.position).note;

        if (note >= 0)
        {
            auto key = getDrawnRectangleForKey (note);
            auto keyLength = (int) (key.getHeight() - 1.0f);

            if (keyLength > 0)
            {
                auto hintVelocity = e.getPosition().y * 127 / keyLength;
                hintBubble.showAt (key.toNearestInt(), juce::AttributedString (juce::String (hintVelocity)), velocityHintMs);
            }
        }
    }

    juce::MidiKeyboardComponent::mouseMove (e);
    repaintIfKeysMoved();
}

void MidiKeyboardWithOverlays::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::MidiKeyboardComponent::mouseDown (toKeyLayout (e));

    repaintIfKeysMoved();
}

void MidiKeyboardWithOverlays::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::MidiKeyboardComponent::mouseDrag (toKeyLayout (e));

    repaintIfKeysMoved();
}

void MidiKeyboardWithOverlays::mouseEnter (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseEnter (toKeyLayout (e));
    repaintIfKeysMoved();
}

void MidiKeyboardWithOverlays::mouseExit (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseExit (toKeyLayout (e));
    repaintIfKeysMoved();
}

bool MidiKeyboardWithOverlays::mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent& e)
{
    return mouseDownOnKey (midiNoteNumber, e);
}

void MidiKeyboardWithOverlays::mouseUp (const juce::MouseEvent& event)
{
    const auto e = toKeyLayout (event);

    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (getNoteAndVelocityAtPosition (e.position).note);

        return;
    }

    // The left button, and any other that played a note, lets it go.
    juce::MidiKeyboardComponent::mouseUp (e);
    repaintIfKeysMoved();
}
