#pragma once

#include "editor/pages/CoverMaskComponent.h"
#include "editor/pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The EDIT ORGAN page: the generator models and split notes in its lists,
// and the cover mask over the page while the older organ engine plays (its
// top bar and the controls that still act stay open).
//
// The editor owns it while its interface exists. Message thread only.
class EditOrganPage
{
public:
    // Fills the page's lists and lays its cover mask over it, hidden.
    explicit EditOrganPage (PageContext& pageContext);

    void showHelp();

    // "btn_OrganVersion1" on: the mask fades in (with a new picture of the
    // page when takeNewPicture), off: it fades out.
    void setCoverMaskVisible (bool visible, bool takeNewPicture);

    std::unique_ptr<CoverMaskComponent> coverMask;   // null without the page

private:
    void fillGeneratorList();
    void fillSplitNoteList();
    void createCoverMask();

    PageContext& context;
    ProcessorServices& processor;

    JUCE_DECLARE_NON_COPYABLE (EditOrganPage)
};
