// The cover masks of the two edit pages: over EDIT ORGAN while the older
// organ engine plays, over EDIT EFFECTS while one of its amplifier models
// replaces the rotary speaker.

#include "editor/pages/EditEffectsPage.h"
#include "editor/pages/EditOrganPage.h"

namespace
{
struct MaskPlacement
{
    const char* panelId;
    std::initializer_list<juce::Rectangle<int>> holes;
};

// The top bars and the controls that still act stay open.
const MaskPlacement organMask { "panel_edit_organ",
                                { { 0, 0, 1024, 48 }, { 764, 618, 234, 124 }, { 12, 636, 240, 68 } } };

const MaskPlacement effectsMask { "panel_edit_effects",
                                  { { 0, 0, 1024, 162 }, { 12, 210, 122, 92 }, { 816, 194, 194, 300 },
                                    { 12, 302, 210, 104 }, { 318, 302, 210, 104 }, { 222, 406, 96, 96 },
                                    { 0, 512, 1024, 256 } } };

std::unique_ptr<CoverMaskComponent> createMask (PageContext& context, const MaskPlacement& placement)
{
    auto& ui = context.ui;
    auto* panel = ui.findPanelById (placement.panelId);

    if (panel == nullptr)
        return nullptr;

    const int pageIndex = ui.getPanels().indexOf (panel);
    auto mask = std::make_unique<CoverMaskComponent> (*panel, ui.tabs->getTabBackgroundColour (pageIndex));
    mask->animator = &context.getAnimator();

    for (const auto& hole : placement.holes)
        mask->addHole (hole);

    // The page's own area, in the page's coordinates: with the tab bar
    // hidden, the whole layout.
    mask->setBounds (panel->getLocalBounds().isEmpty() ? ui.getLocalBounds() : panel->getLocalBounds());
    panel->addChildComponent (*mask);
    return mask;
}

void showMask (CoverMaskComponent* mask, bool visible, bool takeNewPicture)
{
    if (mask != nullptr)
        mask->setMaskVisible (visible, takeNewPicture);
}
}

void EditOrganPage::createCoverMask()
{
    coverMask = createMask (context, organMask);
}

void EditOrganPage::setCoverMaskVisible (bool visible, bool takeNewPicture)
{
    showMask (coverMask.get(), visible, takeNewPicture);
}

void EditEffectsPage::createCoverMask()
{
    coverMask = createMask (context, effectsMask);
}

void EditEffectsPage::setCoverMaskVisible (bool visible, bool takeNewPicture)
{
    showMask (coverMask.get(), visible, takeNewPicture);
}
