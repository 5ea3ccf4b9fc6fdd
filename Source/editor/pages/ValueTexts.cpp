#include "editor/pages/ValueTexts.h"

#include <cmath>

namespace ValueTexts
{
namespace
{
constexpr float linear = 1.0f;
constexpr float cubic = 1.0f / 3.0f;

// The bounds as the engine holds them: single-precision constants.
ValueTextRange range (float low, float high, float skew = linear)
{
    return { skew, (double) low, (double) high };
}

juce::Array<SliderValueText> buildSliderTable()
{
    juce::Array<SliderValueText> table;

    // Every drawbar shares the one prompt: its unit is the drawbar's own
    // steps, 0 pushed in to 8 pulled fully out.
    const juce::String drawbarPrompt ("Enter new drawbar position between 0 and 8.");

    for (auto* bank : { "sld_db_up_a", "sld_db_up_b", "sld_db_lo_a", "sld_db_lo_b" })
        for (int drawbar = 1; drawbar <= 9; ++drawbar)
            table.add ({ bank + juce::String (drawbar), "panel_main", range (0.0f, 8.0f), drawbarPrompt });

    for (auto* pedal : { "sld_db_pd_1", "sld_db_pd_2" })
        table.add ({ pedal, "panel_main", range (0.0f, 8.0f), drawbarPrompt });

    table.add ({ "sld_BassDecay", "panel_edit_organ", range (0.0f, 2000.0f), "Enter new value in ms between 0 and 2000." });

    const juce::String effects ("panel_edit_effects");

    table.add ({ "sld_RingModRate", effects, range (80.0f, 3200.0f), "Enter new value in Hz between 80 and 3200." });
    table.add ({ "sld_DelayTime", effects, range (1.0f, 500.0f), "Enter new value in ms between 1 and 500." });
    table.add ({ "sld_RotaryHornSlow", effects, range (41.6f, 50.8f), "Enter new value in RPM between 41.6 and 50.8." });
    table.add ({ "sld_RotaryHornFast", effects, range (372.6f, 455.4f), "Enter new value in RPM between 372.6 and 455.4." });
    table.add ({ "sld_RotaryBassSlow", effects, range (38.9f, 47.5f), "Enter new value in RPM between 38.9 and 47.5." });
    table.add ({ "sld_RotaryBassFast", effects, range (345.6f, 422.4f), "Enter new value in RPM between 345.6 and 422.4." });
    table.add ({ "sld_RotaryHornUp", effects, range (0.5f, 5.0f, cubic), "Enter new value in seconds between 0.5 and 5." });
    table.add ({ "sld_RotaryHornDn", effects, range (0.4f, 4.0f, cubic), "Enter new value in seconds between 0.4 and 4." });
    table.add ({ "sld_RotaryBassUp", effects, range (2.5f, 25.0f, cubic), "Enter new value in seconds between 2.5 and 25." });
    table.add ({ "sld_RotaryBassDn", effects, range (1.75f, 17.5f, cubic), "Enter new value in seconds between 1.75 and 17.5." });
    table.add ({ "sld_RotaryMicAngle", effects, range (0.0f, 180.0f), "Enter new value in degrees between 0 and 180." });
    table.add ({ "sld_MidFreq", effects, range (400.0f, 8000.0f, cubic), "Enter new value in Hz between 400 and 8000." });
    table.add ({ "sld_LimiterAttack", effects, range (1.0f, 250.0f), "Enter new value in ms between 1 and 250." });
    table.add ({ "sld_LimiterRelease", effects, range (5.0f, 1000.0f), "Enter new value in ms between 5 and 1000." });

    return table;
}

// Rotor speeds: the slider sets 90 %..110 % of the rotor's nominal rate (Hz).
juce::String rotorSpeedText (double x, float nominalHz)
{
    const float hz = (0.2f * (float) x + 0.9f) * nominalHz;
    return juce::String::formatted ("%.2f Hz (%.1f RPM)", (double) hz, (double) (hz * 60.0f));
}

// Rotor ramp times: 0.5..5 s for the horn's speed-up, scaled for the others,
// along the cube of the position.
juce::String rampTimeText (double x, float scale)
{
    const float position = (float) x;
    const float cube = position * position * position;
    return juce::String::formatted ("%.2f sec", (4.5 * (double) cube + 0.5) * (double) scale);
}
}

//==============================================================================
juce::String textFromPosition (const ValueTextRange& r, double position)
{
    const double unitValue = r.low + (r.high - r.low) * (double) std::pow ((float) position, 1.0f / r.skew);
    return juce::String::formatted ("%.1f", unitValue);
}

double positionFromText (const ValueTextRange& r, const juce::String& text)
{
    double unitValue = text.getDoubleValue();

    // Also catches what is no number at all.
    if (! (unitValue >= r.low))
        unitValue = r.low;

    unitValue = juce::jmin (r.high, unitValue);

    if (r.high <= r.low)
        return 0.0;

    // + 0.0: a typed "-0" gives position 0, not -0.
    return std::pow ((unitValue - r.low) / (r.high - r.low), (double) r.skew) + 0.0;
}

const juce::Array<SliderValueText>& sliderTable()
{
    static const auto table = buildSliderTable();
    return table;
}

juce::String bubbleText (const juce::String& id, double x, float midFrequencyHz)
{
    if (! id.startsWith ("sld"))
        return {};

    // Drawbars show their position themselves; the two selector knobs step.
    if (id.startsWith ("sld_db_") || id == "sld_VibratoChorus" || id == "sld_RotarySwitch")
        return {};

    if (id == "sld_MidFreq")         return juce::String::formatted ("%d Hz", (int) midFrequencyHz);
    if (id == "sld_BassDecay")       return juce::String::formatted ("%.1f ms", 2000.0 * x);
    if (id == "sld_RingModRate")     return juce::String::formatted ("%.1f Hz", ((double) 3.9f * x + (double) 0.1f) * 800.0);
    if (id == "sld_DelayTime")       return juce::String::formatted ("%.1f ms", 499.0 * x + 1.0);
    if (id == "sld_RotaryHornSlow")  return rotorSpeedText (x, 0.77f);
    if (id == "sld_RotaryHornFast")  return rotorSpeedText (x, 6.9f);
    if (id == "sld_RotaryBassSlow")  return rotorSpeedText (x, 0.72f);
    if (id == "sld_RotaryBassFast")  return rotorSpeedText (x, 6.4f);
    if (id == "sld_RotaryHornUp")    return rampTimeText (x, 1.0f);
    if (id == "sld_RotaryHornDn")    return rampTimeText (x, 0.8f);
    if (id == "sld_RotaryBassUp")    return rampTimeText (x, 5.0f);
    if (id == "sld_RotaryBassDn")    return rampTimeText (x, 3.5f);
    if (id == "sld_RotaryMicAngle")  return juce::String::formatted ("%.1f deg", 180.0 * x);
    if (id == "sld_LimiterAttack")   return juce::String::formatted ("%.1f ms", 249.0 * x + 1.0);
    if (id == "sld_LimiterRelease")  return juce::String::formatted ("%.1f ms", 995.0 * x + 5.0);

    return juce::String::formatted ("%d%%", (int) (x * 100.0));
}
}
