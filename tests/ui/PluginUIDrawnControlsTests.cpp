// The layout types built from the drawn controls, the keyboard, the meters,
// the lamp and the slide menu: what PluginUI sets on each from its
// attributes, their captions and shadows, and the layout errors that bad
// values leave in the error list.

#include "ui/PluginUI.h"

#include "parameters/NamedResources.h"
#include "ui/LayoutSyntax.h"
#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/TylCustomKnob.h"
#include "ui/controls/TylCustomSlider.h"
#include "ui/controls/TylRockerSwitch.h"
#include "ui/controls/TylSVGButton.h"
#include "ui/controls/TylSquareButton2.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Wraps the Parameter elements in one Product, MainWindow and Panel so each test writes only its
// controls; 1024 x 768 is the product's window size.
juce::String onePanel (const juce::String& parameters)
{
    return "<Product Name=\"Test\" Code=\"TST\" Width=\"1024\" Height=\"768\"><MainWindow>"
           "<Panel ID=\"panel_a\" Name=\"A\">" + parameters + "</Panel></MainWindow></Product>";
}

// A 10 x 20 picture served as "speaker_svg"; fitted into the 40 x 40 SVG button it becomes 20 wide
// and 40 high, centred at x 10, which is the shape the first test expects.
const char* const svgText = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20"><rect width="10" height="20"/></svg>)";

// Builds a PluginUI from one panel of parameters and records every value report as an (id, value)
// pair.
struct BuiltUI
{
    explicit BuiltUI (const juce::String& parameters)
    {
        // The lookup is set before parseLayout so resources named in the layout are read through
        // it; names other than speaker_svg go to the named resources.
        ui.resourceLookup = [] (const char* name, int& size) -> const char*
        {
            if (juce::String (name) == "speaker_svg")
            {
                size = (int) strlen (svgText);
                return svgText;
            }

            return getNamedResource (name, size);
        };

        ui.setVisible (true);
        ui.parseLayout (onePanel (parameters));
        // Set only after parseLayout, so values applied while building are never recorded and
        // reports holds only later changes.
        ui.onValueChanged = [this] (const juce::String&, const juce::String& id, double value) { reports.emplace_back (id, value); };
    }

    template <typename Control>
    Control* find (const juce::String& id)
    {
        // dynamic_cast yields null both for a missing id and for a control of another type, so one
        // ASSERT_NE catches either.
        return dynamic_cast<Control*> (ui.findComponentById (id));
    }

    // The shadower made for the control, if any.
    TylDropShadower* shadowOf (juce::Component* control)
    {
        // Returns the first shadower whose target is the control; a control given no Shadow
        // attribute has none.
        for (auto* shadower : ui.shadowers)
            if (shadower->getTarget() == control)
                return shadower;

        return nullptr;
    }

    bool hasError (const juce::String& text) const
    {
        // Matches by substring, so an expected text only has to appear somewhere in an error line.
        for (auto& error : ui.layoutErrors)
            if (error.contains (text))
                return true;

        return false;
    }

    PluginUI ui;
    std::vector<std::pair<juce::String, double>> reports;
};
}

TEST (PluginUIDrawnControls, ButtonsTakeTheirTypesAttributes)
{
    BuiltUI b (R"(
        <Parameter ID="sq_Push" Label="SHOW ALL" Type="SquareButton" PosX="10" PosY="10" Width="100" Height="30" Shadow="0x80000000,6,2,2">
          <SquareButton ButtonType="Momentary" Color="0xFF3A3A3A" NoDragConflict="true" Style="Round"/></Parameter>
        <Parameter ID="sq_Latch" Label="Player" Type="SquareButton" PosX="10" PosY="60" Width="100" Height="30" Default="1">
          <SquareButton TextOn="PAUSE" TextOff="PLAY" LabelPosition="Left" Disabled="1"/></Parameter>
        <Parameter ID="sq_Icon" Type="SquareButton" PosX="10" PosY="110" Width="60" Height="30">
          <SquareButton ButtonImage="star.png" ButtonImageWidth="20" ButtonImageHeight="20" ButtonImageOpacity="0.5"/></Parameter>
        <Parameter ID="svg_Mute" Label="Mute" Type="SVGButton" PosX="200" PosY="10" Width="40" Height="40" Shadow="0x80000000,6,2,2">
          <SVGButton SVGFile="speaker.svg" ButtonType="latched" ColorOn="0xFFE0A040" TextOff="M" FadeOutMs="500"/></Parameter>
        <Parameter ID="svg_Push" Type="SVGButton" PosX="260" PosY="10" Width="40" Height="40"><SVGButton ButtonType="Push"/></Parameter>
        <Parameter ID="rk_Oval" Label="Rotary" Type="RockerSwitch" PosX="400" PosY="10" Width="96" Height="32" Default="1" Shadow="0x80000000,6,2,2">
          <RockerSwitch OnLabel="FAST" OffLabel="SLOW" Style="Oval" Version="2" SwitchColor="0xFF808080" OnColor="0xFFE0A040"/></Parameter>
        <Parameter ID="rk_Rounded" Type="RockerSwitch" PosX="400" PosY="60" Width="200" Height="30"><RockerSwitch Style="Rounded" FullSize="1"/></Parameter>
        <Parameter ID="grp" Label="TONE" LabelColor="0xFFB8B0A0" Type="Group" Style="Framed" LabelPosition="Center" PosX="600" PosY="300" Width="200" Height="100"/>
    )");
    // The error list is joined into the failure message so a failed check shows every layout
    // error.
    EXPECT_TRUE (b.ui.layoutErrors.isEmpty()) << b.ui.layoutErrors.joinIntoString ("\n");

    auto* push = b.find<TylSquareButton2> ("sq_Push");
    ASSERT_NE (push, nullptr);
    EXPECT_TRUE (push->isMomentary());
    EXPECT_TRUE (push->isCancelOnDrag());
    EXPECT_TRUE (push->isRound());
    EXPECT_EQ (push->getTextForState(), "SHOW ALL");
    // The Label becomes the button's own text here, so no separate caption is made.
    EXPECT_EQ (b.ui.findLabelById ("label_for_sq_Push"), nullptr);
    ASSERT_NE (b.shadowOf (push), nullptr);
    // The shadow keeps the button's 100 x 30 size but sits at (4, 4) in the shadower; the SVG
    // button's shadow below is its shape moved by the same (4, 4).
    EXPECT_EQ (b.shadowOf (push)->getShape().getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 100.0f, 30.0f));

    controlTest::asComponent (*push).mouseDown (controlTest::mouseAt (*push, { 50.0f, 15.0f }));
    controlTest::asComponent (*push).mouseUp (controlTest::mouseAt (*push, { 50.0f, 15.0f }));
    // Press and release of a momentary button must give exactly one report, holding the released
    // value 0.
    uiTest::dispatchFor (20);
    ASSERT_EQ (b.reports.size(), 1u);
    EXPECT_EQ (b.reports[0], std::make_pair (juce::String ("sq_Push"), 0.0));
    EXPECT_FALSE (push->getToggleState()) << "a push button never stays on";

    auto* latch = b.find<TylSquareButton2> ("sq_Latch");
    EXPECT_FALSE (latch->isMomentary());
    // Default 1 starts the latching button on, which is why it shows TextOn "PAUSE" and not
    // "PLAY".
    EXPECT_TRUE (latch->getToggleState());
    EXPECT_FALSE (latch->isEnabled());
    EXPECT_EQ (latch->getTextForState(), "PAUSE");
    ASSERT_NE (b.ui.findLabelById ("label_for_sq_Latch"), nullptr) << "a caption when Label, TextOn and TextOff are all given";
    EXPECT_TRUE (b.ui.findLabelById ("label_for_sq_Latch")->isAttachedOnLeft());

    EXPECT_TRUE (b.find<TylSquareButton2> ("sq_Icon")->getIcon().isValid());

    auto* svg = b.find<TylSVGButton> ("svg_Mute");
    ASSERT_NE (svg, nullptr);
    EXPECT_TRUE (svg->isLatching());
    EXPECT_EQ (svg->getOnColour(), juce::Colour (0xFFE0A040));
    // No off colour is given, so the button keeps 0xFF303030.
    EXPECT_EQ (svg->getOffColour(), juce::Colour (0xFF303030));
    // FadeOutMs 500 is expected to give a fade step of 0.08.
    EXPECT_FLOAT_EQ (svg->getFadeStep(), 0.08f);
    EXPECT_EQ (svg->getShape().getBounds(), juce::Rectangle<float> (10.0f, 0.0f, 20.0f, 40.0f));
    EXPECT_EQ (b.shadowOf (svg)->getShape().getBounds(), juce::Rectangle<float> (14.0f, 4.0f, 20.0f, 40.0f));
    EXPECT_NE (b.ui.findLabelById ("label_for_svg_Mute"), nullptr);
    EXPECT_FALSE (b.find<TylSVGButton> ("svg_Push")->isLatching());

    auto* oval = b.find<TylRockerSwitch> ("rk_Oval");
    ASSERT_NE (oval, nullptr);
    EXPECT_EQ (oval->getCornerRadius(), 15.0f);
    EXPECT_EQ (oval->getVersion(), 2);
    EXPECT_EQ (oval->getOnLabel(), "FAST");
    EXPECT_EQ (oval->getOffLabel(), "SLOW");
    EXPECT_TRUE (oval->getToggleState());
    // Without FullSize the drawn body is narrower than the 96 px bounds, so its shadow is 80 wide;
    // rk_Rounded with FullSize uses its full 200 px.
    EXPECT_EQ (b.shadowOf (oval)->getShape().getBounds().getWidth(), 80.0f);
    EXPECT_FALSE (b.ui.findLabelById ("label_for_rk_Oval")->isAttachedOnLeft());

    auto* rounded = b.find<TylRockerSwitch> ("rk_Rounded");
    EXPECT_EQ (rounded->getCornerRadius(), 7.0f);
    EXPECT_EQ (rounded->getBodyWidth(), 200);

    // The group takes its name from ID and its text from Label; Center maps to horizontal
    // centring, and with no Shadow it has no shadower.
    auto* group = b.ui.groups[0];
    EXPECT_EQ (group->getStyle(), TylCustomGroupComponent::Style::framed);
    EXPECT_EQ (group->getName(), "grp");
    EXPECT_EQ (group->getText(), "TONE");
    EXPECT_TRUE (group->getTextLabelPosition().testFlags (juce::Justification::horizontallyCentred));
    EXPECT_EQ (b.shadowOf (group), nullptr);
}

TEST (PluginUIDrawnControls, SlidersKnobsMetersLampAndMenu)
{
    BuiltUI b (R"(
        <Parameter ID="sld_Trim" Label="16'" Type="CustomSlider" PosX="10" PosY="100" Width="40" Height="230" Default="0.5" Shadow="0x80000000,6,2,2">
          <CustomSlider Color="0xFFC89650" CornerSize="4" MobileStyle="true"/></Parameter>
        <Parameter ID="sld_Flat" Type="CustomSlider" PosX="100" PosY="100" Width="200" Height="24"><CustomSlider/></Parameter>
        <Parameter ID="knb_Wide" Label="Drive" Type="CustomKnob" PosX="300" PosY="100" Width="300" Height="56" Min="-1" Max="1" Default="0.25" Shadow="0x80000000,6,2,2">
          <CustomKnob BackgroundColor="0xFF2C2C2C" NotchColor="0xFFE8E8E8" RadiusReduction="2" InnerLabel="DRV" ShowTextBox="1"/></Parameter>
        <Parameter ID="vu" Type="vuMeter" PosX="700" PosY="100" Width="14" Height="74">
          <vuMeter Green="8" Yellow="3" Red="1" dbMin="-60" dbMax="0" HoldPeak="true" HoldTime="2" Color="0xFF202020" RoundedStyle="1"/></Parameter>
        <Parameter ID="vu3" Label="OUT" Type="vuMeter3" PosX="740" PosY="100" Width="160" Height="8" Shadow="0x80000000,6,2,2">
          <vuMeter3 Orientation="1" dbMin="-60" dbMax="6" ColorGreen="0xFF00FF00" DrawGradients="false" HoldTime="1"/></Parameter>
        <Parameter ID="led" Type="LED" PosX="900" PosY="10" Width="20" Height="20"><LED Color="0xFF40FF40"/></Parameter>
        <Parameter ID="led_Plain" Type="LED" PosX="930" PosY="10" Width="20" Height="20"><LED/></Parameter>
        <Parameter ID="menu" Label="MENU" Type="SlideMenu" PosX="0" PosY="0" Width="340" Height="748">
          <SlideMenu Color="0xF0404040" ItemHeight="28" ItemSpacing="10" AnimationTime="150" UseBlur="true">
            <Item Text="-Programs"/><Item ID="1" Text="Import" Shortcut="Ctrl+I"/><Item Text="No id"/></SlideMenu></Parameter>
    )");
    EXPECT_TRUE (b.ui.layoutErrors.isEmpty()) << b.ui.layoutErrors.joinIntoString ("\n");

    auto* trim = b.find<TylCustomSlider> ("sld_Trim");
    ASSERT_NE (trim, nullptr);
    EXPECT_EQ (trim->getBounds(), juce::Rectangle<int> (10, 100, 40, 230));
    // The slider is 230 high and 40 wide, so it stands vertical; sld_Flat at 200 x 24 lies
    // horizontal.
    EXPECT_EQ (trim->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (trim->getBaseColour(), juce::Colour (0xFFC89650));
    EXPECT_EQ (trim->getCornerSize(), 4.0f);
    // With MobileStyle set, the slider is expected to lock its drag direction and ignore the
    // scroll wheel.
    EXPECT_TRUE (trim->dragDirectionLock);
    // Drag sensitivity equals the slider's length along its axis: 230 here, 200 for sld_Flat, and
    // 300 for the knob's width.
    EXPECT_EQ (trim->getMouseDragSensitivity(), 230);
    // A double click returns the slider to its Default of 0.5.
    EXPECT_EQ (trim->getDoubleClickReturnValue(), 0.5);
    EXPECT_FALSE (trim->isScrollWheelEnabled());
    EXPECT_EQ (b.shadowOf (trim)->getShape().getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 40.0f, 230.0f));
    EXPECT_FALSE (b.ui.findLabelById ("label_for_sld_Trim")->isAttachedOnLeft());

    auto* flat = b.find<TylCustomSlider> ("sld_Flat");
    EXPECT_EQ (flat->getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (flat->getBaseColour(), juce::Colour (0xFFA0A0A0)) << "without a Color the slider keeps its grey";
    EXPECT_EQ (flat->getMouseDragSensitivity(), 200);

    auto* knob = b.find<TylCustomKnob> ("knb_Wide");
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getMouseDragSensitivity(), 300);
    EXPECT_EQ (knob->getValue(), 0.25);
    EXPECT_EQ (knob->getMinimum(), -1.0);
    EXPECT_EQ (knob->getKnobColour (juce::Slider::backgroundColourId), juce::Colour (0xFF2C2C2C));
    EXPECT_EQ (knob->getKnobColour (juce::Slider::thumbColourId), juce::Colour (0xFFE8E8E8));
    // No outline colour is given in the layout, so the knob keeps 0xFF606060.
    EXPECT_EQ (knob->getKnobColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xFF606060));
    EXPECT_EQ (knob->getInnerLabel(), "DRV");
    EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    // ShowTextBox puts the value box below the knob, spanning the full 300 px width.
    EXPECT_EQ (knob->getTextBoxWidth(), 300);
    // 52 is the 56 px height less RadiusReduction 2 on each side; centred across 300 px it starts
    // at x 124 and y 2, then moves by the usual (4, 4) to (128, 6).
    EXPECT_EQ (b.shadowOf (knob)->getShape().getBounds(), juce::Rectangle<float> (128.0f, 6.0f, 52.0f, 52.0f));
    auto* caption = b.ui.findLabelById ("label_for_knb_Wide");
    EXPECT_FALSE (caption->isAttachedOnLeft());
    EXPECT_EQ (caption->getJustificationType(), juce::Justification (juce::Justification::centred));

    auto* vu = b.ui.vuMeters[0];
    // Green 8 + Yellow 3 + Red 1 give 12 segments.
    EXPECT_EQ (vu->getNumSegments(), 12);
    // HoldTime 2 gives a hold length of 60 here and HoldTime 1 gives 30 for vu3, so each HoldTime
    // unit counts as 30.
    EXPECT_EQ (vu->getHoldLength(), 60);
    EXPECT_EQ (vu->getDbMinimum(), -60.0f);
    b.ui.setParameterValue ("vu", 0.1);
    // A value of 0.1 is 20 * log10 (0.1) = -20 dB, which lies (-20 + 60) / 60 = 40/60 of the way
    // up the -60..0 dB scale.
    EXPECT_NEAR (vu->getLevel(), 40.0 / 60.0, 1.0e-6);

    auto* vu3 = b.ui.vuMeters3[0];
    EXPECT_EQ (vu3->getOrientation(), 1);
    EXPECT_EQ (vu3->getHoldLength(), 30);
    // With DrawGradients false, pixel (10, 4) of the bar image is expected to be plain ColorGreen.
    EXPECT_EQ (vu3->getBarImage().getPixelAt (10, 4), juce::Colour (0xFF00FF00)) << "drawn from the layout's colours";
    EXPECT_NE (b.shadowOf (vu3), nullptr);
    EXPECT_NE (b.ui.findLabelById ("label_for_vu3"), nullptr);

    EXPECT_EQ (b.ui.leds[0]->getLampColour(), juce::Colour (0xFF40FF40));
    EXPECT_EQ (b.ui.leds[1]->getLampColour(), juce::Colour (0xFFFF0000)) << "without a Color the lamp keeps its red";
    b.ui.setParameterValue ("led", 0.1);
    EXPECT_EQ (b.ui.leds[0]->getBrightness(), 0.4f);

    auto* menu = b.ui.slideMenus[0];
    EXPECT_FALSE (menu->isVisible());
    // The menu covers the whole UI while its panel shows at the layout's 340 x 748 rectangle.
    EXPECT_EQ (menu->getBounds(), b.ui.getLocalBounds());
    EXPECT_EQ (menu->getPanelShownBounds(), juce::Rectangle<int> (0, 0, 340, 748));
    EXPECT_EQ (menu->getItemHeight(), 28);
    EXPECT_EQ (menu->getItemSpacing(), 2);
    EXPECT_EQ (menu->getAnimationTime(), 150);
    EXPECT_EQ (menu->getMenuColour(), juce::Colour (0xF0404040));
    EXPECT_EQ (menu->getPanel().title, "MENU");
    ASSERT_EQ (menu->getNumItems(), 3);
    // The third item has no ID, so it is given the id "0".
    EXPECT_EQ (menu->getItem (2)->getComponentID(), "0") << "an empty id reads as 0";
    // Building the layout must not report any value changes.
    EXPECT_TRUE (b.reports.empty());
}

TEST (PluginUIDrawnControls, BadValuesAreReportedAndReplacedBySensibleOnes)
{
    BuiltUI b (R"(
        <Parameter ID="kbd" Type="Keyboard" Width="300" Height="60"><Keyboard Channel="x" StartNote="-5" EndNote="200" VisibleNotes="0"/></Parameter>
        <Parameter ID="kbdBackwards" Type="Keyboard" Width="300" Height="60"><Keyboard StartNote="72" EndNote="60"/></Parameter>
        <Parameter ID="knb_Flat" Type="CustomKnob" Min="1" Max="1" Default="1"><CustomKnob RadiusReduction="40"/></Parameter>
        <Parameter ID="sld_High" Type="CustomSlider" Max="1" Default="5" Shadow="0x80000000,-4,2,2"><CustomSlider Color="zz"/></Parameter>
        <Parameter ID="vu_Empty" Type="vuMeter"><vuMeter/></Parameter>
        <Parameter ID="vu3_Odd" Type="vuMeter3" Width="10" Height="0"><vuMeter3 Orientation="7" dbMin="6" dbMax="-60"/></Parameter>
        <Parameter ID="menu" Type="SlideMenu" Width="-10"><SlideMenu ItemHeight="0" ItemSpacing="80" AnimationTime="-1"/></Parameter>
        <Parameter ID="led_Flat" Type="LED" Width="0"><LED/></Parameter>
    )");
    // Each expected line below is matched as a substring, and the count check after them rules out
    // any extra errors.
    auto& errors = b.ui.layoutErrors;

    // One bad value can cause two errors: Channel "x" is read as 0, and that 0 then fails the
    // 1..16 range check.
    const char* const expected[] =
    {
        "Keyboard \"kbd\": Channel \"x\" is not a whole number; read as 0",
        "Keyboard \"kbd\": StartNote -5 is outside 0..127",
        "Keyboard \"kbd\": EndNote 200 is outside 0..127",
        "Keyboard \"kbd\": Channel 0 is outside 1..16",
        "Keyboard \"kbd\": VisibleNotes 0 is not above 0",
        "Keyboard \"kbdBackwards\": EndNote 60 is below StartNote 72",
        "CustomKnob \"knb_Flat\": Min 1 is not below Max 1",
        "CustomKnob \"knb_Flat\": RadiusReduction 40 leaves no knob",
        "CustomSlider \"sld_High\": Color \"zz\" has fewer than eight hexadecimal digits",
        "CustomSlider \"sld_High\": Default 5 is outside Min..Max (0..1)",
        "CustomSlider \"sld_High\": Shadow radius -4 is below 0",
        "vuMeter \"vu_Empty\": Green, Yellow and Red give no segments",
        "vuMeter \"vu_Empty\": dbMax 0 is not above dbMin 0",
        "vuMeter3 \"vu3_Odd\": size 10 x 0 is empty",
        "vuMeter3 \"vu3_Odd\": Orientation 7 is outside 0..3",
        "vuMeter3 \"vu3_Odd\": dbMax -60 is not above dbMin 6",
        "SlideMenu \"menu\": ItemHeight 0 is not above 0",
        "SlideMenu \"menu\": ItemSpacing 80 is outside 0..50",
        "SlideMenu \"menu\": AnimationTime -1 is below 0",
        "SlideMenu \"menu\": size -10 x 32 is empty",
        "LED \"led_Flat\": size 0 x 32 is empty",
    };

    for (auto* text : expected)
        EXPECT_TRUE (b.hasError (text)) << text << "\nin:\n" << errors.joinIntoString ("\n");

    // A missing Height is read as 32, as the "-10 x 32" and "0 x 32" lines show.
    EXPECT_EQ (errors.size(), (int) std::size (expected)) << errors.joinIntoString ("\n");

    // Every control is still built, with values it can draw and use.
    auto* keyboard = b.ui.findKeyboardById ("kbd");
    // The bad channel falls back to 1, and the notes are clamped to 0 and 127.
    EXPECT_EQ (keyboard->getMidiChannel(), 1);
    EXPECT_EQ (keyboard->getRangeStart(), 0);
    EXPECT_EQ (keyboard->getRangeEnd(), 127);
    // A backward range has its end raised to the StartNote of 72.
    EXPECT_EQ (b.ui.findKeyboardById ("kbdBackwards")->getRangeEnd(), 72);

    auto* knob = b.find<TylCustomKnob> ("knb_Flat");
    // Min equal to Max has Max raised to 2 so the range is not empty; the value stays at 1.
    EXPECT_EQ (knob->getMaximum(), 2.0);
    EXPECT_EQ (knob->getValue(), 1.0);
    // Default 5 is clamped to Max 1.
    EXPECT_EQ (b.find<TylCustomSlider> ("sld_High")->getValue(), 1.0);
    // dbMin and dbMax both 0 are rejected, and the meter keeps its own -60 minimum.
    EXPECT_EQ (b.ui.vuMeters[0]->getDbMinimum(), -60.0f) << "the meter keeps its own scale";
    // ItemHeight 0 falls back to 30, and a width of -10 falls back to a 200 px panel.
    EXPECT_EQ (b.ui.slideMenus[0]->getItemHeight(), 30);
    EXPECT_EQ (b.ui.slideMenus[0]->getPanelShownBounds().getWidth(), 200);

    b.ui.setParameterValue ("vu_Empty", 0.5);
    b.ui.setParameterValue ("vu3_Odd", 0.5);
    // A NaN value is expected to leave the slider at its clamped 1.0.
    b.ui.setParameterValue ("sld_High", std::nan (""));
    EXPECT_EQ (b.find<TylCustomSlider> ("sld_High")->getValue(), 1.0);
    EXPECT_EQ (b.ui.vuMeters3[0]->getLevel(), 0.0f);

    for (auto* id : { "kbd", "knb_Flat", "sld_High", "vu_Empty", "vu3_Odd", "led_Flat" })
        if (auto* control = b.ui.findComponentById (id))
            controlTest::render (*control);   // draws without dividing by zero
}

TEST (PluginUIDrawnControls, TheMainLayoutBuildsWithoutLayoutErrors)
{
    int size = 0;
    // The main layout is read from the bundled resources and decoded as Latin-1 before parsing.
    auto* data = getNamedResource ("MRVII_xml", size);
    ASSERT_NE (data, nullptr);

    PluginUI ui;
    ui.setVisible (true);
    ui.parseLayout (latin1Text (data, size));
    EXPECT_TRUE (ui.layoutErrors.isEmpty()) << ui.layoutErrors.joinIntoString ("\n");
    EXPECT_GT (ui.sliders.size(), 70);
    EXPECT_GT (ui.groups.size(), 10);

    // Every shadower must point at a control, or a shadow would be drawn with no shape behind it.
    for (auto* shadower : ui.shadowers)
        EXPECT_NE (shadower->getTarget(), nullptr);
}

TEST (PluginUIDrawnControls, AKeyboardPlaysAndShowsItsOwnChannelOnly)
{
    if (! controlTest::hasDisplay())
        GTEST_SKIP() << "keys are found under the pointer only in a window: run under Xvfb";

    BuiltUI b (R"(<Parameter ID="kbd" Type="Keyboard" PosX="0" PosY="0" Width="300" Height="80">
                    <Keyboard Channel="3" StartNote="60" EndNote="72" VisibleNotes="10" Scroll="false"/></Parameter>)");
    std::vector<juce::MidiMessage> sent;
    b.ui.onKeyboardMidi = [&] (const juce::MidiMessage& m) { sent.push_back (m); };
    // The UI is put on the desktop so the keyboard can find keys under the pointer.
    b.ui.addToDesktop (0);

    auto* keyboard = b.ui.keyboards[0];
    // y 70 is near the bottom of the 80 px keyboard, below where black keys reach, so the press
    // lands on the white key 62.
    auto key = keyboard->getRectangleForKey (62).getCentre().withY (70.0f);
    keyboard->mouseDown (controlTest::mouseAt (*keyboard, key));
    keyboard->mouseUp (controlTest::mouseAt (*keyboard, key));

    // One click must send a note-on for 62 on the layout's Channel 3, then a note-off.
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_TRUE (sent[0].isNoteOn());
    EXPECT_EQ (sent[0].getChannel(), 3);
    EXPECT_EQ (sent[0].getNoteNumber(), 62);
    EXPECT_TRUE (sent[1].isNoteOff());

    // Notes of other channels are not shown on it.
    b.ui.suppressKeyboardMidi = true;
    b.ui.keyboardState.noteOn (1, 64, 1.0f);
    b.ui.keyboardState.noteOn (3, 65, 1.0f);
    b.ui.suppressKeyboardMidi = false;
    // Gives the message loop time to apply the injected notes before the keyboard is rendered.
    uiTest::dispatchFor (60);

    auto image = controlTest::render (*keyboard);
    auto shown = [&] (int note) { auto area = keyboard->getRectangleForKey (note); return image.getPixelAt ((int) area.getCentreX(), 70); };
    // 64, 65 and 67 are all white keys; 64, held on channel 1, must look like the unplayed 67,
    // while 65, held on channel 3, must not.
    EXPECT_EQ (shown (64), shown (67)) << "channel 1 is not displayed";
    EXPECT_NE (shown (65), shown (67)) << "channel 3 is";
    b.ui.removeFromDesktop();
}
