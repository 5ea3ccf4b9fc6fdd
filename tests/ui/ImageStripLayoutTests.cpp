// The layout types of the image-strip family, the pad, the slide selector
// and the roller box as PluginUI builds them: attributes and their
// defaults, captions and shadows, bad input reported in the layout error
// list, and artwork decoded once for every UI.

#include "ui/controls/ControlTestSupport.h"
#include "ui/SharedResourceImages.h"

#include <gtest/gtest.h>

#include <cmath>

using controlTest::LayoutInWindow;

namespace
{
bool anErrorSays (const PluginUI& ui, const juce::String& id, const juce::String& words)
{
    for (auto& line : ui.layoutErrors)
        if (line.contains (" \"" + id + "\": ") && line.contains (words))
            return true;

    return false;
}
}

TEST (ImageStripLayout, AttributesDefaultsCaptionsAndShadows)
{
    LayoutInWindow layout (R"(
        <Parameter ID="knobSmall" Type="ImgKnob" PosX="10" PosY="10" Width="64" Height="64" Default="0.25" Shadow="0x80000000,6,2,2"><ImgKnob KnobImage="star.png"/></Parameter>
        <Parameter ID="knobWide" Type="ImgKnob" PosX="80" PosY="10" Width="300" Height="20" Disabled="1"><ImgKnob KnobImage="star.png" Disabled="true" MobileStyle="yes"/></Parameter>
        <Parameter ID="faderTall" Type="ImgSlider" PosX="10" PosY="80" Width="40" Height="200"><ImgSlider SliderImage="star.png"/></Parameter>
        <Parameter ID="faderShort" Type="ImgSlider" PosX="60" PosY="80" Width="40" Height="100"><ImgSlider SliderImage="star.png"/></Parameter>
        <Parameter ID="button" Type="ImgButton" PosX="110" PosY="80" Width="32" Height="32"><ImgButton ButtonImage="star.png"/></Parameter>
        <Parameter ID="icon" Type="SingleImgButton" PosX="150" PosY="80" Width="32" Height="32"><SingleImgButton ButtonImage="star.png"/></Parameter>
        <Parameter ID="sel" Label="Amp" Type="ImgSlideSelector" PosX="200" PosY="80" Width="32" Height="32" Shadow="0x80000000,6,2,2"><ImgSlideSelector SlideImage="star.png" Frames="2"/></Parameter>
        <Parameter ID="roller" Label="Mode" Type="RollerBox" PosX="250" PosY="80" Width="100" Height="32" Shadow="0x80000000,6,2,2"><RollerBox LabelPosition="Left"/></Parameter>
        <Parameter ID="anim" Type="ImgAnimation" PosX="10" PosY="290" Width="32" Height="4"><ImgAnimation AnimationImage="star.png" Frames="8"/></Parameter>
    )");
    auto& ui = layout.ui;
    EXPECT_TRUE (ui.layoutErrors.isEmpty()) << ui.layoutErrors.joinIntoString ("\n");

    auto* knobSmall = layout.find<ImgRotaryKnob> ("knobSmall");
    auto* knobWide = layout.find<ImgRotaryKnob> ("knobWide");
    ASSERT_NE (knobSmall, nullptr);
    ASSERT_NE (knobWide, nullptr);
    EXPECT_EQ (knobSmall->getFilmStrip().getFrameCount(), 1);       // Frames defaults to 1
    EXPECT_EQ (knobSmall->getMouseDragSensitivity(), 128);          // max (128, width, height)
    EXPECT_EQ (knobWide->getMouseDragSensitivity(), 300);
    EXPECT_EQ (knobSmall->getValue(), 0.25);
    EXPECT_EQ (knobSmall->getDoubleClickReturnValue(), 0.25);
    EXPECT_FALSE (knobWide->isEnabled());
    EXPECT_TRUE (knobWide->dragDirectionLock);
    EXPECT_FALSE (knobSmall->dragDirectionLock);

    EXPECT_EQ (layout.find<ImgVerticalSlider> ("faderTall")->getMouseDragSensitivity(), 128);   // min (128, long side)
    EXPECT_EQ (layout.find<ImgVerticalSlider> ("faderShort")->getMouseDragSensitivity(), 100);

    auto* button = layout.find<ImgToggleButton> ("button");
    EXPECT_EQ (button->getFilmStrip().getFrameCount(), 2);          // Frames defaults to 2
    EXPECT_FALSE (button->isLatching());                            // anything but "Latch" is momentary
    EXPECT_EQ (layout.find<SingleFrameImgButton> ("icon")->getAlpha(), 1.0f);

    // Captions: the selector's always above, the roller's where it says.
    auto* selectorCaption = ui.findLabelById ("label_for_sel");
    auto* rollerCaption = ui.findLabelById ("label_for_roller");
    ASSERT_NE (selectorCaption, nullptr);
    ASSERT_NE (rollerCaption, nullptr);
    EXPECT_FALSE (selectorCaption->isAttachedOnLeft());
    EXPECT_TRUE (rollerCaption->isAttachedOnLeft());
    EXPECT_EQ (ui.findLabelById ("label_for_knobSmall"), nullptr);

    // Shadowers only for the selector and the roller: the knob has none.
    EXPECT_EQ (ui.shadowers.size(), 2);

    // The film strip's frames are 4 pixels high: frame 7 of star.png's 32.
    layout.ui.setParameterValue ("anim", 1.0);
    EXPECT_EQ (layout.find<ImgAnimation> ("anim")->getFrame(), 7);
}

TEST (ImageStripLayout, BadInputIsReportedAndDrawnSensibly)
{
    LayoutInWindow layout (R"(
        <Parameter ID="knobMissing" Type="ImgKnob" PosX="40" PosY="50"><ImgKnob KnobImage="nowhere.png"/></Parameter>
        <Parameter ID="afterMissing" Type="ImgKnob" PosX="last+10" PosY="last"><ImgKnob KnobImage="strip.png" Frames="9"/></Parameter>
        <Parameter ID="framesWord" Type="ImgKnob" PosX="100" PosY="10"><ImgKnob KnobImage="strip.png" Frames="nine"/></Parameter>
        <Parameter ID="framesUneven" Type="ImgAnimation" PosX="150" PosY="10"><ImgAnimation AnimationImage="strip.png" Frames="7"/></Parameter>
        <Parameter ID="framesTooMany" Type="ImgButton" PosX="200" PosY="10"><ImgButton ButtonImage="star.png" Frames="100" ButtonType="Latch"/></Parameter>
        <Parameter ID="framesNone" Type="NeedleVuMeter" PosX="250" PosY="10"><NeedleVuMeter NeedleImage="star.png" Frames="0" BackgroundImage="gone.png"/></Parameter>
        <Parameter ID="emptyRange" Type="ImgKnob" PosX="10" PosY="100" Min="1" Max="1" Default="1"><ImgKnob KnobImage="strip.png" Frames="9"/></Parameter>
        <Parameter ID="outside" Type="ImgSlider" PosX="60" PosY="100" Height="100" Min="0" Max="1" Default="3"><ImgSlider SliderImage="star.png" SliderBackground="gone.png"/></Parameter>
        <Parameter ID="notANumber" Type="ImgKnob" PosX="110" PosY="100" Min="nan" Max="1"><ImgKnob KnobImage="strip.png" Frames="9"/></Parameter>
        <Parameter ID="flat" Type="ImgKnob" PosX="160" PosY="100" Width="0" Height="0"><ImgKnob KnobImage="strip.png" Frames="9"/></Parameter>
        <Parameter ID="noPages" Type="ImgSlideSelector" PosX="210" PosY="100" Min="2" Max="2"><ImgSlideSelector SlideImage="gone.png" Frames="1"/></Parameter>
        <Parameter ID="padMargins" Type="PadXY" PosX="260" PosY="100" Width="20" Height="20"><PadXY KnobImage="star.png" MarginX="wide" MarginY="50"/></Parameter>
        <Parameter ID="padMissing" Type="PadXY"><PadXY KnobImage="gone.png"/></Parameter>
        <Parameter ID="needleMissing" Type="NeedleVuMeter"><NeedleVuMeter NeedleImage="gone.png"/></Parameter>
        <Parameter ID="singleMissing" Type="SingleImgButton"><SingleImgButton ButtonImage="gone.png"/></Parameter>
        <Parameter ID="faderMissing" Type="ImgSlider"><ImgSlider SliderImage="gone.png"/></Parameter>
        <Parameter ID="animMissing" Type="ImgAnimation"><ImgAnimation AnimationImage="gone.png"/></Parameter>
    )", { { "strip_png", controlTest::numberedStrip (10, 10, 9) } });
    auto& ui = layout.ui;

    struct Expected { const char* id; const char* words; bool built; };

    const Expected cases[] =
    {
        { "knobMissing",   "\"nowhere.png\" is not an embedded picture", false },
        { "framesWord",    "Frames \"nine\" is not a whole number",      true },
        { "framesUneven",  "does not divide into 7 frames",              true },
        { "framesTooMany", "Frames 100 is more than",                    true },
        { "framesNone",    "Frames 0 is below 1",                        true },
        { "framesNone",    "BackgroundImage \"gone.png\"",               true },
        { "emptyRange",    "Min 1 is not below Max 1",                   true },
        { "outside",       "Default 3 is outside Min..Max",              true },
        { "outside",       "SliderBackground \"gone.png\"",              true },
        { "notANumber",    "Min is not a finite number",                 true },
        { "flat",          "size 0 x 0",                                 true },
        { "noPages",       "give no range",                              true },
        { "noPages",       "SlideImage \"gone.png\"",                    true },
        { "padMargins",    "MarginX \"wide\" is not a whole number",     true },
        { "padMissing",    "KnobImage \"gone.png\"",                     false },
        { "needleMissing", "NeedleImage \"gone.png\"",                   false },
        { "singleMissing", "ButtonImage \"gone.png\"",                   false },
        { "faderMissing",  "SliderImage \"gone.png\"",                   false },
        { "animMissing",   "AnimationImage \"gone.png\"",                false },
    };

    for (auto& c : cases)
    {
        EXPECT_TRUE (anErrorSays (ui, c.id, c.words)) << c.id << ": " << c.words << "\n" << ui.layoutErrors.joinIntoString ("\n");
        EXPECT_EQ (ui.findComponentById (c.id) != nullptr, c.built) << c.id;
    }

    EXPECT_FALSE (anErrorSays (ui, "afterMissing", ""));

    // A control left out still moves "last".
    EXPECT_EQ (layout.find ("afterMissing")->getPosition(), juce::Point<int> (50, 50));

    // What the bad ones show: one frame, the clamped default, frame 0 of a
    // range of nothing, frames kept within their strips.
    EXPECT_EQ (layout.find<ImgRotaryKnob> ("framesWord")->getFilmStrip().getFrameCount(), 1);
    EXPECT_EQ (layout.find<ImgVerticalSlider> ("outside")->getValue(), 1.0);
    auto* emptyRange = layout.find<ImgRotaryKnob> ("emptyRange");
    EXPECT_EQ (emptyRange->getFrameForValue (emptyRange->getValue()), 0);
    bool takesClicks = true, childrenTakeClicks = true;
    emptyRange->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);
    EXPECT_EQ (layout.find<ImgRotaryKnob> ("notANumber")->getMinimum(), 0.0);
    EXPECT_EQ (layout.find<ImgToggleButton> ("framesTooMany")->getFilmStrip().getFrameCount(), 64);   // star.png is 64 high

    for (auto value : { std::nan (""), HUGE_VAL, -HUGE_VAL, 1.0e9, -5.0 })
        for (auto* id : { "framesUneven", "framesNone", "noPages", "emptyRange", "padMargins" })
            ui.setParameterValue (id, value);

    EXPECT_EQ (layout.find<ImgAnimation> ("framesUneven")->getFrame(), 0);
    EXPECT_EQ (layout.find<TylImageSlideSelector> ("noPages")->getCurrentPage(), 0);

    // Everything still draws, the flat knob and the empty selector included.
    auto page = ui.createComponentSnapshot (ui.getLocalBounds());
    EXPECT_GT (uiTest::countColours (page), 2);

    // The empty range does not move under the mouse.
    if (layout.hasWindow())
    {
        auto centre = layout.centreOf ("emptyRange");
        layout.mouse().drag (centre, centre + juce::Point<float> (0.0f, -60.0f));
        EXPECT_TRUE (layout.valuesReportedFor ("emptyRange").empty());
    }
}

TEST (ImageStripLayout, ArtworkIsDecodedOnceAndSharedByEveryUI)
{
    const char* knobs = R"(<Parameter ID="sld_db_up_a1" Type="ImgKnob" Width="23" Height="130"><ImgKnob KnobImage="db_small_brown.png" Frames="9" Action="Reversed"/></Parameter>)";
    LayoutInWindow first (knobs);
    auto heldAfterFirst = SharedResourceImages::getNumHeld();
    LayoutInWindow second (knobs);

    auto* a = first.find<ImgRotaryKnob> ("sld_db_up_a1");
    auto* b = second.find<ImgRotaryKnob> ("sld_db_up_a1");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (a->getFilmStrip().getImage().getPixelData(), b->getFilmStrip().getImage().getPixelData());
    EXPECT_EQ (SharedResourceImages::getNumHeld(), heldAfterFirst);

    // Bytes that are no picture decode to nothing and are not held.
    const char notAPicture[] = "not a picture at all";
    EXPECT_FALSE (SharedResourceImages::get (notAPicture, (int) sizeof (notAPicture)).isValid());
    EXPECT_FALSE (SharedResourceImages::get (nullptr, 10).isValid());
    EXPECT_EQ (SharedResourceImages::getNumHeld(), heldAfterFirst);

    // Different bytes at the same address are a different picture.
    auto red = controlTest::pngBytes (controlTest::solid (4, 4, juce::Colours::red));
    auto blue = controlTest::pngBytes (controlTest::solid (4, 4, juce::Colours::blue));
    juce::MemoryBlock block (red.data(), red.size());
    EXPECT_EQ (SharedResourceImages::get (block.getData(), (int) block.getSize()).getPixelAt (1, 1), juce::Colours::red);
    block.copyFrom (blue.data(), 0, blue.size());
    EXPECT_EQ (SharedResourceImages::get (block.getData(), (int) blue.size()).getPixelAt (1, 1), juce::Colours::blue);
}
