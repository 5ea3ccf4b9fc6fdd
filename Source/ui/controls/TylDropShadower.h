#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A soft shadow under a control, in the control's parent. It takes the
// target's place and size once, at construction, grown by the radius on every
// side and moved by the offset; it does not follow later moves. The shape is
// given in the target's coordinates (an empty path means the target's
// rectangle). It draws only while the target is visible, and never takes a
// mouse click: it reaches beyond the target over neighbouring controls.
class TylDropShadower : public juce::Component
{
public:
    TylDropShadower (juce::Component& target, juce::Colour colour, int radius, juce::Point<int> offset,
                     const juce::Path& shapeInTargetCoordinates);

    // The shape in the shadower's own coordinates.
    const juce::Path& getShape() const noexcept     { return shape; }
    juce::Component* getTarget() const noexcept     { return target.getComponent(); }

    void paint (juce::Graphics&) override;

private:
    juce::Component::SafePointer<juce::Component> target;
    juce::Colour colour;
    int radius;
    juce::Point<int> offset;
    juce::Path shape;
    juce::Image rendered;   // made at the first paint: the shadow never changes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylDropShadower)
};
