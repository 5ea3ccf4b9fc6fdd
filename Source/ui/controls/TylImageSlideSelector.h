#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Shows one page of a horizontal strip of equally wide pages (the amplifier
// choice). The user swipes the strip, or clicks within 20 pixels of the left
// or right edge to step one page (a double click there goes to the first or
// last page); the strip then snaps onto the nearest page with an eased
// animation. onPageChanged reports pages the user chose; showPage moves to a
// page the owner chose, without a report. Message thread only.
class TylImageSlideSelector : public juce::Viewport,
                              private juce::Timer
{
public:
    TylImageSlideSelector (const juce::Image& strip, int pageCount);
    ~TylImageSlideSelector() override;

    void setRange (double minimum, double maximum);
    double getMinimum() const noexcept      { return minimum; }
    double getMaximum() const noexcept      { return maximum; }

    // Turns the arrows on, in this colour.
    void setArrowColour (juce::Colour colour);
    bool areArrowsShown() const noexcept    { return showArrows; }

    void showPage (int page);

    int getPageCount() const noexcept       { return pageCount; }
    int getCurrentPage() const noexcept     { return currentPage; }
    int getPageWidth() const noexcept       { return pageWidth; }
    int getTargetX() const noexcept         { return targetX; }
    bool isAnimating() const noexcept       { return animator.isAnimating(); }
    juce::Component& getStripComponent() noexcept { return stripComponent; }

    std::function<void (int page)> onPageChanged;
    std::function<void (int page)> onPageClicked;

    void paintOverChildren (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void resized() override;
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    static constexpr int arrowZonePixels = 20;
    static constexpr int snapAfterUserMs = 300;
    static constexpr int snapAfterChoiceMs = 50;
    static constexpr int snapAnimationMs = 500;

private:
    void timerCallback() override;
    void goToPageFromClick (int page);

    juce::ImageComponent stripComponent;
    int pageCount = 1;
    int pageWidth = 0;
    int pageHeight = 0;
    int currentPage = 0;
    int targetX = 0;
    bool userScrolled = true;
    bool draggingStrip = false;
    int viewXAtPress = 0;
    bool showArrows = false;
    juce::Colour arrowColour { 0xFFFFFFFF };
    double minimum = 0.0, maximum = 1.0;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylImageSlideSelector)
};
