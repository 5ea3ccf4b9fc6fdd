#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A flat button of the layouts (type SquareButton): a rounded rectangle or an
// ellipse in the button colour with one line of text or an icon. A latching
// button that is on shows a deeper shade of its colour. With cancel on drag
// (the layout's NoDragConflict) a press that moves more than 5 pixels is
// given up, so a scrolling view around the button can take the drag instead.
class TylSquareButton2 : public juce::ToggleButton
{
public:
    static constexpr int dragTolerancePixels = 5;

    TylSquareButton2 (const juce::String& buttonText, bool momentary, bool cancelOnDrag);

    // An empty on text shows the off text in both states.
    void setTexts (const juce::String& offText, const juce::String& onText);
    const juce::String& getOffText() const noexcept     { return offText; }
    const juce::String& getOnText() const noexcept      { return onText; }
    juce::String getTextForState() const;

    // Width and height above 0 draw the icon at that size, centred; otherwise
    // it is fitted into the button keeping its proportions.
    void setIcon (const juce::Image& icon, float opacity, int width, int height);
    const juce::Image& getIcon() const noexcept         { return icon; }

    void setRound (bool shouldBeRound);
    bool isRound() const noexcept                       { return round; }
    bool isMomentary() const noexcept                   { return momentary; }
    bool isCancelOnDrag() const noexcept                { return cancelOnDrag; }
    bool isArmed() const noexcept                       { return armed; }

    // The colour the button is filled with in its present state.
    juce::Colour getFillColour() const;
    juce::Path getShape() const;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    const bool momentary;
    const bool cancelOnDrag;
    bool round = false;
    bool armed = false;
    juce::String offText, onText;
    juce::Image icon, iconAtSize;
    int iconWidth = 0, iconHeight = 0;
    float iconOpacity = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylSquareButton2)
};
