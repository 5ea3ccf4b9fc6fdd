#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Lies over an edit page while the controls under it have no effect (the
// older organ engine, or one of its amplifier models, is in use): a blurred
// still picture of the page that swallows clicks, with holes through which
// the controls that still matter stay visible and usable. Message thread only.
class CoverMaskComponent : public juce::Component
{
public:
    // The covered page is the one pictured, drawn on its page colour: the
    // page the mask lies on.
    CoverMaskComponent (juce::Component& coveredPage, juce::Colour pageColour);
    ~CoverMaskComponent() override;

    // Holes, in the mask's own coordinates.
    void addHole (juce::Rectangle<int> hole);
    const juce::Array<juce::Rectangle<int>>& getHoles() const noexcept   { return holes; }

    // Show: takes a new, blurred picture and fades in, unless the mask shows
    // already and force is false. Hide: fades out (when showing).
    void setMaskVisible (bool show, bool force);

    // False inside a hole (left and top edges included, right and bottom
    // not): the click reaches the control below.
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    const juce::Image& getSnapshot() const noexcept   { return snapshot; }

    // Fades run on this animator (the editor gives its own).
    juce::ComponentAnimator* animator = &juce::Desktop::getInstance().getAnimator();

    static constexpr int fadeMs = 150;
    static constexpr unsigned int blurRadius = 4;

private:
    void takePicture();

    juce::Component& covered;
    juce::Colour coveredColour;
    juce::Array<juce::Rectangle<int>> holes;
    juce::Image snapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoverMaskComponent)
};
