#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A push button that is one whole picture scaled into it, at the opacity it
// is made with (the layout's icon buttons). A release that was not a drag
// calls onClick. Having no words, it tells what it does in a tooltip.
// Message thread only.
class SingleFrameImgButton : public juce::Component,
                             public juce::SettableTooltipClient
{
public:
    SingleFrameImgButton (const juce::Image& picture, float opacity);

    std::function<void()> onClick;

    const juce::Image& getImage() const noexcept { return image; }

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleFrameImgButton)
};
