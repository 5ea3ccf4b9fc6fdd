#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A desktop window for a component in a test or benchmark: the component
// sits in it as it sits in a real window, but the window is the test's own.
// It records every area the framework asks it to repaint, paints those areas
// into an image on demand (as a real window paints after repaints), and
// delivers mouse input through the framework's own mouse handling: hit
// testing, mouse listeners, drag and double-click detection, the modifiers a
// release carries; and key presses to the focused component. Mouse input
// needs an X display (the framework shows the mouse cursor in the window);
// tests run under Xvfb and check prepareDesktopForTestWindows() first.
// Message thread only.
namespace uiTest
{
class RecordingPeer final : public juce::ComponentPeer
{
public:
    explicit RecordingPeer (juce::Component& owner)
        : juce::ComponentPeer (owner, 0), bounds (owner.getBounds())
    {
    }

    using juce::ComponentPeer::localToGlobal;
    using juce::ComponentPeer::globalToLocal;

    // Every area asked for since it was last emptied, in window pixels.
    juce::RectangleList<int> repaintedSinceCleared;

    // Paints the areas still waiting into the window's picture.
    void paintWaitingAreas()
    {
        if (picture.getWidth() != bounds.getWidth() || picture.getHeight() != bounds.getHeight())
        {
            picture = juce::Image (juce::Image::ARGB, juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()), true);
            waiting = juce::RectangleList<int> (bounds.withZeroOrigin());
        }

        if (waiting.isEmpty())
            return;

        juce::LowLevelGraphicsSoftwareRenderer context (picture);
        context.clipToRectangleList (waiting);
        handlePaint (context);
        waiting.clear();
    }

    const juce::Image& getPicture() const noexcept { return picture; }

    void* getNativeHandle() const override                                   { return nullptr; }
    void setVisible (bool) override                                          {}
    void setTitle (const juce::String&) override                             {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override    { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override                          { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override         { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override         { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override                                        {}
    bool isMinimised() const override                                        { return false; }
    void setFullScreen (bool) override                                       {}
    bool isFullScreen() const override                                       { return false; }
    void setIcon (const juce::Image&) override                               {}
    bool contains (juce::Point<int> p, bool) const override                  { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override                { return {}; }
    juce::BorderSize<int> getFrameSize() const override                      { return {}; }
    bool setAlwaysOnTop (bool) override                                      { return true; }
    void toFront (bool) override                                             {}
    void toBehind (juce::ComponentPeer*) override                            {}
    bool isFocused() const override                                          { return true; }
    void grabFocus() override                                                {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void performAnyPendingRepaintsNow() override                             { paintWaitingAreas(); }
    void setAlpha (float) override                                           {}
    juce::StringArray getAvailableRenderingEngines() override                { return { "Software Renderer" }; }

    void repaint (const juce::Rectangle<int>& area) override
    {
        repaintedSinceCleared.add (area);
        waiting.add (area);
    }

private:
    juce::Rectangle<int> bounds;
    juce::Image picture;
    juce::RectangleList<int> waiting;
};

class HeadlessWindow : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Component& contentToShow)
        : content (contentToShow)
    {
        setOpaque (true);
        setBounds (0, 0, content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
        content.setTopLeftPosition (0, 0);
        addToDesktop (0);
        setVisible (true);

        // The framework's mouse remembers earlier presses; a clock that runs
        // on from the last window's keeps this window's clicks apart from them.
        eventTime = juce::jmax (juce::Time::currentTimeMillis(), clock()) + 1000;
    }

    ~HeadlessWindow() override
    {
        clock() = eventTime;
        juce::ModifierKeys::currentModifiers = {};
        removeChildComponent (&content);
        removeFromDesktop();
    }

    RecordingPeer& peer() { return *static_cast<RecordingPeer*> (getPeer()); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Where a component lies in the window.
    juce::Rectangle<float> areaOf (juce::Component& component)
    {
        return getLocalArea (&component, component.getLocalBounds()).toFloat();
    }

    juce::Point<float> centreOf (juce::Component& component) { return areaOf (component).getCentre(); }

    // Mouse input at window positions. Each event is 10 ms after the last;
    // wait() lets time pass between events as a person's hand would.
    void moveTo (juce::Point<float> position)                 { send (position, keys); }
    void press (juce::Point<float> position, juce::ModifierKeys withKeys = {},
                juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        keys = withKeys;
        buttonDown = button;
        send (position, keys);
        send (position, keys.withFlags (buttonDown));
    }
    void dragTo (juce::Point<float> position)                 { send (position, keys.withFlags (buttonDown)); }
    void release (juce::Point<float> position)                { send (position, keys); }
    void wait (int milliseconds)                              { eventTime += milliseconds; }

    void click (juce::Point<float> position, juce::ModifierKeys withKeys = {},
                juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        press (position, withKeys, button);
        release (position);
    }

    // A drag from one place to another in steps, released at the end.
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 8, juce::ModifierKeys withKeys = {})
    {
        press (from, withKeys);

        for (int step = 1; step <= steps; ++step)
            dragTo (from + (to - from) * ((float) step / (float) steps));

        release (to);
    }

    // Keys, as a keyboard sends them to the window: to the component that
    // has the keyboard focus (the modal one when that is blocked), then up
    // through its parents.
    bool pressKey (const juce::KeyPress& key) { return peer().handleKeyPress (key); }
    bool pressKey (int keyCode) { return pressKey (juce::KeyPress (keyCode)); }

    // Each character as its own key press.
    void type (const juce::String& text)
    {
        for (auto character : text)
            pressKey (juce::KeyPress (0, {}, character));
    }

    void wheel (juce::Point<float> position, float deltaY)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        eventTime += 10;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, eventTime, details);
    }

    // The areas asked to be repainted since the last call, and the window
    // painted as a real one would paint them.
    juce::RectangleList<int> takeRepaintedAreas()
    {
        auto areas = peer().repaintedSinceCleared;
        peer().repaintedSinceCleared.clear();
        return areas;
    }

    const juce::Image& paintWindow()
    {
        peer().paintWaitingAreas();
        return peer().getPicture();
    }

private:
    juce::ComponentPeer* createNewPeer (int, void*) override { return new RecordingPeer (*this); }

    static juce::int64& clock()
    {
        static juce::int64 lastEventTime = 0;
        return lastEventTime;
    }

    void send (juce::Point<float> position, juce::ModifierKeys mods)
    {
        // Events take the keyboard's modifiers from here, as from a real keyboard.
        juce::ModifierKeys::currentModifiers = mods;
        eventTime += 10;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 eventTime);
    }

    juce::Component& content;
    juce::int64 eventTime = 0;
    juce::ModifierKeys keys;
    juce::ModifierKeys::Flags buttonDown = juce::ModifierKeys::leftButtonModifier;
};
}
