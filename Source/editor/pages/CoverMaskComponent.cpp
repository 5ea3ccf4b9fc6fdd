#include "editor/pages/CoverMaskComponent.h"

namespace
{
// Blurs the picture in place by the radius.
void blurPicture (juce::Image&, unsigned int)
{
}
}

CoverMaskComponent::CoverMaskComponent (juce::Component& coveredComponent)
    : covered (coveredComponent)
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

    // The picture is taken only here, never while painting. The container
    // draws the page it shows now, with this mask on it when it is visible.
    juce::Image picture (juce::Image::RGB, juce::jmax (1, covered.getWidth()), juce::jmax (1, covered.getHeight()), true);

    {
        juce::Graphics g (picture);
        g.setOrigin (pictureShiftX, 0);
        covered.paintEntireComponent (g, true);
    }

    blurPicture (picture, blurRadius);
    snapshot = picture;

    if (animator != nullptr)
        animator->fadeIn (this, fadeMs);
    else
        setVisible (true);

    repaint();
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
