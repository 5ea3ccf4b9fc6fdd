#pragma once

#include "ui/controls/FilmStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A switch or push button drawn from a vertical film strip scaled into the
// button: frame 0 off, the last frame on, and with three frames or more
// frame 1 while it is held. Its own mouse handling replaces the framework
// button's: a release over the button toggles (latching) or calls onClick
// (push button); a right click calls onRightClick only; a press held 1000 ms
// calls onLongPress and the release then does nothing; dragging further than
// the button's own size from the press point disarms it. Message thread only.
class ImgToggleButton : public juce::ToggleButton,
                        private juce::Timer
{
public:
    ImgToggleButton (const juce::Image& filmStrip, int frameCount, bool latching, bool inverted);
    ~ImgToggleButton() override;

    std::function<void()> onLongPress;
    std::function<void()> onRightClick;
    std::function<void (const juce::MouseEvent&)> onRelease;

    bool isLatching() const noexcept        { return latching; }
    bool isInverted() const noexcept        { return inverted; }
    bool isPressArmed() const noexcept      { return pressed; }
    int getCurrentFrame() const noexcept    { return currentFrame; }
    const FilmStrip& getFilmStrip() const noexcept { return strip; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    // The strip has no hover or focus look: passing over the button, or
    // keyboard focus moving to another control, repaints nothing.
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void focusGained (juce::Component::FocusChangeType) override {}
    void focusLost (juce::Component::FocusChangeType) override {}

    static constexpr int longPressMs = 1000;

private:
    void timerCallback() override;
    int frameForState (bool on) const noexcept;

    FilmStrip strip;
    const bool latching;
    const bool inverted;
    bool pressed = false;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgToggleButton)
};
