// The dice of the MAIN page: a new organ sound at once. Random registrations
// in all four drawbar sets, random tabs, vibrato/chorus and rotary speed,
// bounded tone, drive, key click and reverb, and the playing set-up (split,
// octaves, preset choice, swell, tab volume) put back into a plain state.
// Every value is a normalised parameter value set through the host, so the
// host, the engine and the controls follow as for any change.

#include "editor/pages/MainPage.h"

#include "parameters/ParameterTable.h"

#include <cmath>

namespace
{
// A draw clamped, not rescaled, to its range: the ends are likelier than any
// value between them.
struct BoundedDraw
{
    const char* parameterId;
    float lowest;
    float highest;
};

const BoundedDraw boundedDraws[] = {
    { "sld_Bass", 0.35f, 0.65f },
    { "sld_Mid", 0.15f, 0.85f },
    { "sld_MidFreq", 0.15f, 0.85f },
    { "sld_Treble", 0.15f, 0.85f },
    { "sld_Drive", 0.1f, 0.95f },
    { "sld_KeyClick", 0.1f, 1.0f },
    { "sld_Reverb", 0.05f, 0.55f },
};

const char* const randomTabs[] = {
    "btn_TabVibratoUpper", "btn_TabVibratoLower", "btn_TabPercussion",
    "btn_TabPercVolume", "btn_TabPercDecay", "btn_TabPercHarm",
};

struct PlainValue
{
    const char* parameterId;
    float normalised;
};

// No split, no octave shift, both manuals on their B sets (preset 11) so the
// new registrations sound, the swell pedal full and the tab volume on.
const PlainValue plainPlayingState[] = {
    { "btn_Split", 0.0f },
    { "cmb_UpperOctave", 0.5f },
    { "cmb_LowerOctave", 0.5f },
    { "cmb_UpperPreset", 1.0f },
    { "cmb_LowerPreset", 1.0f },
    { "sld_Swell", 1.0f },
    { "btn_TabVolume", 1.0f },
};

constexpr int drawbarsPerSet = 9;
constexpr float vibratoChorusSteps = 5.0f;   // six selector positions
constexpr float rotarySwitchSteps = 2.0f;    // slow, stop, fast
}

void MainPage::randomizeSound()
{
    // A fresh seed every click: two clicks give two sounds.
    juce::Random source (1);
    source.setSeedRandomly();
    applyRandomSound (source);
}

void MainPage::applyRandomSound (juce::Random& source)
{
    // One click: each parameter it changes is one gesture at the host.
    auto set = [this] (const juce::String& parameterId, float normalised)
    {
        context.gestures.setValue (findParameterIndex (parameterId), normalised);
    };

    // The order below fixes which draw goes where.
    for (int drawbar = 1; drawbar <= drawbarsPerSet; ++drawbar)
        for (auto* setPrefix : { "sld_db_up_b", "sld_db_lo_b", "sld_db_up_a", "sld_db_lo_a" })
            set (setPrefix + juce::String (drawbar), source.nextFloat());

    for (auto* tab : randomTabs)
        set (tab, source.nextFloat() > 0.5f ? 1.0f : 0.0f);

    // Halves round away from zero.
    set ("sld_VibratoChorus", std::round (source.nextFloat() * vibratoChorusSteps) / vibratoChorusSteps);
    set ("sld_RotarySwitch", std::round (source.nextFloat() * rotarySwitchSteps) * 0.5f);

    for (const auto& bounded : boundedDraws)
        set (bounded.parameterId, juce::jlimit (bounded.lowest, bounded.highest, source.nextFloat()));

    for (const auto& plain : plainPlayingState)
        set (plain.parameterId, plain.normalised);
}
