#include "editor/EditorTestSupport.h"
#include "ui/UiTestHelpers.h"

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

// The frame of the strip a drawbar's picture shows now: the one its
// snapshot matches pixel for pixel (-1: none).
int frameDrawn (ImgRotaryKnob& drawbar)
{
    const auto& strip = drawbar.getFilmStrip();
    const auto shown = drawbar.createComponentSnapshot ({ 0, 0, strip.getFrameWidth(), strip.getFrameHeight() }, false);

    for (int frame = 0; frame < strip.getFrameCount(); ++frame)
    {
        juce::Image alone (juce::Image::ARGB, strip.getFrameWidth(), strip.getFrameHeight(), true);
        {
            juce::Graphics g (alone);
            strip.drawFrame (g, frame, 0, 0);
        }

        if (uiTest::changedShare (shown, alone, alone.getBounds(), 0) == 0.0f)
            return frame;
    }

    return -1;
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

// Every view names the manuals' sets it shows above them (UPPER A, UPPER B,
// LOWER A, LOWER B), as the console view does.
TEST (DrawbarViews, EachViewNamesItsSets)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    fixture.processor().setGlobalSetting ("HideWelcome", "1");
    auto& editor = fixture.openEditor();

    // The middle of each set's drawbars, and the line above them where its name goes.
    struct View
    {
        const char* button;
        std::vector<int> setCentres;
        int captionY;
    };
    const View views[] = {
        { "btn_DbView1", { 142, 367, 512, 657, 882 }, 552 },
        { "btn_DbView2", { 234, 778 }, 527 }, // the pedals' name would lie under the view buttons
        { "btn_DbView3", { 262, 763 }, 527 },
        { "btn_DbView4", { 262, 763 }, 527 },
    };

    for (const auto& view : views)
    {
        SCOPED_TRACE (view.button);
        editor.handleControlClick (view.button, 1.0);
        const auto page = editor.createComponentSnapshot (editor.getLocalBounds());
        uiTest::writeSnapshot (editor, juce::String ("drawbar_view_") + view.button);

        for (int centre : view.setCentres)
        {
            const juce::Rectangle<int> caption (centre - 30, view.captionY, 60, 16);
            EXPECT_GT (uiTest::lightShare (page, caption, 150), 0.05f) << "no name above the set at x " << centre;
        }
    }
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
    EXPECT_TRUE (uiTest::dispatchUntil ([&]
                                        { return litButton (fixture, lowerPresets) == 10; }));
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

// Each drawbar step is drawn on its own frame (step 0 pushed in, the last
// frame; step 8 pulled out, frame 0), whether it came from a MIDI
// controller, whose 0..127 land a hair off the step, or was typed into the
// drawbar's entry.
TEST (DrawbarViews, EveryStepIsDrawnOnItsFrameFromMidiAndFromTheEntry)
{
    editorTest::EditorInWindow page;

    if (const auto reason = page.whyNot(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    page.open();
    auto& fixture = page.fixture;
    auto& editor = page.editor();
    auto& window = *page.window;

    const char* id = "sld_db_up_b1";
    auto* drawbar = fixture.control<ImgRotaryKnob> (id);
    ASSERT_NE (drawbar, nullptr);
    ASSERT_EQ (drawbar->getFilmStrip().getFrameCount(), 9);

    auto& map = *fixture.processor().midiMapManager;
    const auto mapping = map.getEntry (map.indexOfEntry (id));
    ASSERT_GE (mapping.defaultCC, 0) << "the drawbar has a controller";

    const auto stepOf = [&]
    { return (int) std::lround (8.0f * fixture.parameterValue (id)); };

    // From a MIDI device: 16 a step (1.0, 2.0, 3.0 ... as a keyboard's
    // drawbar controllers send them), 127 for the last.
    for (int step = 0; step <= 8; ++step)
    {
        SCOPED_TRACE ("controller step " + juce::String (step));
        const int value = juce::jmin (127, 16 * step);
        fixture.processorSide().play (juce::MidiMessage::controllerEvent (juce::jmax (1, mapping.channel), mapping.defaultCC, value));

        // Reported to the window from the audio thread's side, a moment later.
        ASSERT_TRUE (uiTest::dispatchUntil ([&]
                                            { return std::abs (drawbar->getValue() - fixture.parameterValue (id)) < 1.0e-6; }));
        EXPECT_EQ (stepOf(), step);
        EXPECT_EQ (frameDrawn (*drawbar), 8 - step);
    }

    // Typed: the first entry opened as the user opens it, by holding the drawbar.
    const auto grip = window.centreOf (*drawbar);
    window.press (grip);
    ASSERT_TRUE (uiTest::dispatchUntil ([&]
                                        { return editor.entryPopup != nullptr; },
                                        3000))
        << "held without a drag";
    window.release (grip);

    for (int step = 0; step <= 8; ++step)
    {
        SCOPED_TRACE ("typed step " + juce::String (step));

        if (editor.entryPopup == nullptr || ! editor.entryPopup->getTextField().isVisible())
            editor.showValueEntry (*drawbar);

        EXPECT_EQ (editor.entryPopup->getTitleLabel().getText(), "Enter new drawbar position between 0 and 8.");
        auto& field = editor.entryPopup->getTextField();
        field.selectAll();
        field.insertTextAtCaret (juce::String (step));
        editor.entryPopup->acceptEntry();

        ASSERT_TRUE (uiTest::dispatchUntil ([&]
                                            { return stepOf() == step; }));
        ASSERT_TRUE (uiTest::dispatchUntil ([&]
                                            { return std::abs (drawbar->getValue() - fixture.parameterValue (id)) < 1.0e-6; }));
        EXPECT_EQ (frameDrawn (*drawbar), 8 - step);
        editor.entryPopup.reset();
    }
}
