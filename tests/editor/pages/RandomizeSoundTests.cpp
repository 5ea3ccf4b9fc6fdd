#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;

namespace
{
struct Expected
{
    const char* id;
    float normalised;
};
}

// The values a source seeded with 42 gives, worked out by hand from the
// framework's generator (multiplier 0x5DEECE66D, increment 11, 48 bits; a
// float is the upper 32 bits over 2^32) in the order the dice draws them:
// drawbar n of upper B, lower B, upper A, lower A for n = 1..9, then six
// tabs, vibrato/chorus, rotary speed and seven bounded values.
TEST (RandomizeSound, AFixedSeedGivesTheValuesOfTheTable)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();

    juce::Random source (42);
    editor.mainPageControls->applyRandomSound (source);

    // The parameters keep the draws as they are (no grid).
    // clang-format off
    const Expected drawn[] = {
        { "sld_db_up_b1", 0.0037624f }, { "sld_db_lo_b1", 0.7016323f }, { "sld_db_up_a1", 0.9207664f }, { "sld_db_lo_a1", 0.5306702f },
        { "sld_db_up_b2", 0.4121105f }, { "sld_db_lo_b2", 0.5495684f }, { "sld_db_up_a2", 0.2365360f }, { "sld_db_lo_a2", 0.7290707f },
        { "sld_db_up_b9", 0.5670209f }, { "sld_db_lo_a9", 0.2709746f },

        // Tabs: on above 0.5 (draws 0.389, 0.798, 0.414, 0.773, 0.175, 0.003).
        { "btn_TabVibratoUpper", 0.0f }, { "btn_TabVibratoLower", 1.0f }, { "btn_TabPercussion", 0.0f },
        { "btn_TabPercVolume", 1.0f }, { "btn_TabPercDecay", 0.0f }, { "btn_TabPercHarm", 0.0f },

        // 0.2686 x 5 rounds to 1 of 5; 0.3652 x 2 rounds to 1 of 2 (stop).
        { "sld_VibratoChorus", 0.2f }, { "sld_RotarySwitch", 0.5f },

        // Clamped, not rescaled: 0.7486 -> 0.65, 0.0072 -> 0.15, 0.9701 -> 0.55;
        // 0.1760, 0.4546, 0.5886 and 0.2434 lie inside their ranges.
        { "sld_Bass", 0.65f }, { "sld_Mid", 0.1759753f }, { "sld_MidFreq", 0.15f }, { "sld_Treble", 0.4546040f },
        { "sld_Drive", 0.5886297f }, { "sld_KeyClick", 0.2433999f }, { "sld_Reverb", 0.55f },
    };
    // clang-format on

    for (const auto& value : drawn)
        EXPECT_NEAR (fixture.parameterValue (value.id), value.normalised, 1.0e-6f) << value.id;
}

TEST (RandomizeSound, PutsThePlayingSetUpIntoAPlainState)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& side = fixture.processorSide();

    const Expected plain[] = {
        { "btn_Split", 0.0f }, { "cmb_UpperOctave", 0.5f }, { "cmb_LowerOctave", 0.5f },
        { "cmb_UpperPreset", 1.0f }, { "cmb_LowerPreset", 1.0f }, { "sld_Swell", 1.0f }, { "btn_TabVolume", 1.0f },
    };

    // Whatever they were before, and whatever the draws.
    for (int seed : { 1, 7, 123456 })
    {
        side.set ("btn_Split", 1.0f);
        side.set ("cmb_UpperOctave", 0.0f);
        side.set ("cmb_LowerOctave", 1.0f);
        side.set ("cmb_UpperPreset", 0.2f);
        side.set ("cmb_LowerPreset", 0.0f);
        side.set ("sld_Swell", 0.3f);
        side.set ("btn_TabVolume", 0.0f);

        juce::Random source (seed);
        editor.mainPageControls->applyRandomSound (source);

        for (const auto& value : plain)
            EXPECT_EQ (fixture.parameterValue (value.id), value.normalised) << value.id << ", seed " << seed;
    }
}

TEST (RandomizeSound, EveryClickStaysInItsBoundsAndOnItsPositions)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();

    int bassAtItsFloor = 0;
    constexpr int clicks = 400;
    juce::String previousRegistration;
    int sameAsBefore = 0;

    for (int click = 0; click < clicks; ++click)
    {
        editor.handleControlClick ("btn_Randomize", 0.0);

        const float bass = fixture.parameterValue ("sld_Bass");
        EXPECT_TRUE (bass > 0.35f - 1.0e-6f && bass < 0.65f + 1.0e-6f) << bass;
        bassAtItsFloor += std::abs (bass - 0.35f) < 1.0e-6f ? 1 : 0;
        EXPECT_GT (fixture.parameterValue ("sld_KeyClick"), 0.1f - 1.0e-6f);

        const float vibrato = fixture.parameterValue ("sld_VibratoChorus") * 5.0f;
        EXPECT_NEAR (vibrato, std::round (vibrato), 1.0e-5f);
        const float rotary = fixture.parameterValue ("sld_RotarySwitch");
        EXPECT_TRUE (rotary == 0.0f || rotary == 0.5f || rotary == 1.0f) << rotary;

        juce::String registration;
        for (int drawbar = 1; drawbar <= 9; ++drawbar)
            registration << fixture.parameterValue (("sld_db_up_b" + juce::String (drawbar)).toRawUTF8()) << " ";

        sameAsBefore += registration == previousRegistration ? 1 : 0;
        previousRegistration = registration;
    }

    // A draw below 0.35 lands on the floor: about 35 % of clicks.
    EXPECT_NEAR (bassAtItsFloor / (double) clicks, 0.35, 0.08);

    // A fresh seed each click: no two clicks in a row give the same sound.
    EXPECT_EQ (sameAsBefore, 0);
}
