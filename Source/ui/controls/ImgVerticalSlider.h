#pragma once

#include "ui/controls/TylLongPressSlider.h"

// A vertical fader drawn from pictures: an optional background at its own
// size, and a thumb image that travels from the bottom (minimum) to the top
// (maximum), optionally over its own drop shadow. The full range takes a
// drag of the travel, the component height less the thumb height. No text
// box. Message thread only.
class ImgVerticalSlider : public TylLongPressSlider
{
public:
    explicit ImgVerticalSlider (bool dragDirectionLock);

    // A valid picture different from the current one replaces it.
    void setThumbImage (const juce::Image& thumb);
    void setBackgroundImage (const juce::Image& background);
    // Turns the thumb's shadow on; the colour is drawn opaque and the
    // shadow's own y offset stays added to the thumb's place.
    void setThumbShadow (const juce::DropShadow& shadow);

    int getTravel() const noexcept      { return travel; }
    int getThumbY();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    juce::String getTextFromValue (double value) override;

private:
    void updateTravel();

    juce::Image thumbImage;
    juce::Image backgroundImage;
    int travel = 0;
    juce::DropShadow thumbShadow { juce::Colour (0x90000000), 4, {} };
    bool shadowEnabled = false;
    int shadowBaseOffsetY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgVerticalSlider)
};
