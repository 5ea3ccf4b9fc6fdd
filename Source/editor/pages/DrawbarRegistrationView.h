#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// A small picture of one stored drawbar registration, shown under its preset
// button on the MAIN page: nine grey bars hanging from the top edge, as
// pulled drawbars do. A click anywhere on it calls onClick (the editor asks
// whether to store the B set there). Message thread only.
class DrawbarRegistrationView : public juce::Component
{
public:
    static constexpr int numDrawbars = 9;

    DrawbarRegistrationView();
    ~DrawbarRegistrationView() override;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onClick;

    // Drawbar 1..9 as shown, each 0.1..1.0 of the icon's height.
    std::array<float, numDrawbars> levels {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawbarRegistrationView)
};
