#include "editor/EditorTestSupport.h"

#include "parameters/ParameterTable.h"
#include "ui/controls/ImgAnimation.h"
#include "ui/controls/ImgRotaryKnob.h"
#include "ui/controls/ControlTestHelpers.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
struct Placement
{
    const char* id;
    bool visible;
    juce::Rectangle<int> bounds;   // checked when visible
};

void expectPlacements (EditorFixture& fixture, std::initializer_list<Placement> placements)
{
    for (const auto& placement : placements)
    {
        auto* drawbar = fixture.control<juce::Slider> (placement.id);
        ASSERT_NE (drawbar, nullptr) << placement.id;
        EXPECT_EQ (drawbar->isVisible(), placement.visible) << placement.id;

        if (placement.visible)
        {
            EXPECT_EQ (drawbar->getBounds(), placement.bounds) << placement.id;
        }
    }
}

int visibleDrawbars (EditorFixture& fixture)
{
    int count = 0;

    for (auto* child : fixture.ui().findPanelById ("panel_main")->getChildren())
        if (child->getComponentID().startsWith ("sld_db_") && child->isVisible())
            ++count;

    return count;
}

int litButton (EditorFixture& fixture, const juce::StringArray& ids)
{
    int lit = -1;

    for (int index = 0; index < ids.size(); ++index)
        if (fixture.control<juce::Button> (ids[index])->getToggleState())
        {
            EXPECT_EQ (lit, -1) << "a second button lit: " << ids[index];
            lit = index;
        }

    return lit;
}
}

TEST (DrawbarViews, EachViewShowsItsSetsWhereTheyBelong)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    const juce::StringArray viewButtons { "btn_DbView1", "btn_DbView2", "btn_DbView3", "btn_DbView4" };

    editor.handleControlClick ("btn_DbView2", 0.0);
    EXPECT_EQ (visibleDrawbars (fixture), 20);
    expectPlacements (fixture, { { "sld_db_up_a1", false, {} },
                                 { "sld_db_lo_a9", false, {} },
                                 { "sld_db_up_b1", true, { 45, 555, 34, 195 } },
                                 { "sld_db_up_b9", true, { 389, 555, 34, 195 } },
                                 { "sld_db_pd_2", true, { 516, 555, 34, 195 } },
                                 { "sld_db_lo_b1", true, { 589, 555, 34, 195 } } });
    EXPECT_EQ (fixture.control<juce::Slider> ("sld_db_up_b1")->getMouseDragSensitivity(), 136);
    EXPECT_EQ (litButton (fixture, viewButtons), 1);

    editor.handleControlClick ("btn_DbView3", 0.0);
    EXPECT_EQ (visibleDrawbars (fixture), 18);
    expectPlacements (fixture, { { "sld_db_up_a1", true, { 45, 555, 34, 195 } },
                                 { "sld_db_up_b9", true, { 946, 555, 34, 195 } },
                                 { "sld_db_pd_1", false, {} },
                                 { "sld_db_lo_b1", false, {} } });
    EXPECT_EQ (litButton (fixture, viewButtons), 2);
    EXPECT_EQ (fixture.processor().getGlobalSetting ("DrawbarViewType", ""), "3");
    EXPECT_EQ (fixture.control<ImgAnimation> ("VariableDbBackground")->getFrame(), 2);

    editor.handleControlClick ("btn_DbView4", 0.0);
    expectPlacements (fixture, { { "sld_db_up_b1", false, {} },
                                 { "sld_db_lo_a1", true, { 45, 555, 34, 195 } },
                                 { "sld_db_lo_b2", true, { 596, 555, 34, 195 } } });
    EXPECT_EQ (fixture.control<ImgAnimation> ("VariableDbBackground")->getFrame(), 3);

    editor.handleControlClick ("btn_DbView1", 0.0);
    EXPECT_EQ (visibleDrawbars (fixture), 38);
    expectPlacements (fixture, { { "sld_db_up_a1", true, { 38, 586, 23, 130 } },
                                 { "sld_db_up_b1", true, { 263, 586, 23, 130 } },
                                 { "sld_db_pd_2", true, { 512, 586, 23, 130 } },
                                 { "sld_db_lo_a1", true, { 553, 586, 23, 130 } },
                                 { "sld_db_lo_b9", true, { 962, 586, 23, 130 } } });
    EXPECT_EQ (fixture.control<juce::Slider> ("sld_db_up_b1")->getMouseDragSensitivity(), 91);
    EXPECT_EQ (fixture.control<ImgAnimation> ("VariableDbBackground")->getFrame(), 0);

    // Another number lights no view button and leaves the drawbars alone.
    editor.mainPageControls->buildDrawbarView (7);
    EXPECT_EQ (litButton (fixture, viewButtons), -1);
    EXPECT_EQ (visibleDrawbars (fixture), 38);
}

TEST (DrawbarViews, PresetAndOctaveButtonsShowTheirParameters)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& side = fixture.processorSide();

    const juce::StringArray upperOctave { "btn_OctUpperLo", "btn_OctUpperNO", "btn_OctUpperHi" };
    const juce::StringArray lowerOctave { "btn_OctLowerLo", "btn_OctLowerNO", "btn_OctLowerHi" };
    juce::StringArray upperPresets, lowerPresets;

    for (auto* ending : { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B" })
    {
        upperPresets.add (juce::String ("btn_DbPresetUpper") + ending);
        lowerPresets.add (juce::String ("btn_DbPresetLower") + ending);
    }

    // A change from elsewhere (host, MIDI, program) lights the buttons.
    side.set ("cmb_UpperOctave", 1.0f);
    side.set ("cmb_UpperPreset", 3.0f / 11.0f);
    side.set ("cmb_LowerPreset", 10.0f / 11.0f);
    processorTest::deliverMessages();
    EXPECT_EQ (litButton (fixture, upperOctave), 2);
    EXPECT_EQ (litButton (fixture, upperPresets), 3);
    EXPECT_EQ (litButton (fixture, lowerPresets), 10);

    // A click sets the parameter. btn_OctLowerNO holds "Lo" but does not end
    // in it: octave 0.
    editor.handleControlClick ("btn_OctLowerNO", 0.0);
    EXPECT_FLOAT_EQ (fixture.parameterValue ("cmb_LowerOctave"), 0.5f);
    EXPECT_EQ (litButton (fixture, lowerOctave), 1);

    editor.handleControlClick ("btn_DbPresetUpperB", 0.0);
    EXPECT_FLOAT_EQ (fixture.parameterValue ("cmb_UpperPreset"), 1.0f);
    EXPECT_EQ (litButton (fixture, upperPresets), 11);
}

TEST (DrawbarViews, IconsShowTheStoredRegistrationsAndStoreTheBSet)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& processor = fixture.processor();
    auto& presets = processor.engine->drawbarPresets;

    for (int drawbar = 0; drawbar < SoundEngine::drawbarCount; ++drawbar)
    {
        presets[0][1][drawbar] = 0.0f;
        presets[1][4][drawbar] = 1.0f;
    }

    auto& editor = fixture.openEditor();
    ASSERT_EQ (editor.mainPageControls->upperPresetIcons.size(), 9);
    ASSERT_EQ (editor.mainPageControls->lowerPresetIcons.size(), 9);

    // Under their buttons, 4 pixels in from the left edge.
    EXPECT_EQ (editor.mainPageControls->upperPresetIcons[0]->getBounds(), juce::Rectangle<int> (90, 490, 27, 21));
    EXPECT_EQ (editor.mainPageControls->lowerPresetIcons[3]->getBounds(), juce::Rectangle<int> (690, 490, 27, 21));
    EXPECT_EQ (editor.mainPageControls->upperPresetIcons[0]->getParentComponent(), fixture.ui().findPanelById ("panel_main"));

    for (auto level : editor.mainPageControls->upperPresetIcons[0]->levels)
        EXPECT_FLOAT_EQ (level, 0.1f);
    for (auto level : editor.mainPageControls->lowerPresetIcons[3]->levels)
        EXPECT_FLOAT_EQ (level, 1.0f);

    // A click asks first; Cancel changes nothing.
    for (int drawbar = 0; drawbar < SoundEngine::drawbarCount; ++drawbar)
        presets[1][SoundEngine::setBPreset][drawbar] = 0.125f * (float) (drawbar % 9);

    uiTest::releaseMouse (*editor.mainPageControls->lowerPresetIcons[3]);
    EXPECT_EQ (editor.dialog->type, TylDialogWindow::question);
    EXPECT_EQ (editor.dialog->title, "STORE LOWER PRESET?");
    EXPECT_EQ (editor.dialog->text, "Store Lower B registration to preset n. 4 ");
    editor.dialog->onClose (false);
    EXPECT_FLOAT_EQ (presets[1][4][0], 1.0f);

    // OK stores the B set and the icon follows.
    uiTest::releaseMouse (*editor.mainPageControls->lowerPresetIcons[3]);
    editor.dialog->onClose (true);
    EXPECT_FLOAT_EQ (presets[1][4][2], 0.25f);
    processorTest::deliverMessages();
    ASSERT_EQ (editor.mainPageControls->lowerPresetIcons.size(), 9);
    EXPECT_FLOAT_EQ (editor.mainPageControls->lowerPresetIcons[3]->levels[2], 0.25f * 0.9f + 0.1f);

    uiTest::releaseMouse (*editor.mainPageControls->upperPresetIcons[8]);
    EXPECT_EQ (editor.dialog->title, "STORE UPPER PRESET?");
    EXPECT_EQ (editor.dialog->text, "Store Upper B registration to preset n. 9 ");
}
