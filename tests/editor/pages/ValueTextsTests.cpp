#include "editor/pages/ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>

using ValueTexts::ValueTextRange;

namespace
{
const ValueTexts::SliderValueText& sliderNamed (const juce::String& id)
{
    for (const auto& slider : ValueTexts::sliderTable())
        if (slider.sliderId == id)
            return slider;

    static const ValueTexts::SliderValueText none;
    ADD_FAILURE() << "no value texts for " << id;
    return none;
}
}

TEST (ValueTexts, TableCoversTheFiftyThreeSlidersInSetUpOrder)
{
    const auto& table = ValueTexts::sliderTable();
    ASSERT_EQ (table.size(), 53);

    EXPECT_EQ (table[0].sliderId, "sld_db_up_a1");
    EXPECT_EQ (table[9].sliderId, "sld_db_up_b1");
    EXPECT_EQ (table[18].sliderId, "sld_db_lo_a1");
    EXPECT_EQ (table[35].sliderId, "sld_db_lo_b9");
    EXPECT_EQ (table[37].sliderId, "sld_db_pd_2");
    EXPECT_EQ (table[52].sliderId, "sld_LimiterRelease");

    juce::StringArray ids;

    for (int i = 0; i < table.size(); ++i)
    {
        ids.addIfNotAlreadyThere (table[i].sliderId);
        EXPECT_EQ (table[i].pageId, i < 38 ? "panel_main" : table[i].sliderId == "sld_BassDecay" ? "panel_edit_organ" : "panel_edit_effects");

        if (i < 38)
        {
            EXPECT_EQ (table[i].prompt, "Enter new drawbar position between 0 and 8.");
        }
    }

    EXPECT_EQ (ids.size(), 53) << "no slider twice";

    // The bounds are the engine's single-precision constants.
    EXPECT_EQ (sliderNamed ("sld_RotaryHornSlow").range.low, 41.599998474121094);
    EXPECT_EQ (sliderNamed ("sld_RotaryHornFast").range.high, 455.3999938964844);
    EXPECT_FLOAT_EQ (sliderNamed ("sld_MidFreq").range.skew, 1.0f / 3.0f);
    EXPECT_EQ (sliderNamed ("sld_RotaryBassDn").prompt, "Enter new value in seconds between 1.75 and 17.5.");
}

TEST (ValueTexts, EntryTextsAreAcceptedClampedOrReadAsZeroPerKindOfValue)
{
    struct Case
    {
        const char* sliderId;
        const char* typed;
        double expectedPosition;
    };

    const auto midFreqPosition = [] (double hz) { return std::pow ((hz - 400.0) / 7600.0, 1.0 / 3.0); };

    const Case cases[] = {
        // Drawbar steps 0..8.
        { "sld_db_up_a1", "8", 1.0 },
        { "sld_db_up_a1", "4", 0.5 },
        { "sld_db_up_a1", "9", 1.0 },          // above: the top
        { "sld_db_up_a1", "-3", 0.0 },         // below: the bottom
        { "sld_db_up_a1", "1e9", 1.0 },        // far above
        { "sld_db_up_a1", "abc", 0.0 },        // no number reads 0
        { "sld_db_up_a1", "", 0.0 },
        { "sld_db_up_a1", "-0", 0.0 },
        { "sld_db_up_a1", ".", 0.0 },

        // Milliseconds from a low bound above 0: what reads 0 lands on it.
        { "sld_DelayTime", "250.5", 0.5 },
        { "sld_DelayTime", "abc", 0.0 },
        { "sld_DelayTime", "-", 0.0 },
        { "sld_DelayTime", "1e9", 1.0 },

        // Hertz along the cube of the position.
        { "sld_MidFreq", "1350", midFreqPosition (1350.0) },
        { "sld_MidFreq", "8000", 1.0 },
        { "sld_MidFreq", "0", 0.0 },

        // RPM between single-precision bounds.
        { "sld_RotaryHornSlow", "50.8", 1.0 },
        { "sld_RotaryHornSlow", "41.6", 0.0 },
        { "sld_RotaryHornSlow", "46.2", (46.2 - (double) 41.6f) / ((double) 50.8f - (double) 41.6f) },

        // Seconds along the cube, degrees linear.
        { "sld_RotaryBassDn", "17.5", 1.0 },
        { "sld_RotaryHornUp", "1.0625", 0.5 },
        { "sld_RotaryMicAngle", "90", 0.5 },
        { "sld_RotaryMicAngle", "-0", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sliderId) + " \"" + c.typed + "\"");
        const auto position = ValueTexts::positionFromText (sliderNamed (c.sliderId).range, c.typed);
        EXPECT_NEAR (position, c.expectedPosition, 1e-6);
        EXPECT_FALSE (std::signbit (position)) << "never -0";
        EXPECT_GE (position, 0.0);
        EXPECT_LE (position, 1.0);
    }
}

TEST (ValueTexts, PositionTextsShowTheUnitValueWithOneDecimalAndReadBackAlike)
{
    const auto& drawbar = sliderNamed ("sld_db_up_b3").range;
    EXPECT_EQ (ValueTexts::textFromPosition (drawbar, 0.5), "4.0");
    EXPECT_EQ (ValueTexts::textFromPosition (drawbar, 1.0), "8.0");

    const auto& midFreq = sliderNamed ("sld_MidFreq").range;
    EXPECT_EQ (ValueTexts::textFromPosition (midFreq, 0.5), "1350.0");   // 400 + 7600 x 0.125

    for (auto* typed : { "437.5", "2500", "7999.9" })
        EXPECT_EQ (ValueTexts::textFromPosition (midFreq, ValueTexts::positionFromText (midFreq, typed)),
                   juce::String (juce::String (typed).getDoubleValue(), 1)) << typed;

    EXPECT_EQ (ValueTexts::textFromPosition (sliderNamed ("sld_RotaryHornSlow").range, 0.0), "41.6");
    EXPECT_EQ (ValueTexts::textFromPosition (sliderNamed ("sld_RotaryHornFast").range, 1.0), "455.4");
    EXPECT_EQ (ValueTexts::textFromPosition (sliderNamed ("sld_BassDecay").range, 1.0), "2000.0");
    EXPECT_EQ (ValueTexts::textFromPosition (sliderNamed ("sld_RotaryHornUp").range, 0.5), "1.1");   // 1.0625 s
}

TEST (ValueTexts, BubbleTextsPerControl)
{
    struct Case
    {
        const char* id;
        double x;
        const char* expected;
    };

    const Case cases[] = {
        { "sld_RotaryHornSlow", 0.5, "0.77 Hz (46.2 RPM)" },
        { "sld_RotaryHornFast", 1.0, "7.59 Hz (455.4 RPM)" },
        { "sld_RotaryBassSlow", 0.0, "0.65 Hz (38.9 RPM)" },
        { "sld_RotaryBassFast", 0.5, "6.40 Hz (384.0 RPM)" },
        { "sld_RotaryHornUp", 0.5, "1.06 sec" },
        { "sld_RotaryHornDn", 1.0, "4.00 sec" },
        { "sld_RotaryBassUp", 0.0, "2.50 sec" },
        { "sld_RotaryBassDn", 1.0, "17.50 sec" },
        { "sld_RingModRate", 0.25, "860.0 Hz" },
        { "sld_BassDecay", 0.25, "500.0 ms" },
        { "sld_DelayTime", 0.0, "1.0 ms" },
        { "sld_LimiterAttack", 1.0, "250.0 ms" },
        { "sld_LimiterRelease", 0.5, "502.5 ms" },
        { "sld_RotaryMicAngle", 0.5, "90.0 deg" },
        { "sld_MidFreq", 0.0, "1350 Hz" },          // the engine's frequency, not x
        { "sld_Volume", 0.999, "99%" },              // truncated
        { "sld_Volume", 0.0, "0%" },
        { "sld_AudioPlayer_Volume", 0.5, "50%" },
        { "sld_VibratoChorus", 0.5, "" },
        { "sld_RotarySwitch", 1.0, "" },
        { "sld_db_up_a1", 0.5, "" },
        { "sld_db_pd_2", 0.5, "" },
        { "btn_TabPercussion", 1.0, "" },
        { "cmb_UpperPreset", 3.0, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ValueTexts::bubbleText (c.id, c.x, 1350.7f), c.expected) << c.id << " at " << c.x;
}
