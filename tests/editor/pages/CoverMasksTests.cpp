#include "editor/EditorTestSupport.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
// What a press at the centre of the control would reach on its page.
juce::Component* pressedAt (EditorFixture& fixture, const char* panelId, const char* controlId)
{
    fixture.ui().selectPanelById (panelId);
    auto* panel = fixture.ui().findPanelById (panelId);
    auto* control = panel->findChildWithID (controlId);
    return panel->getComponentAt (control->getBounds().getCentre());
}
}

TEST (CoverMasks, TheOlderEngineCoversTheOrganPageButItsOpenControls)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    ASSERT_NE (editor.editOrganPage->coverMask, nullptr);
    ASSERT_NE (editor.editEffectsPage->coverMask, nullptr);
    auto& mask = *editor.editOrganPage->coverMask;

    EXPECT_EQ (mask.getParentComponent(), fixture.ui().findPanelById ("panel_edit_organ"));
    EXPECT_EQ (mask.getBounds(), mask.getParentComponent()->getLocalBounds());
    EXPECT_EQ (mask.getHoles().size(), 3);
    EXPECT_FALSE (mask.isVisible());

    fixture.processorSide().set ("btn_OrganVersion1", 1.0f);
    EXPECT_TRUE (uiTest::dispatchUntil ([&]
                                        { return mask.isVisible(); }));
    EXPECT_TRUE (mask.getSnapshot().isValid());
    EXPECT_FALSE (editor.editEffectsPage->coverMask->isVisible());

    // Covered controls are out of reach; the open ones are not.
    EXPECT_EQ (pressedAt (fixture, "panel_edit_organ", "sld_Leakage"), &mask);
    EXPECT_EQ (pressedAt (fixture, "panel_edit_organ", "sld_Trim1"), &mask);
    EXPECT_NE (pressedAt (fixture, "panel_edit_organ", "cmb_SplitNote"), &mask);
    EXPECT_NE (pressedAt (fixture, "panel_edit_organ", "sld_BassDecay"), &mask);
    EXPECT_NE (pressedAt (fixture, "panel_edit_organ", "btn_OrganVersion1"), &mask);

    // Opening the page again takes a new picture.
    const auto* pixels = mask.getSnapshot().getPixelData();
    editor.handleControlClick ("btn_Edit_Organ", 0.0);
    EXPECT_NE (mask.getSnapshot().getPixelData(), pixels);

    fixture.processorSide().set ("btn_OrganVersion1", 0.0f);
    EXPECT_TRUE (uiTest::dispatchUntil ([&]
                                        { return ! mask.isVisible(); }));
    EXPECT_NE (pressedAt (fixture, "panel_edit_organ", "sld_Leakage"), &mask);
}

TEST (CoverMasks, AnAmplifierModelCoversTheRotaryControls)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& mask = *editor.editEffectsPage->coverMask;
    EXPECT_EQ (mask.getHoles().size(), 7);

    for (float amplifier : { 2.0f / 3.0f, 1.0f / 3.0f, 1.0f })
    {
        fixture.processorSide().set ("sld_AmpSelection", amplifier);
        EXPECT_TRUE (uiTest::dispatchUntil ([&]
                                            { return mask.isVisible(); }))
            << amplifier;
    }

    // Its picture is of its own page, whichever page was shown when it was
    // taken: here MAIN, then the effects page itself.
    fixture.ui().selectTabByName ("MAIN");
    mask.setMaskVisible (true, true);
    const auto takenOnMain = mask.getSnapshot();
    editor.handleControlClick ("btn_Edit_Effects", 0.0);
    ASSERT_NE (mask.getSnapshot().getPixelData(), takenOnMain.getPixelData());

    for (auto point : { juce::Point<int> (300, 300), juce::Point<int> (600, 250), juce::Point<int> (100, 450) })
        EXPECT_EQ (mask.getSnapshot().getPixelAt (point.x, point.y), takenOnMain.getPixelAt (point.x, point.y));

    EXPECT_EQ (pressedAt (fixture, "panel_edit_effects", "sld_RotaryHornFast"), &mask);
    EXPECT_NE (pressedAt (fixture, "panel_edit_effects", "sld_AmpSelection"), &mask);
    EXPECT_NE (pressedAt (fixture, "panel_edit_effects", "btn_RotaryOnOff"), &mask);
    EXPECT_NE (pressedAt (fixture, "panel_edit_effects", "sld_Reverb"), &mask);

    fixture.processorSide().set ("sld_AmpSelection", 0.0f);
    EXPECT_TRUE (uiTest::dispatchUntil ([&]
                                        { return ! mask.isVisible(); }));
}

TEST (CoverMasks, Snapshot)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    fixture.processor().setGlobalSetting ("HideWelcome", "1");
    auto& editor = fixture.openEditor();
    fixture.processorSide().set ("btn_OrganVersion1", 1.0f);
    fixture.processorSide().set ("sld_AmpSelection", 1.0f / 3.0f);
    ASSERT_TRUE (uiTest::dispatchUntil ([&]
                                        { return editor.editOrganPage->coverMask->isVisible() && editor.editEffectsPage->coverMask->isVisible(); }));

    struct Page { const char* button; CoverMaskComponent* mask; const char* open; const char* covered; };
    const Page pages[] = {
        { "btn_Edit_Organ", editor.editOrganPage->coverMask.get(), "cmb_SplitNote", "sld_Leakage" },
        { "btn_Edit_Effects", editor.editEffectsPage->coverMask.get(), "sld_Reverb", "sld_RotaryHornSlow" },
    };

    for (auto& page : pages)
    {
        SCOPED_TRACE (page.button);
        editor.handleControlClick (page.button, 0.0);
        editor.fadeAnimator.cancelAllAnimations (true);   // the end of the fade
        ASSERT_TRUE (page.mask->isVisible());
        const auto masked = juce::ImageFileFormat::loadFrom (uiTest::writeSnapshot (editor, juce::String ("cover_mask_") + (page.button + 9)));
        ASSERT_TRUE (masked.isValid());

        page.mask->setVisible (false);
        const auto bare = editor.createComponentSnapshot (editor.getLocalBounds());
        page.mask->setVisible (true);

        // Through the holes the page shows as it is; elsewhere the blurred
        // picture lies over it.
        for (auto hole : page.mask->getHoles())
            EXPECT_LT (uiTest::changedShare (masked, bare, hole, 2), 0.01f) << hole.toString();

        auto* panel = page.mask->getParentComponent();
        const auto open = panel->findChildWithID (page.open)->getBounds();
        const auto covered = panel->findChildWithID (page.covered)->getBounds();
        EXPECT_LT (uiTest::changedShare (masked, bare, open, 2), 0.01f) << page.open;
        EXPECT_GT (uiTest::changedShare (masked, bare, covered, 2), 0.2f) << page.covered;
        EXPECT_LT (uiTest::sharpness (masked, covered), uiTest::sharpness (bare, covered)) << page.covered;
    }
}
