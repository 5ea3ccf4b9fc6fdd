#include "editor/pages/CoverMaskComponent.h"

#include "ui/StackBlur.h"

CoverMaskComponent::CoverMaskComponent (juce::Component& coveredPage, juce::Colour pageColour)
    : covered (coveredPage), coveredColour (pageColour)
{
}

CoverMaskComponent::~CoverMaskComponent()
{
    if (animator != nullptr)
        animator->cancelAnimation (this, false);
}

void CoverMaskComponent::addHole (juce::Rectangle<int> hole)
{
    holes.add (hole);
}

void CoverMaskComponent::setMaskVisible (bool show, bool force)
{
    if (! show)
    {
        if (isShowing() && animator != nullptr)
            animator->animateComponent (this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);

        setVisible (false);
        return;
    }

    if (isVisible() && ! force)
        return;

    takePicture();

    if (animator != nullptr)
        animator->fadeIn (this, fadeMs);
    else
        setVisible (true);

    repaint();
}

void CoverMaskComponent::takePicture()
{
    // Taken only here, never while painting: the mask's own page, whichever
    // page is shown now, and without the mask itself, so a mask shown again
    // does not blur its old picture into the new one.
    juce::Image picture (juce::Image::RGB, juce::jmax (1, covered.getWidth()), juce::jmax (1, covered.getHeight()), true);
    const bool wasVisible = isVisible();
    setVisible (false);

    {
        juce::Graphics g (picture);
        g.fillAll (coveredColour);
        covered.paintEntireComponent (g, true);
    }

    setVisible (wasVisible);
    stackBlurImage (picture, blurRadius);
    snapshot = picture;
}

bool CoverMaskComponent::hitTest (int x, int y)
{
    for (const auto& hole : holes)
        if (hole.contains (x, y))
            return false;

    return true;
}

void CoverMaskComponent::paint (juce::Graphics& g)
{
    for (const auto& hole : holes)
        g.excludeClipRegion (hole);

    if (snapshot.isValid() && ! g.isClipEmpty())
        g.drawImageAt (snapshot, 0, 0);
}
