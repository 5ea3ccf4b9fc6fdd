#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

// The instrument's parameter table: one row per parameter, and the row index
// is the parameter index everywhere (the host's parameter order, the engine's
// dispatch, programs, the MIDI map, every stored file).
//
// It lives in the engine's folder because the engine includes nothing from
// outside it (no framework, no other part of the instrument), while every
// other part may include a header that needs nothing but the standard
// library. parameters/ParameterTable.h builds the framework-side records and
// the id lookups from these rows. Constant data; read from any thread.

// One row, in the parameter's own units.
struct ParameterTableRow
{
    const char* id;     // the prefix tells the control: sld_ continuous, btn_ switch, cmb_ choice
    const char* name;   // shown to the user and the host
    float defaultValue;
    float minValue;
    float maxValue;
    int defaultCC;      // 0..127; -1 none but mappable; 128 never mappable
};

// ROW (id, display name, default, minimum, maximum, default controller).
// Every row also has channel 0, controller range 0..127, no value text and
// no flags. The display names are the product's own, typos included: stored
// programs and host projects show them.
#define MRV_PARAMETER_ROWS(ROW) \
    ROW (sld_Volume,                 "Volume",                       0.5f,  0.0f,  1.0f,    7) \
    ROW (sld_Bass,                   "Bass",                         0.5f,  0.0f,  1.0f,    8) \
    ROW (sld_Mid,                    "Middle",                       0.5f,  0.0f,  1.0f,    9) \
    ROW (sld_MidFreq,                "Middle Frequency",             0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_Treble,                 "Treble",                       0.5f,  0.0f,  1.0f,   10) \
    ROW (sld_KeyClick,               "Key Click",                    0.5f,  0.0f,  1.0f,   75) \
    ROW (sld_Drive,                  "Overdrive",                    0.5f,  0.0f,  1.0f,   76) \
    ROW (sld_Reverb,                 "Reverb",                       0.1f,  0.0f,  1.0f,   91) \
    ROW (sld_db_up_b1,               "Drawbar Upper B 16'",          1.0f,  0.0f,  1.0f,   12) \
    ROW (sld_db_up_b2,               "Drawbar Upper B 5-1/3'",       1.0f,  0.0f,  1.0f,   13) \
    ROW (sld_db_up_b3,               "Drawbar Upper B 8'",           1.0f,  0.0f,  1.0f,   14) \
    ROW (sld_db_up_b4,               "Drawbar Upper B 4'",           1.0f,  0.0f,  1.0f,   15) \
    ROW (sld_db_up_b5,               "Drawbar Upper B 2-2/3'",       0.0f,  0.0f,  1.0f,   16) \
    ROW (sld_db_up_b6,               "Drawbar Upper B 2'",           0.0f,  0.0f,  1.0f,   17) \
    ROW (sld_db_up_b7,               "Drawbar Upper B 1-3/5'",       0.0f,  0.0f,  1.0f,   18) \
    ROW (sld_db_up_b8,               "Drawbar Upper B 1-1/3'",       0.0f,  0.0f,  1.0f,   19) \
    ROW (sld_db_up_b9,               "Drawbar Upper B 1'",           0.0f,  0.0f,  1.0f,   20) \
    ROW (sld_db_lo_b1,               "Drawbar Lower B 16'",          1.0f,  0.0f,  1.0f,   21) \
    ROW (sld_db_lo_b2,               "Drawbar Lower B 5-1/3'",       0.8f,  0.0f,  1.0f,   22) \
    ROW (sld_db_lo_b3,               "Drawbar Lower B 8'",           1.0f,  0.0f,  1.0f,   23) \
    ROW (sld_db_lo_b4,               "Drawbar Lower B 4'",           0.0f,  0.0f,  1.0f,   24) \
    ROW (sld_db_lo_b5,               "Drawbar Lower B 2-2/3'",       0.0f,  0.0f,  1.0f,   25) \
    ROW (sld_db_lo_b6,               "Drawbar Lower B 2'",           0.0f,  0.0f,  1.0f,   26) \
    ROW (sld_db_lo_b7,               "Drawbar Lower B 1-3/5'",       0.0f,  0.0f,  1.0f,   27) \
    ROW (sld_db_lo_b8,               "Drawbar Lower B 1-1/3'",       0.0f,  0.0f,  1.0f,   28) \
    ROW (sld_db_lo_b9,               "Drawbar Lower B 1'",           0.0f,  0.0f,  1.0f,   29) \
    ROW (sld_db_pd_1,                "Drawbar Pedal 16'",            0.8f,  0.0f,  1.0f,   33) \
    ROW (sld_db_pd_2,                "Drawbar Pedal 8'",             0.6f,  0.0f,  1.0f,   35) \
    ROW (sld_db_up_a1,               "Drawbar Upper A 16'",          1.0f,  0.0f,  1.0f,   40) \
    ROW (sld_db_up_a2,               "Drawbar Upper A 5-1/3'",       1.0f,  0.0f,  1.0f,   41) \
    ROW (sld_db_up_a3,               "Drawbar Upper A 8'",           1.0f,  0.0f,  1.0f,   42) \
    ROW (sld_db_up_a4,               "Drawbar Upper A 4'",           1.0f,  0.0f,  1.0f,   43) \
    ROW (sld_db_up_a5,               "Drawbar Upper A 2-2/3'",       1.0f,  0.0f,  1.0f,   44) \
    ROW (sld_db_up_a6,               "Drawbar Upper A 2'",           1.0f,  0.0f,  1.0f,   45) \
    ROW (sld_db_up_a7,               "Drawbar Upper A 1-3/5'",       1.0f,  0.0f,  1.0f,   46) \
    ROW (sld_db_up_a8,               "Drawbar Upper A 1-1/3'",       1.0f,  0.0f,  1.0f,   47) \
    ROW (sld_db_up_a9,               "Drawbar Upper A 1'",           1.0f,  0.0f,  1.0f,   48) \
    ROW (sld_db_lo_a1,               "Drawbar Lower A 16'",          0.0f,  0.0f,  1.0f,   50) \
    ROW (sld_db_lo_a2,               "Drawbar Lower A 5-1/3'",       0.0f,  0.0f,  1.0f,   51) \
    ROW (sld_db_lo_a3,               "Drawbar Lower A 8'",           1.0f,  0.0f,  1.0f,   52) \
    ROW (sld_db_lo_a4,               "Drawbar Lower A 4'",           0.8f,  0.0f,  1.0f,   53) \
    ROW (sld_db_lo_a5,               "Drawbar Lower A 2-2/3'",       0.0f,  0.0f,  1.0f,   54) \
    ROW (sld_db_lo_a6,               "Drawbar Lower A 2'",           0.6f,  0.0f,  1.0f,   55) \
    ROW (sld_db_lo_a7,               "Drawbar Lower A 1-3/5'",       0.0f,  0.0f,  1.0f,   56) \
    ROW (sld_db_lo_a8,               "Drawbar Lower A 1-1/3'",       0.0f,  0.0f,  1.0f,   57) \
    ROW (sld_db_lo_a9,               "Drawbar Lower A 1'",           0.0f,  0.0f,  1.0f,   58) \
    ROW (btn_TabVolume,              "Tab Volume",                   1.0f,  0.0f,  1.0f,   -1) \
    ROW (btn_TabVibratoUpper,        "Tab Vibrato Upper",            0.0f,  0.0f,  1.0f,   31) \
    ROW (btn_TabVibratoLower,        "Tab Vibrato Lower",            0.0f,  0.0f,  1.0f,   30) \
    ROW (btn_TabPercussion,          "Tab Percussion",               1.0f,  0.0f,  1.0f,   66) \
    ROW (btn_TabPercVolume,          "Tab Percussion Volume",        1.0f,  0.0f,  1.0f,   70) \
    ROW (btn_TabPercDecay,           "Tab Percussion Decay",         1.0f,  0.0f,  1.0f,   71) \
    ROW (btn_TabPercHarm,            "Tab Percussion Harmonic",      0.0f,  0.0f,  1.0f,   72) \
    ROW (sld_VibratoChorus,          "Vibrato/Chorus Selector",      5.0f,  0.0f,  5.0f,   73) \
    ROW (sld_Swell,                  "Swell Pedal",                  1.0f,  0.0f,  1.0f,   11) \
    ROW (sld_RotarySwitch,           "Rotary FX Speed Switch",       0.0f,  0.0f,  1.0f,    1) \
    ROW (btn_RotaryBrake,            "Rotary FX Brake Switch",       0.0f,  0.0f,  1.0f,   68) \
    ROW (btn_Split,                  "Split Mode",                   0.0f,  0.0f,  1.0f,   -1) \
    ROW (cmb_SplitNote,              "Split Note",                  60.0f, 48.0f, 84.0f,  128) \
    ROW (cmb_UpperOctave,            "Upper Octave",                 0.0f, -1.0f,  1.0f,   -1) \
    ROW (cmb_LowerOctave,            "Lower Octave",                 0.0f, -1.0f,  1.0f,   -1) \
    ROW (cmb_UpperPreset,            "Upper Drawbar Preset",        11.0f,  0.0f, 11.0f,   49) \
    ROW (cmb_LowerPreset,            "Lower Drawbar Preset",        11.0f,  0.0f, 11.0f,   59) \
    ROW (cmb_Generator,              "Generator",                    0.0f,  0.0f, 22.0f,  128) \
    ROW (cmb_GeneratorShape,         "Generator Shape",              0.0f,  0.0f,  6.0f,  128) \
    ROW (cmb_ResistorWires,          "Resistor Wires",               1.0f,  0.0f,  2.0f,  128) \
    ROW (sld_Leakage,                "Leakage",                      0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_Crosstalk,              "Crosstalk",                    0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_CrosstalkShape,         "Crosstalk Shape",              0.5f,  0.0f,  1.0f,   -1) \
    ROW (btn_ComplexWheels,          "Complex Wheels",               1.0f,  0.0f,  1.0f,  128) \
    ROW (btn_FoldbackOn16,           "Foldback on 16'",              1.0f,  0.0f,  1.0f,  128) \
    ROW (cmb_PedalsToLower,          "PedalsToLower",                0.0f,  0.0f,  2.0f,   -1) \
    ROW (sld_BassDecay,              "Bass Decay",                   0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_Trim1,                  "Trim DB 16'",                  0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_Trim2,                  "Trim DB 5-1/3'",               0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_Trim3,                  "Trim DB 8'",                   0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_Trim4,                  "Trim DB 4'",                   0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_Trim5,                  "Trim DB 2-2/3'",               0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_Trim6,                  "Trim DB 2'",                   0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_Trim7,                  "Trim DB 1-3/5'",               0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_Trim8,                  "Trim DB 1-1/3'",               0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_Trim9,                  "Trim DB 1'",                   0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_PercLevel,              "Percussion Level",             0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_PercDropOut,            "Percussion DropOut",           0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_PercSoftLevel,          "Percussion Sotf Level",        0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_PercNormLevel,          "Percussion Norm Level",        0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_PercFastDecay,          "Percussion Fast Decay",        0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_PercSlowDecay,          "Percussion Slow Decay",        0.5f,  0.0f,  1.0f,   -1) \
    ROW (btn_PercParadiseMod,        "Percussion Paradise Mod",      0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_VibratoDepth,           "Vibrato Depth",                0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_VibratoMix,             "Vibrato V/C Mix",              0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_KeyClickLength,         "Key Click Length",             0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_KeyClickColor,          "Key Click Color",              0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_KeyClickRelease,        "Key Click Release",            0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_KeyClickBounce,         "Key Click Bounce",             0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_PreampBass,             "Preamp Bass",                  0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_PreampTreble,           "Preamp Treble",                0.5f,  0.0f,  1.0f,   -1) \
    ROW (btn_RingModOnOff,           "Ring Modulator ON/OFF",        0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_RingModRate,            "Ring Modulator Rate",          0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_RingModDepth,           "Ring Modulator Depth",         0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_DelayLevel,             "Delay Level",                  0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_DelayTime,              "Delay Time",                   0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_DelayFeedback,          "Delay Feedback",               0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_DelayStereo,            "Delay Stereo Width",           0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_SpringReverbLevel,      "Spring Reverb Level",          0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_SpringReverbTimbre,     "Spring Reverb Timbre",         0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_SpringReverbDecay,      "Spring Reverb Decay",          0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_SpringReverbDamp,       "Spring Reverb Damp",           0.5f,  0.0f,  1.0f,   -1) \
    ROW (btn_RotaryOnOff,            "Rotary FX ON/OFF",             1.0f,  0.0f,  1.0f,   85) \
    ROW (sld_RotaryHornSlow,         "Horn Slow Speed",              0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryHornFast,         "Horn Fast Speed",              0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryBassSlow,         "Bass Slow Speed",              0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryBassFast,         "Bass Fast Speed",              0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryHornUp,           "Horn Ramp Up",                 0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryHornDn,           "Horn Ramp Down",               0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryBassUp,           "Bass Ramp Up",                 0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryBassDn,           "Bass Ramp Down",               0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryBalance,          "Rotary FX Balance",            0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryAmbience,         "Rotary FX Ambience",           0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryCabinet,          "Rotary FX Cabinet",            0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryMicAngle,         "Rotary FX Mic Angle",          0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryMicDistance,      "Rotary FX Mic Distance",       0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryHornEQ,           "Rotary FX Horn EQ",            0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryMidReflect,       "Rotary FX Mid Reflections",    0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryDoppler,          "Rotary FX Doppler Intensity",  0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryDryLeak,          "Rotary FX Dry Leak",           0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryBassPort,         "Rotary FX Bass Port",          0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryTubeFeedback,     "Rotary FX Tube Feedback",      0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryStopPosition,     "Rotary FX Stop Position",      0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_RotaryNoises,           "Rotary FX Noises",             0.0f,  0.0f,  1.0f,   -1) \
    ROW (btn_RotaryMemphis,          "Rotary FX Memphis Style",      0.0f,  0.0f,  1.0f,   -1) \
    ROW (btn_RotaryFrontStop,        "Rotary FX Front Stop",         1.0f,  0.0f,  1.0f,   -1) \
    ROW (btn_LimiterOnOff,           "Limiter On/Off",               0.0f,  0.0f,  1.0f,   -1) \
    ROW (sld_LimiterInput,           "Limiter Input",                0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_LimiterOutput,          "Limiter Output",               0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_LimiterAttack,          "Limiter Attack",               0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_LimiterRelease,         "Limiter Release",              0.5f,  0.0f,  1.0f,   -1) \
    ROW (cmb_LimiterRatio,           "Limiter Ratio",                0.0f,  0.0f,  4.0f,   -1) \
    ROW (sld_DigitalReverbDecay,     "Digital Reverb Decay",         0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_DigitalReverbDamp,      "Digital Reverb Damp",          0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_DigitalReverbDiffusion, "Digital Reverb Diffusion",     0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_DigitalReverbPreDelay,  "Digital Reverb Pre-Delay",     0.2f,  0.0f,  1.0f,   -1) \
    ROW (sld_DigitalReverbRoomSize,  "Digital Reverb Room Size",     0.5f,  0.0f,  1.0f,   -1) \
    ROW (sld_DigitalReverbHiShelf,   "Digital Reverb High Shelf",    0.2f,  0.0f,  1.0f,   -1) \
    ROW (sld_DigitalReverbLoShelf,   "Digital Reverb Low Shelf",     0.8f,  0.0f,  1.0f,   -1) \
    ROW (btn_OrganVersion1,          "Use MRV v.1.4 organ engine",   0.0f,  0.0f,  1.0f,  128) \
    ROW (sld_AmpSelection,           "Amp Selection",                0.0f,  0.0f,  3.0f,  128)

// A row by name: ParameterRow::sld_RotarySwitch is the row of "sld_RotarySwitch".
enum class ParameterRow : int
{
#define MRV_PARAMETER_ROW_NAME(id, name, defaultValue, minValue, maxValue, defaultCC) id,
    MRV_PARAMETER_ROWS (MRV_PARAMETER_ROW_NAME)
#undef MRV_PARAMETER_ROW_NAME
};

inline constexpr ParameterTableRow parameterRows[] {
#define MRV_PARAMETER_ROW_VALUES(id, name, defaultValue, minValue, maxValue, defaultCC) { #id, name, defaultValue, minValue, maxValue, defaultCC },
    MRV_PARAMETER_ROWS (MRV_PARAMETER_ROW_VALUES)
#undef MRV_PARAMETER_ROW_VALUES
};

// Hosts keep automation and projects by parameter index: the count never changes.
inline constexpr int parameterRowCount = static_cast<int> (std::size (parameterRows));
static_assert (parameterRowCount == 147);

constexpr int rowIndex (ParameterRow row)
{
    return static_cast<int> (row);
}

constexpr const ParameterTableRow& tableRow (ParameterRow row)
{
    return parameterRows[static_cast<std::size_t> (row)];
}

// Index of the row with exactly this id (case-sensitive), or -1.
constexpr int findParameterRow (std::string_view id)
{
    for (int i = 0; i < parameterRowCount; ++i)
        if (id == parameterRows[static_cast<std::size_t> (i)].id)
            return i;
    return -1;
}
