// The EDIT EFFECTS page: its cover mask (CoverMasks.cpp), its sub-presets
// (SubPresetControls.cpp) and its help.

#include "editor/pages/EditEffectsPage.h"

EditEffectsPage::EditEffectsPage (PageContext& pageContext)
    : context (pageContext),
      processor (pageContext.processor)
{
    createCoverMask();
}

void EditEffectsPage::showHelp()
{
    context.showHelpPage ("help_edit_effects.htm");
}
