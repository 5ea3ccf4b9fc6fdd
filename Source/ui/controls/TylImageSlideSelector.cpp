/*
 * Shows one page at a time of a wide strip image, cut into equal-width pages side by side, and
 * lets the user move between them. A press records the view position and drags move the view with
 * the finger. On release, and after any view change, a timer starts whose callback animates the
 * strip to the current page's boundary. visibleAreaChanged derives currentPage from the view
 * position and reports it through onPageChanged only when userScrolled marks the move as the
 * user's. Taps near either edge step a page and report it directly; other taps go to
 * onPageClicked.
 */
#include "ui/controls/TylImageSlideSelector.h"

namespace
{
// Length in pixels of each edge arrow's shaft, which ends at the view's edge.
constexpr float arrowLength = 20.0f;
constexpr float snapStartSpeed = 2.0f;   // fast start, eased end
constexpr float snapEndSpeed = 0.0f;
}

TylImageSlideSelector::TylImageSlideSelector (const juce::Image& strip, int pages)
    : pageCount (juce::jmax (1, pages))
{
    stripComponent.setImagePlacement (juce::RectanglePlacement::centred);

    if (strip.isValid())
    {
        // At most one page per pixel column, so pageWidth is never zero: a 900-pixel strip of 3
        // pages gives pages 300 wide.
        pageCount = juce::jlimit (1, juce::jmax (1, strip.getWidth()), pages);
        pageWidth = strip.getWidth() / pageCount;
        pageHeight = strip.getHeight();
        stripComponent.setImage (strip);
        stripComponent.setSize (strip.getWidth(), strip.getHeight());
        setViewedComponent (&stripComponent, false);
        // The view is sized to exactly one page.
        setSize (pageWidth, pageHeight);
        setScrollBarsShown (false, false, true, true);

        // The strip follows the finger by our own drag handling: the
        // framework's drag-to-scroll keeps the offset of its last drag and,
        // once the snap animation has moved the strip, throws the strip back
        // there at the next press.
        setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    }

    // Deep listening makes presses on the strip inside the view reach this component's mouse
    // handlers.
    addMouseListener (this, true);
}

TylImageSlideSelector::~TylImageSlideSelector()
{
    // Taking the strip away below moves the view: nobody hears of it.
    onPageChanged = nullptr;
    onPageClicked = nullptr;
    stopTimer();
    animator.cancelAllAnimations (false);
    removeMouseListener (this);
    setViewedComponent (nullptr, false);
}

void TylImageSlideSelector::setRange (double newMinimum, double newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
}

void TylImageSlideSelector::setArrowColour (juce::Colour colour)
{
    // Arrows stay off until a colour is given.
    showArrows = true;
    arrowColour = colour;
    repaint();
}

void TylImageSlideSelector::showPage (int page)
{
    // The page is clamped, and userScrolled is cleared so the coming view move is not reported
    // back through onPageChanged.
    currentPage = juce::jlimit (0, pageCount - 1, page);
    userScrolled = false;
    targetX = currentPage * pageWidth;
    // The snap itself happens in timerCallback.
    startTimer (snapAfterChoiceMs);
    repaint();
}

void TylImageSlideSelector::resized()
{
    // The framework lays the view out for the new size; the strip keeps its place.
    stripComponent.setComponentID (getComponentID());
    juce::Viewport::resized();
}

void TylImageSlideSelector::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    auto width = getWidth();

    if (width > 0)
    {
        // Nearest page to the view's left edge: with width 300, x 420 gives 1.4 and page 1, while
        // x 460 gives page 2.
        auto page = juce::jlimit (0, pageCount - 1, juce::roundToInt ((double) newVisibleArea.getX() / width));

        if (page != currentPage)
        {
            currentPage = page;
            repaint();

            if (userScrolled && onPageChanged)
            {
                // Reset after one report; the next drag event sets it again.
                userScrolled = false;
                onPageChanged (page);
            }
        }
    }

    // Every view move restarts the wait, so the snap comes only once the view has been still;
    // during a drag no timer runs and the snap waits for mouseUp.
    stopTimer();

    if (! draggingStrip)
        startTimer (snapAfterUserMs);
}

void TylImageSlideSelector::timerCallback()
{
    stopTimer();

    // Without a picture there is nothing to move.
    if (animator.isAnimating() || getViewedComponent() == nullptr)
        return;

    // The strip's x becomes minus the page's left edge, which moves the view to that page.
    targetX = currentPage * getWidth();
    animator.animateComponent (&stripComponent,
                               { -targetX, 0, stripComponent.getWidth(), stripComponent.getHeight() },
                               1.0f, snapAnimationMs, false, snapStartSpeed, snapEndSpeed);
}

void TylImageSlideSelector::mouseDown (const juce::MouseEvent&)
{
    // A new touch stops the strip where it is.
    animator.cancelAllAnimations (false);
    // The drag offset is measured from this position.
    viewXAtPress = getViewPositionX();
}

void TylImageSlideSelector::mouseDrag (const juce::MouseEvent& event)
{
    userScrolled = true;

    if (getViewedComponent() == nullptr)
        return;

    draggingStrip = true;
    auto furthest = juce::jmax (0, stripComponent.getWidth() - getWidth());
    // A finger moving right moves the view left: from view x 300, a 50-pixel drag gives 250,
    // clamped between 0 and the strip's last page.
    auto dragged = juce::roundToInt (event.getEventRelativeTo (this).getOffsetFromDragStart().x);
    setViewPosition (juce::jlimit (0, furthest, viewXAtPress - dragged), 0);
}

void TylImageSlideSelector::goToPageFromClick (int page)
{
    // Callers keep page in range. userScrolled stays false, so visibleAreaChanged does not report
    // this move and onPageChanged is called here instead.
    currentPage = page;
    userScrolled = false;
    targetX = page * getWidth();
    startTimer (snapAfterChoiceMs);
    repaint();

    if (onPageChanged)
        onPageChanged (page);
}

void TylImageSlideSelector::mouseUp (const juce::MouseEvent& event)
{
    draggingStrip = false;

    // A drag ends in a snap to the nearest page, reported as the user's.
    if (event.mouseWasDraggedSinceMouseDown())
    {
        userScrolled = true;
        startTimer (snapAfterUserMs);
        return;
    }

    auto x = event.getEventRelativeTo (this).position.x;
    auto width = (float) getWidth();

    // Taps within arrowZonePixels of an edge step one page when a page lies that way; otherwise
    // the tap counts as a click on the page.
    if (x < (float) arrowZonePixels && currentPage > 0)
    {
        goToPageFromClick (currentPage - 1);
    }
    else if (x > width - (float) arrowZonePixels && currentPage < pageCount - 1)
    {
        goToPageFromClick (currentPage + 1);
    }
    else if (onPageClicked)
    {
        onPageClicked (currentPage);
    }
    else
    {
        // With no click handler, a tap only snaps the strip again.
        userScrolled = true;
        startTimer (snapAfterUserMs);
    }
}

void TylImageSlideSelector::mouseDoubleClick (const juce::MouseEvent& event)
{
    auto x = event.getEventRelativeTo (this).position.x;

    // A double click in an edge zone jumps to the first or last page.
    if (x < (float) arrowZonePixels)
        goToPageFromClick (0);
    else if (x > (float) getWidth() - (float) arrowZonePixels)
        goToPageFromClick (pageCount - 1);
}

void TylImageSlideSelector::paintOverChildren (juce::Graphics& g)
{
    if (! showArrows)
        return;

    auto w = (float) getWidth();
    auto h = (float) getHeight();
    // Each arrowhead is a quarter of the view's height wide.
    auto arrowheadWidth = h / 4.0f;
    g.setColour (arrowColour);

    // Each arrow shows only when a page lies in its direction.
    if (currentPage < pageCount - 1)
        g.drawArrow ({ w - arrowLength, h / 2.0f, w, h / 2.0f }, 0.0f, arrowheadWidth, arrowLength);

    if (currentPage > 0)
        g.drawArrow ({ arrowLength, h / 2.0f, 0.0f, h / 2.0f }, 0.0f, arrowheadWidth, arrowLength);
}
