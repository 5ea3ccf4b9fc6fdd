#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A full-window menu: it covers the interface with a dimmed picture of it
// (blurred when asked), slides a panel of items in from the left edge, and
// reports the chosen item's id through onItemSelected once the panel has slid
// out again. A click on a separator, the panel or the cover, or Escape,
// closes it without a choice. Item texts starting with "-" are separators,
// with the rest of the text as a section heading. Message thread only.
class TylSlideMenu : public juce::Component,
                     public juce::KeyListener,
                     public juce::ChangeListener
{
public:
    static constexpr int openNothingChosen = -1;
    static constexpr int closingWithoutChoice = -2;

    class MenuLabel : public juce::Label
    {
    public:
        MenuLabel (const juce::String& text, const juce::String& shortcut, int id);
        const juce::String& getShortcut() const noexcept    { return shortcut; }
        void paintOverChildren (juce::Graphics&) override;

    private:
        juce::String shortcut;
    };

    class MenuSeparator : public juce::Label
    {
    public:
        MenuSeparator (const juce::String& text, juce::Colour lineColour);
        juce::Colour getLineColour() const noexcept         { return lineColour; }
        void paintOverChildren (juce::Graphics&) override;

    private:
        juce::Colour lineColour;
    };

    class MenuPanel : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;

        int itemHeight = 30;
        juce::Colour colour;
        juce::String title;
    };

    class BackgroundCover : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;

        juce::Image snapshot;
        bool useSnapshot = false;
    };

    TylSlideMenu (int width, int height, const juce::String& title, bool useBlur);
    ~TylSlideMenu() override;

    std::function<void (int id)> onItemSelected;

    // Also hides the menu.
    void setPanelSize (int width, int height);
    // Item height (also the panel's header height) and the gap between items
    // as a percentage (0..50) of it.
    void setItemMetrics (int height, int spacingPercent);
    void setAnimationTime (int milliseconds);
    void setMenuColour (juce::Colour);
    void addItem (const juce::String& text, int id, const juce::String& shortcut);

    void showMenu();
    void hideMenu();

    // -1 open with nothing chosen, -2 closing without a choice, else the id chosen.
    int getState() const noexcept                       { return state; }
    int getItemHeight() const noexcept                  { return itemHeight; }
    int getItemSpacing() const noexcept                 { return itemSpacing; }
    int getAnimationTime() const noexcept               { return animationTime; }
    juce::Colour getMenuColour() const noexcept         { return menuColour; }
    juce::Rectangle<int> getPanelShownBounds() const    { return shownBounds; }
    int getNumItems() const noexcept                    { return items.size(); }
    juce::Label* getItem (int index) const noexcept     { return items[index]; }
    MenuPanel& getPanel() noexcept                      { return panel; }
    BackgroundCover& getCover() noexcept                { return cover; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void takeCoverSnapshot();

    MenuPanel panel;
    BackgroundCover cover;
    juce::OwnedArray<juce::Label> items;
    juce::Colour menuColour;
    int panelWidth = 0, panelHeight = 0;
    juce::Rectangle<int> hiddenBounds, shownBounds;
    int itemHeight = 30;
    int itemSpacing = 0;
    int animationTime = 250;
    bool useBlur;
    int state = closingWithoutChoice;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylSlideMenu)
};
