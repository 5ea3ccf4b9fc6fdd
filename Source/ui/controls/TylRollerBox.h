#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// A compact choice: the selected item's text beside a cycle symbol. Each
// click moves to the next item, from the last back to the first, and
// reports the new item's value; a press that wanders more than 2 pixels is
// no click. Message thread only.
class TylRollerBox : public juce::Component
{
public:
    struct Item
    {
        juce::String text;
        int value = 0;
        juce::var id;
    };

    TylRollerBox();

    void addItem (const juce::String& text, int value, const juce::var& id);
    // The last item with this value becomes the selected one; no item with
    // it leaves the selection as it is. No report.
    void selectByValue (int value);

    void setBackgroundColour (juce::Colour colour);
    void setTextColour (juce::Colour colour);

    std::function<void (int value)> onItemChosen;

    const std::vector<Item>& getItems() const noexcept { return items; }
    int getSelectedIndex() const noexcept   { return selectedIndex; }
    juce::String getSelectedText() const;
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    juce::Colour getTextColour() const noexcept { return textColour; }
    // Where the cycle symbol is drawn in a box of this size.
    juce::Rectangle<float> getIconBounds() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    static constexpr int dragTolerancePixels = 2;

    // The cycle symbol on its 1024-unit design square.
    static const juce::Path& cycleIcon();

private:
    std::vector<Item> items;
    int selectedIndex = 0;
    bool armed = false;
    juce::Colour backgroundColour { 0xFF000000 };
    juce::Colour textColour { 0xFFFFFFFF };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylRollerBox)
};
