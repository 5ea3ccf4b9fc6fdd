#pragma once

#include "editor/pages/CoverMaskComponent.h"
#include "editor/pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The EDIT EFFECTS page: the rotary and reverb sub-presets
// (SubPresetControls.cpp), the limiter and remote-input meters, and the cover
// mask over the page while one of the amplifier models
// replaces the rotary speaker.
//
// The editor owns it while its interface exists. Message thread only.
class EditEffectsPage
{
public:
    // Lays the cover mask over the page, hidden.
    explicit EditEffectsPage (PageContext& pageContext);

    void showHelp();

    // "sld_AmpSelection" above 0: the mask fades in (with a new picture of
    // the page when takeNewPicture), 0: it fades out.
    void setCoverMaskVisible (bool visible, bool takeNewPicture);

    // The sub-preset lists: "Reset" (the kind's defaults) and the stored
    // names, with store and delete buttons.
    void fillSubPresetCombos();
    void showSaveSubPresetEntry (const juce::String& buttonId);
    void subPresetNameEntered (const juce::String& buttonId, const juce::String& name);
    // btn_SubPreset_Del…: asks before it deletes the selected preset.
    void confirmSubPresetDelete (const juce::String& buttonId);
    void subPresetDeleteConfirmed (const juce::String& name, int kind, bool confirmed);
    // cmb_SubPreset…: the selected preset loaded into the sound.
    void selectSubPreset (const juce::String& comboId);

    // Every refresh while the engine is built: the limiter's gain reduction
    // and, while remote input runs, its level (falling by 1 % a second).
    void refreshLimiterMeter();
    void refreshRemoteInputMeter (int refreshesPerSecond);

    std::unique_ptr<CoverMaskComponent> coverMask;   // null without the page

    // The remote-input meter's shown level.
    float remoteMeterLevel = 0.0f;

    // Offered again by the next store.
    juce::String lastSubPresetName;

private:
    void createCoverMask();

    PageContext& context;
    ProcessorServices& processor;

    JUCE_DECLARE_NON_COPYABLE (EditEffectsPage)
};
