#include "editor/EditorTestSupport.h"
#include "editor/pages/ValueTexts.h"
#include "ui/controls/ControlTestHelpers.h"
#include "ui/controls/TylLongPressSlider.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
// Replaces the field's text as typing would: through its input restrictions.
void typeIntoEntry (MobileStyleTextEditor& popup, const juce::String& typed)
{
    auto& field = popup.getTextField();
    field.selectAll();
    field.insertTextAtCaret (typed);
}

juce::Slider* sliderOnPage (EditorFixture& fixture, const juce::String& id, const juce::String& pageId)
{
    auto& ui = fixture.ui();
    return dynamic_cast<juce::Slider*> (findComponentByIdIn (&ui, id, ui.findPanelById (pageId), 0));
}
}

TEST (ValueEntry, EverySliderWithAUnitGetsItsTextsAndPromptOnItsPage)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    fixture.openEditor();

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    for (const auto& entry : ValueTexts::sliderTable())
    {
        auto* slider = sliderOnPage (fixture, entry.sliderId, entry.pageId);
        ASSERT_NE (slider, nullptr) << entry.sliderId;
        EXPECT_TRUE (slider->textFromValueFunction != nullptr && slider->valueFromTextFunction != nullptr) << entry.sliderId;
        EXPECT_EQ (slider->getHelpText(), entry.prompt) << entry.sliderId;

        // And a long press opens the entry.
        auto* ownSlider = dynamic_cast<TylLongPressSlider*> (slider);
        EXPECT_TRUE (ownSlider != nullptr && ownSlider->onLongPress != nullptr) << entry.sliderId;
    }

    // The slider's own text conversion is the unit's.
    auto* delay = sliderOnPage (fixture, "sld_DelayTime", "panel_edit_effects");
    EXPECT_EQ (delay->getTextFromValue (1.0), "500.0");
    EXPECT_DOUBLE_EQ (delay->getValueFromText ("1"), 0.0);
}

TEST (ValueEntry, TypedTextsMoveTheSliderAndItsParameterAcceptedClampedOrRefused)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    struct Case
    {
        const char* sliderId;
        const char* pageId;
        double start;
        const char* shown;       // the field's first text
        const char* typed;       // keys pressed
        const char* accepted;    // what the field took of them
        double expected;         // the slider (and the 0..1 parameter) afterwards
    };

    const Case cases[] = {
        // Drawbar steps 0..8.
        { "sld_db_up_a1", "panel_main", 0.5, "4.0", "8", "8", 1.0 },
        { "sld_db_up_a1", "panel_main", 0.5, "4.0", "2", "2", 0.25 },
        { "sld_db_up_a1", "panel_main", 0.5, "4.0", "9", "9", 1.0 },
        { "sld_db_up_a1", "panel_main", 0.5, "4.0", "-3", "-3", 0.0 },
        { "sld_db_up_a1", "panel_main", 0.5, "4.0", "abc", "", 0.0 },
        { "sld_db_up_a1", "panel_main", 0.5, "4.0", "1e9", "19", 1.0 },
        { "sld_db_up_a1", "panel_main", 0.5, "4.0", "-0", "-0", 0.0 },
        { "sld_db_up_a1", "panel_main", 0.5, "4.0", "7.2500", "7.250", 7.25 / 8.0 },   // five characters at most

        // Milliseconds from 1, hertz along the cube.
        { "sld_DelayTime", "panel_edit_effects", 0.5, "250.5", "100", "100", 99.0 / 499.0 },
        { "sld_DelayTime", "panel_edit_effects", 0.5, "250.5", "", "", 0.0 },
        { "sld_MidFreq", "panel_edit_effects", 0.5, "1350.0", "8000", "8000", 1.0 },
        { "sld_BassDecay", "panel_edit_organ", 1.0, "2000.0", "500", "500", 0.25 },   // a longer first text is shown whole

        // No unit: the slider's own range.
        { "sld_Volume", "panel_main", 0.5, "0.5", "0.25", "0.25", 0.25 },
        { "sld_Volume", "panel_main", 0.5, "0.5", "7", "7", 1.0 },
        { "sld_Volume", "panel_main", 0.5, "0.5", "-", "-", 0.0 },
        { "sld_Volume", "panel_main", 0.5, "0.5", "x", "", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sliderId) + " \"" + c.typed + "\"");
        auto* slider = sliderOnPage (fixture, c.sliderId, c.pageId);
        ASSERT_NE (slider, nullptr);

        slider->setValue (c.start, juce::dontSendNotification);
        editor.showValueEntry (*slider);
        ASSERT_NE (editor.entryPopup, nullptr);
        EXPECT_EQ (editor.entryPopup->getTextField().getText(), c.shown);

        typeIntoEntry (*editor.entryPopup, c.typed);
        EXPECT_EQ (editor.entryPopup->getTextField().getText(), c.accepted);
        editor.entryPopup->acceptEntry();

        // The parameter's own steps apply on top, and the slider follows it.
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (fixture.processorSide().parameter (c.sliderId));
        const auto& steps = parameter.getNormalisableRange();
        const double expected = steps.convertTo0to1 (steps.snapToLegalValue (steps.convertFrom0to1 ((float) c.expected)));

        // Like a drag: the change reaches the dispatcher and the parameter,
        // and the processor's timer tells the slider.
        EXPECT_TRUE (uiTest::dispatchUntil ([&]
                                            { return std::abs (fixture.parameterValue (c.sliderId) - (float) expected) < 1.0e-5f
                                                     && std::abs (slider->getValue() - expected) < 1.0e-6; }));
        EXPECT_NEAR (slider->getValue(), expected, 1.0e-6);
        EXPECT_NEAR (expected, c.expected, 0.0005);
    }
}

TEST (ValueEntry, PopupTitlesAndOnePopupAtATime)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    auto* drawbar = sliderOnPage (fixture, "sld_db_lo_b4", "panel_main");
    editor.showValueEntry (*drawbar);
    juce::Component::SafePointer<MobileStyleTextEditor> first (editor.entryPopup.get());

    EXPECT_EQ (first->getTitleLabel().getText(), "Enter new drawbar position between 0 and 8.");
    EXPECT_EQ (first->getParentComponent(), &fixture.ui());
    EXPECT_EQ (first->getBounds(), fixture.ui().getLocalBounds());
    EXPECT_EQ (first->findColour (juce::Label::backgroundColourId), juce::Colour (0xF02A2A2A));
    EXPECT_EQ (first->getTextField().getBounds().getWidth(), 560);
    EXPECT_EQ (first->getTextField().getBounds().getHeight(), 36);

    auto* volume = sliderOnPage (fixture, "sld_Volume", "panel_main");
    volume->setValue (0.5, juce::dontSendNotification);
    editor.showValueEntry (*volume);

    EXPECT_EQ (first, nullptr) << "the previous popup is deleted";
    EXPECT_EQ (editor.entryPopup->getTitleLabel().getText(), "Enter a value between 0 and 1: ");
    EXPECT_EQ (editor.entryPopup->getTextField().getText(), "0.5");
}

TEST (ValueEntry, BubbleShowsUnitSlidersAndOpensTheirEntryWhenClicked)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    auto& bubble = *editor.valueBubble;

    // No bubble for drawbars, the selector knobs and other controls.
    for (auto* id : { "sld_db_up_a1", "sld_VibratoChorus", "btn_TabPercussion" })
    {
        editor.showValueBubble (id, 0.5);
        EXPECT_FALSE (bubble.isVisible()) << id;
    }

    // Pressing a knob shows its value beside it.
    fixture.ui().selectPanelById ("panel_edit_effects");
    auto* delay = sliderOnPage (fixture, "sld_DelayTime", "panel_edit_effects");
    delay->setValue (1.0, juce::dontSendNotification);
    editor.mouseDown (uiTest::mouseEventFor (*delay));

    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getComponentID(), "BubbleFor=sld_DelayTime");
    EXPECT_EQ (bubble.getParentComponent(), &fixture.ui());
    EXPECT_LT (bubble.getBottom(), delay->getBounds().getCentreY()) << "placed above the knob";

    // A click on the bubble opens the knob's value entry, with its prompt.
    editor.mouseDown (uiTest::mouseEventFor (bubble));
    ASSERT_NE (editor.entryPopup, nullptr);
    EXPECT_EQ (editor.entryPopup->getTitleLabel().getText(), "Enter new value in ms between 1 and 500.");
    EXPECT_EQ (editor.entryPopup->getTextField().getText(), "500.0");
    EXPECT_EQ (bubble.getComponentID(), "BubbleFor=sld_DelayTime") << "no new bubble for the bubble itself";

    // A change from the window shows the bubble too, here for a knob with a percentage.
    editor.handleControlClick ("sld_Volume", 0.999);
    EXPECT_EQ (bubble.getComponentID(), "BubbleFor=sld_Volume");
}

TEST (ValueEntry, SnapshotOfTheEntryOverAnEffectsKnob)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    fixture.ui().selectPanelById ("panel_edit_effects");
    auto* knob = sliderOnPage (fixture, "sld_RotaryHornSlow", "panel_edit_effects");
    knob->setValue (0.5, juce::dontSendNotification);
    editor.showValueEntry (*knob);

    // Past the popup's fade-in.
    uiTest::dispatchUntil ([&] { return editor.entryPopup->getAlpha() >= 1.0f && editor.entryPopup->isVisible(); });
    uiTest::dispatchFor (50);

    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds());
    uiTest::writeSnapshot (editor, "value_entry_over_knob");

    // The backdrop hides the page in its own dark colour; the field stands
    // out from it by its frame.
    const auto field = editor.entryPopup->getTextField().getBounds();
    const auto backdrop = snapshot.getPixelAt (5, 760);
    EXPECT_EQ (backdrop.getBrightness() < 0.3f, true);
    EXPECT_EQ (snapshot.getPixelAt (1000, 400), backdrop) << "no page under it";
    EXPECT_NE (snapshot.getPixelAt (field.getX(), field.getCentreY()), backdrop);
    EXPECT_EQ (editor.entryPopup->getTextField().getText(), "46.2");
}

TEST (ValueEntry, LongPressOnAFaderOpensItsEntry)
{
    // The small layout's main page holds a drawbar as a drawn fader.
    EditorFixture fixture;
    auto& editor = fixture.openEditor();

    auto* drawbar = fixture.control<TylLongPressSlider> ("sld_db_up_b1");
    ASSERT_NE (drawbar, nullptr);
    drawbar->setValue (0.25, juce::dontSendNotification);

    const auto centre = drawbar->getLocalBounds().getCentre().toFloat();
    const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    drawbar->mouseDown (uiTest::mouseEventAt (*drawbar, centre, centre, leftButton));

    ASSERT_TRUE (uiTest::dispatchUntil ([&] { return editor.entryPopup != nullptr; }, 3000)) << "held without a drag";
    drawbar->mouseUp (uiTest::mouseEventAt (*drawbar, centre, centre, leftButton));

    EXPECT_EQ (editor.entryPopup->getTitleLabel().getText(), "Enter new drawbar position between 0 and 8.");
    EXPECT_EQ (editor.entryPopup->getTextField().getText(), juce::String::formatted ("%.1f", 8.0 * drawbar->getValue()));
}
