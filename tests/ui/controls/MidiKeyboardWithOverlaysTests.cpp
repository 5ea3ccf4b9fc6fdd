#include "ui/controls/MidiKeyboardWithOverlays.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using controlTest::mouseAt;

namespace
{
// One octave from middle C, 30 pixels a white key, as the layout sets keyboards up.
template <typename Keyboard>
void setUpLikeTheLayout (Keyboard& keyboard)
{
    const juce::Colour white (0xFFD0D0D0);
    keyboard.setSize (240, 80);
    keyboard.setAvailableRange (60, 72);
    keyboard.setKeyWidth (30.0f);
    keyboard.setScrollButtonsVisible (false);
    keyboard.setBlackNoteLengthProportion (0.61f);
    keyboard.setLowestVisibleKey (60);
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, white);
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (0x00FFFFFF));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, white.darker (0.4f));
}

struct KeyboardFixture
{
    KeyboardFixture()
    {
        setUpLikeTheLayout (keyboard);
        keyboard.setMidiChannel (3);
        keyboard.setMidiChannelsToDisplay (1 << 2);
    }

    juce::Point<float> centreOf (int note)
    {
        auto key = keyboard.getRectangleForKey (note);
        return { key.getCentreX(), key.getY() + key.getHeight() * 0.8f };
    }

    // The framework finds the key under the pointer only in a window.
    void putOnDesktop()
    {
        keyboard.addToDesktop (0);
        keyboard.setVisible (true);
    }

    bool anyNoteOn()
    {
        for (int note = 0; note < 128; ++note)
            if (state.isNoteOnForChannels (0xFFFF, note))
                return true;

        return false;
    }

    juce::MidiKeyboardState state;
    MidiKeyboardWithOverlays keyboard { state, juce::KeyboardComponentBase::horizontalKeyboard };
};

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return count;
}
}

TEST (MidiKeyboardWithOverlays, TheLeftButtonPlaysOnItsChannelTheRightNever)
{
    if (! controlTest::hasDisplay())
        GTEST_SKIP() << "keys are found under the pointer only in a window: run under Xvfb";

    KeyboardFixture f;
    f.putOnDesktop();
    auto e = f.centreOf (64);

    f.keyboard.mouseDown (mouseAt (f.keyboard, e));
    EXPECT_TRUE (f.state.isNoteOn (3, 64));
    f.keyboard.mouseDrag (mouseAt (f.keyboard, f.centreOf (65), e));
    EXPECT_FALSE (f.state.isNoteOn (3, 64));
    EXPECT_TRUE (f.state.isNoteOn (3, 65)) << "a drag moves the note along";
    f.keyboard.mouseUp (mouseAt (f.keyboard, f.centreOf (65), e));
    EXPECT_FALSE (f.anyNoteOn());

    std::vector<int> rightClicks;
    f.keyboard.onRightClick = [&] (int note) { rightClicks.push_back (note); };

    f.keyboard.mouseDown (mouseAt (f.keyboard, f.centreOf (60), controlTest::rightButton));
    f.keyboard.mouseDrag (mouseAt (f.keyboard, f.centreOf (67), f.centreOf (60), controlTest::rightButton));
    EXPECT_FALSE (f.anyNoteOn()) << "the right button plays nothing";
    f.keyboard.mouseUp (mouseAt (f.keyboard, f.centreOf (67), f.centreOf (60), controlTest::rightButton));
    EXPECT_EQ (rightClicks, std::vector<int> { 67 });

    f.keyboard.mouseUp (mouseAt (f.keyboard, { 500.0f, 40.0f }, controlTest::rightButton));
    EXPECT_EQ (rightClicks, (std::vector<int> { 67, -1 })) << "-1 away from the keys";

    f.keyboard.onRightClick = nullptr;
    f.keyboard.mouseUp (mouseAt (f.keyboard, f.centreOf (60), controlTest::rightButton));

    // A middle-button press plays; its release lets the note go again.
    const juce::ModifierKeys middle (juce::ModifierKeys::middleButtonModifier);
    f.keyboard.mouseDown (mouseAt (f.keyboard, f.centreOf (62), middle));
    EXPECT_TRUE (f.state.isNoteOn (3, 62));
    f.keyboard.mouseUp (mouseAt (f.keyboard, f.centreOf (62), middle));
    EXPECT_FALSE (f.anyNoteOn());
}

TEST (MidiKeyboardWithOverlays, OverlaysFirstRecordPerNoteInTheKeysDefaultColour)
{
    KeyboardFixture f;
    auto plain = controlTest::render (f.keyboard);

    // White key 64 (E) at x 60..90, black key 61 (C#) near x 30.
    f.keyboard.overlays = { { 64, { 62.0f, 50.0f, 20.0f, 20.0f }, {} },
                            { 64, { 62.0f, 10.0f, 20.0f, 20.0f }, juce::Colour (0xFF0000FF) },
                            { 61, { 22.0f, 10.0f, 10.0f, 10.0f }, {} },
                            { 67, { 122.0f, 50.0f, 10.0f, 10.0f }, juce::Colour (0xFF00FF00) } };
    auto overlaid = controlTest::render (f.keyboard);

    auto blended = [] (juce::Colour under, juce::uint32 overlay) { return under.overlaidWith (juce::Colour (overlay)); };
    EXPECT_TRUE (controlTest::closeTo (overlaid.getPixelAt (70, 60), blended (plain.getPixelAt (70, 60), 0x80FF0000)));
    EXPECT_EQ (differingPixels (plain, overlaid, { 62, 10, 20, 20 }), 0) << "only the first record of a note is drawn";
    EXPECT_TRUE (controlTest::closeTo (overlaid.getPixelAt (26, 14), blended (plain.getPixelAt (26, 14), 0x80FFFF00)));
    EXPECT_EQ (overlaid.getPixelAt (126, 54), juce::Colour (0xFF00FF00));
}

TEST (MidiKeyboardWithOverlays, ShadingOffLooksExactlyLikeTheFrameworkKeyboard)
{
    KeyboardFixture f;
    juce::MidiKeyboardState otherState;
    juce::MidiKeyboardComponent framework (otherState, juce::KeyboardComponentBase::horizontalKeyboard);
    setUpLikeTheLayout (framework);

    f.keyboard.shadedKeys = false;
    auto own = controlTest::render (f.keyboard);
    auto theirs = controlTest::render (framework);
    EXPECT_EQ (differingPixels (own, theirs, own.getBounds()), 0);

    // Shaded: white keys darken towards the top, black keys get rounded.
    f.keyboard.shadedKeys = true;
    auto shaded = controlTest::render (f.keyboard);
    EXPECT_LT (shaded.getPixelAt (75, 5).getBrightness(), shaded.getPixelAt (75, 75).getBrightness());
    EXPECT_GT (differingPixels (shaded, theirs, f.keyboard.getRectangleForKey (61).toNearestInt()), 0);
}

TEST (MidiKeyboardWithOverlays, NoteNumbersAndTheVelocityHint)
{
    KeyboardFixture f;
    auto plain = controlTest::render (f.keyboard);
    f.keyboard.showNoteNumbers = true;
    EXPECT_GT (differingPixels (plain, controlTest::render (f.keyboard), { 60, 40, 30, 24 }), 0) << "64 on key E";

    if (! controlTest::hasDisplay())
        GTEST_SKIP() << "keys are found under the pointer only in a window: run under Xvfb";

    f.putOnDesktop();
    EXPECT_FALSE (f.keyboard.getHintBubble().isVisible());
    f.keyboard.mouseMove (mouseAt (f.keyboard, f.centreOf (64)));
    EXPECT_FALSE (f.keyboard.getHintBubble().isVisible()) << "off unless switched on";

    f.keyboard.showVelocityHint = true;
    f.keyboard.mouseMove (mouseAt (f.keyboard, f.centreOf (64)));
    EXPECT_TRUE (f.keyboard.getHintBubble().isVisible());
    EXPECT_FALSE (f.anyNoteOn()) << "moving plays nothing";
}

// A scrolling keyboard as the keyboard window's three octaves: 22 white keys
// from middle C to the range end, a scroll button half a key wide at the
// left. Every key shown is whole and clear of the buttons, and a press on
// what is drawn plays what is drawn.
TEST (MidiKeyboardWithOverlays, ScrollButtonsHideNoKey)
{
    KeyboardFixture f;
    f.keyboard.setSize (950, 290);
    f.keyboard.setAvailableRange (36, 96);
    f.keyboard.setScrollButtonsVisible (true);
    f.keyboard.setKeyWidth (950.0f / 22.0f);
    f.keyboard.setScrollButtonWidth ((int) (950.0f / 22.0f / 2.0f));
    f.keyboard.setLowestVisibleKey (60);

    juce::Component* down = f.keyboard.getChildComponent (0);
    ASSERT_NE (dynamic_cast<juce::Button*> (down), nullptr);
    ASSERT_TRUE (down->isVisible()) << "keys lie below the view";

    const auto keysArea = juce::Rectangle<float> (0.0f, 0.0f, 950.0f, 290.0f).withTrimmedLeft ((float) down->getRight())
                                                                                  .withTrimmedRight ((float) down->getWidth());

    for (int note = 60; note <= 96; ++note)
    {
        auto key = f.keyboard.getDrawnRectangleForKey (note);
        EXPECT_GE (key.getX(), keysArea.getX() - 0.01f) << note;
        EXPECT_LE (key.getRight(), keysArea.getRight() + 0.01f) << note;
    }

    // Drawn whole: a row along the front of middle C is all key, no button.
    auto picture = controlTest::render (f.keyboard);
    auto middleC = f.keyboard.getDrawnRectangleForKey (60).toNearestInt().reduced (4, 0);
    const int frontY = middleC.getBottom() - 20;
    const auto keyColour = picture.getPixelAt (middleC.getCentreX(), frontY);
    EXPECT_GT (keyColour.getBrightness(), 0.7f);

    for (int x = middleC.getX(); x < middleC.getRight(); ++x)
        EXPECT_TRUE (controlTest::closeTo (picture.getPixelAt (x, frontY), keyColour, 6)) << "x " << x;

    if (! controlTest::hasDisplay())
        GTEST_SKIP() << "keys are found under the pointer only in a window: run under Xvfb";

    f.putOnDesktop();

    for (int note : { 60, 62, 95, 96 })
    {
        auto key = f.keyboard.getDrawnRectangleForKey (note);
        juce::Point<float> front { key.getCentreX(), key.getBottom() - 10.0f };
        f.keyboard.mouseDown (mouseAt (f.keyboard, front));
        EXPECT_TRUE (f.state.isNoteOn (3, note)) << note;
        f.keyboard.mouseUp (mouseAt (f.keyboard, front));
        EXPECT_FALSE (f.anyNoteOn()) << note;
    }
}

TEST (MidiKeyboardWithOverlays, Snapshot)
{
    KeyboardFixture f;
    f.keyboard.setSize (420, 90);
    f.keyboard.setAvailableRange (48, 84);
    f.keyboard.setKeyWidth (20.0f);
    f.keyboard.setLowestVisibleKey (48);
    f.keyboard.showNoteNumbers = true;
    auto onKey = [&] (int note, float top, float height)
    {
        auto key = f.keyboard.getRectangleForKey (note);
        return juce::Rectangle<float> (key.getX() + 3.0f, top, key.getWidth() - 6.0f, height);
    };

    f.keyboard.overlays = { { 64, onKey (64, 60.0f, 12.0f), {} }, { 66, onKey (66, 5.0f, 30.0f), {} },
                            { 69, onKey (69, 60.0f, 12.0f), juce::Colour (0xC04080FF) } };
    f.state.noteOn (3, 60, 1.0f);
    f.state.noteOn (3, 63, 1.0f);
    f.keyboard.setMidiChannelsToDisplay (1 << 2);
    uiTest::dispatchFor (100);   // the keyboard picks up the held notes on its timer

    EXPECT_TRUE (uiTest::writeSnapshot (f.keyboard, "MidiKeyboardWithOverlays").existsAsFile());
}
