#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <vector>

// The on-screen keyboard of the layouts: the framework keyboard with shaded
// white keys, rounded black keys, and optional extras for an owner to switch
// on: coloured overlay rectangles on chosen keys, note numbers on the white
// keys, a velocity hint bubble while the pointer moves, and a right-click
// hook. The right button never plays a note. Notes go out only through the
// shared keyboard state. When its scroll buttons show, the keys are drawn
// and played between them, so that no key lies half under a button.
// Message thread only.
class MidiKeyboardWithOverlays : public juce::MidiKeyboardComponent
{
public:
    struct Overlay
    {
        int note = -1;
        juce::Rectangle<float> area;     // where the framework lays the keys out (as getRectangleForKey)
        juce::Colour colour;             // 0 (transparent black): the key colour's default
    };

    static constexpr juce::uint32 defaultWhiteOverlayArgb = 0x80FF0000;
    static constexpr juce::uint32 defaultBlackOverlayArgb = 0x80FFFF00;
    static constexpr int velocityHintMs = 1000;

    MidiKeyboardWithOverlays (juce::MidiKeyboardState& keyboardState, juce::KeyboardComponentBase::Orientation keyboardOrientation);
    ~MidiKeyboardWithOverlays() override;

    // Plain settings, taking effect at the next repaint.
    bool shadedKeys = true;
    bool showNoteNumbers = false;
    bool showVelocityHint = false;
    std::vector<Overlay> overlays;

    // Called when the right button is released, with the note under the
    // pointer or -1.
    std::function<void (int note)> onRightClick;

    const juce::BubbleMessageComponent& getHintBubble() const noexcept   { return hintBubble; }

    // Where the keys are drawn, from where the framework lays them out:
    // squeezed between the scroll buttons while those show, else unchanged.
    juce::AffineTransform getKeysTransform() const;
    juce::Rectangle<float> getDrawnRectangleForKey (int midiNoteNumber) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // A drag onto a key asks the same question as a press on it.
    bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent&) override;

protected:
    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour noteFillColour) override;

private:
    // Repaints the keys whose state changed where they are drawn.
    void timerCallback() override;

    // The event as the framework's own layout of the keys sees it.
    juce::MouseEvent toKeyLayout (const juce::MouseEvent&) const;
    void repaintIfKeysMoved();

    const Overlay* findOverlay (int note) const;
    void drawOverlay (juce::Graphics&, int note, juce::Colour defaultColour) const;
    juce::Rectangle<float> blackKeyHighlightArea (juce::Rectangle<float> key) const;

    juce::MidiKeyboardState& shownState;
    juce::BigInteger keysShownDown;
    juce::BubbleMessageComponent hintBubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiKeyboardWithOverlays)
};
