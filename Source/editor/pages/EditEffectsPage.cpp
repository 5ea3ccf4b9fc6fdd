// The EDIT EFFECTS page: its cover mask (CoverMasks.cpp), its sub-presets
// (SubPresetControls.cpp) and its help.

#include "editor/pages/EditEffectsPage.h"

#include <cmath>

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

void EditEffectsPage::refreshLimiterMeter()
{
    context.ui.setParameterValue ("vuLimiterGR", processor.getLimiterGainReduction());
}

void EditEffectsPage::refreshRemoteInputMeter (int refreshesPerSecond)
{
    if (! processor.isRemoteInputRunning())
        return;

    // A peak shows at once and falls to 1 % of itself in a second.
    const float decay = std::exp (std::log (0.01f) / (float) refreshesPerSecond);
    const float level = std::abs (processor.getRemoteInputLevel());

    if (level > remoteMeterLevel)
        remoteMeterLevel = level;
    else
        remoteMeterLevel = (remoteMeterLevel - level) * decay + level;

    context.ui.setParameterValue ("vuRemoteIn", remoteMeterLevel);
}
