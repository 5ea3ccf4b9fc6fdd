#include "parameters/ParameterTable.h"

namespace
{
    ParameterDefinition row (const char* id, const char* name, float defaultValue, float minValue, float maxValue, int defaultCC)
    {
        ParameterDefinition definition;
        definition.parameterID = id;
        definition.name = name;
        definition.defaultValue = defaultValue;
        definition.minValue = minValue;
        definition.maxValue = maxValue;
        definition.defaultCC = defaultCC;
        return definition;
    }
}

// Rows: ID, display name, default, minimum, maximum (own units), default MIDI
// controller. Every row has channel 0, controller range 0..127, no value text
// and no flags. The display names are the product's own, typos included:
// stored programs and host projects show them.
const ParameterDefinition parameterDefinitions[numParameters] =
{
    row ("sld_Volume",                 "Volume",                                   0.5f,   0.0f,   1.0f,    7),
    row ("sld_Bass",                   "Bass",                                     0.5f,   0.0f,   1.0f,    8),
    row ("sld_Mid",                    "Middle",                                   0.5f,   0.0f,   1.0f,    9),
    row ("sld_MidFreq",                "Middle Frequency",                         0.5f,   0.0f,   1.0f,   -1),
    row ("sld_Treble",                 "Treble",                                   0.5f,   0.0f,   1.0f,   10),
    row ("sld_KeyClick",               "Key Click",                                0.5f,   0.0f,   1.0f,   75),
    row ("sld_Drive",                  "Overdrive",                                0.5f,   0.0f,   1.0f,   76),
    row ("sld_Reverb",                 "Reverb",                                   0.1f,   0.0f,   1.0f,   91),
    row ("sld_db_up_b1",               "Drawbar Upper B 16'",                      1.0f,   0.0f,   1.0f,   12),
    row ("sld_db_up_b2",               "Drawbar Upper B 5-1/3'",                   1.0f,   0.0f,   1.0f,   13),
    row ("sld_db_up_b3",               "Drawbar Upper B 8'",                       1.0f,   0.0f,   1.0f,   14),
    row ("sld_db_up_b4",               "Drawbar Upper B 4'",                       1.0f,   0.0f,   1.0f,   15),
    row ("sld_db_up_b5",               "Drawbar Upper B 2-2/3'",                   0.0f,   0.0f,   1.0f,   16),
    row ("sld_db_up_b6",               "Drawbar Upper B 2'",                       0.0f,   0.0f,   1.0f,   17),
    row ("sld_db_up_b7",               "Drawbar Upper B 1-3/5'",                   0.0f,   0.0f,   1.0f,   18),
    row ("sld_db_up_b8",               "Drawbar Upper B 1-1/3'",                   0.0f,   0.0f,   1.0f,   19),
    row ("sld_db_up_b9",               "Drawbar Upper B 1'",                       0.0f,   0.0f,   1.0f,   20),
    row ("sld_db_lo_b1",               "Drawbar Lower B 16'",                      1.0f,   0.0f,   1.0f,   21),
    row ("sld_db_lo_b2",               "Drawbar Lower B 5-1/3'",                   0.8f,   0.0f,   1.0f,   22),
    row ("sld_db_lo_b3",               "Drawbar Lower B 8'",                       1.0f,   0.0f,   1.0f,   23),
    row ("sld_db_lo_b4",               "Drawbar Lower B 4'",                       0.0f,   0.0f,   1.0f,   24),
    row ("sld_db_lo_b5",               "Drawbar Lower B 2-2/3'",                   0.0f,   0.0f,   1.0f,   25),
    row ("sld_db_lo_b6",               "Drawbar Lower B 2'",                       0.0f,   0.0f,   1.0f,   26),
    row ("sld_db_lo_b7",               "Drawbar Lower B 1-3/5'",                   0.0f,   0.0f,   1.0f,   27),
    row ("sld_db_lo_b8",               "Drawbar Lower B 1-1/3'",                   0.0f,   0.0f,   1.0f,   28),
    row ("sld_db_lo_b9",               "Drawbar Lower B 1'",                       0.0f,   0.0f,   1.0f,   29),
    row ("sld_db_pd_1",                "Drawbar Pedal 16'",                        0.8f,   0.0f,   1.0f,   33),
    row ("sld_db_pd_2",                "Drawbar Pedal 8'",                         0.6f,   0.0f,   1.0f,   35),
    row ("sld_db_up_a1",               "Drawbar Upper A 16'",                      1.0f,   0.0f,   1.0f,   40),
    row ("sld_db_up_a2",               "Drawbar Upper A 5-1/3'",                   1.0f,   0.0f,   1.0f,   41),
    row ("sld_db_up_a3",               "Drawbar Upper A 8'",                       1.0f,   0.0f,   1.0f,   42),
    row ("sld_db_up_a4",               "Drawbar Upper A 4'",                       1.0f,   0.0f,   1.0f,   43),
    row ("sld_db_up_a5",               "Drawbar Upper A 2-2/3'",                   1.0f,   0.0f,   1.0f,   44),
    row ("sld_db_up_a6",               "Drawbar Upper A 2'",                       1.0f,   0.0f,   1.0f,   45),
    row ("sld_db_up_a7",               "Drawbar Upper A 1-3/5'",                   1.0f,   0.0f,   1.0f,   46),
    row ("sld_db_up_a8",               "Drawbar Upper A 1-1/3'",                   1.0f,   0.0f,   1.0f,   47),
    row ("sld_db_up_a9",               "Drawbar Upper A 1'",                       1.0f,   0.0f,   1.0f,   48),
    row ("sld_db_lo_a1",               "Drawbar Lower A 16'",                      0.0f,   0.0f,   1.0f,   50),
    row ("sld_db_lo_a2",               "Drawbar Lower A 5-1/3'",                   0.0f,   0.0f,   1.0f,   51),
    row ("sld_db_lo_a3",               "Drawbar Lower A 8'",                       1.0f,   0.0f,   1.0f,   52),
    row ("sld_db_lo_a4",               "Drawbar Lower A 4'",                       0.8f,   0.0f,   1.0f,   53),
    row ("sld_db_lo_a5",               "Drawbar Lower A 2-2/3'",                   0.0f,   0.0f,   1.0f,   54),
    row ("sld_db_lo_a6",               "Drawbar Lower A 2'",                       0.6f,   0.0f,   1.0f,   55),
    row ("sld_db_lo_a7",               "Drawbar Lower A 1-3/5'",                   0.0f,   0.0f,   1.0f,   56),
    row ("sld_db_lo_a8",               "Drawbar Lower A 1-1/3'",                   0.0f,   0.0f,   1.0f,   57),
    row ("sld_db_lo_a9",               "Drawbar Lower A 1'",                       0.0f,   0.0f,   1.0f,   58),
    row ("btn_TabVolume",              "Tab Volume",                               1.0f,   0.0f,   1.0f,   -1),
    row ("btn_TabVibratoUpper",        "Tab Vibrato Upper",                        0.0f,   0.0f,   1.0f,   31),
    row ("btn_TabVibratoLower",        "Tab Vibrato Lower",                        0.0f,   0.0f,   1.0f,   30),
    row ("btn_TabPercussion",          "Tab Percussion",                           1.0f,   0.0f,   1.0f,   66),
    row ("btn_TabPercVolume",          "Tab Percussion Volume",                    1.0f,   0.0f,   1.0f,   70),
    row ("btn_TabPercDecay",           "Tab Percussion Decay",                     1.0f,   0.0f,   1.0f,   71),
    row ("btn_TabPercHarm",            "Tab Percussion Harmonic",                  0.0f,   0.0f,   1.0f,   72),
    row ("sld_VibratoChorus",          "Vibrato/Chorus Selector",                  5.0f,   0.0f,   5.0f,   73),
    row ("sld_Swell",                  "Swell Pedal",                              1.0f,   0.0f,   1.0f,   11),
    row ("sld_RotarySwitch",           "Rotary FX Speed Switch",                   0.0f,   0.0f,   1.0f,    1),
    row ("btn_RotaryBrake",            "Rotary FX Brake Switch",                   0.0f,   0.0f,   1.0f,   68),
    row ("btn_Split",                  "Split Mode",                               0.0f,   0.0f,   1.0f,   -1),
    row ("cmb_SplitNote",              "Split Note",                              60.0f,  48.0f,  84.0f,  128),
    row ("cmb_UpperOctave",            "Upper Octave",                             0.0f,  -1.0f,   1.0f,   -1),
    row ("cmb_LowerOctave",            "Lower Octave",                             0.0f,  -1.0f,   1.0f,   -1),
    row ("cmb_UpperPreset",            "Upper Drawbar Preset",                    11.0f,   0.0f,  11.0f,   49),
    row ("cmb_LowerPreset",            "Lower Drawbar Preset",                    11.0f,   0.0f,  11.0f,   59),
    row ("cmb_Generator",              "Generator",                                0.0f,   0.0f,  22.0f,  128),
    row ("cmb_GeneratorShape",         "Generator Shape",                          0.0f,   0.0f,   6.0f,  128),
    row ("cmb_ResistorWires",          "Resistor Wires",                           1.0f,   0.0f,   2.0f,  128),
    row ("sld_Leakage",                "Leakage",                                  0.0f,   0.0f,   1.0f,   -1),
    row ("sld_Crosstalk",              "Crosstalk",                                0.5f,   0.0f,   1.0f,   -1),
    row ("sld_CrosstalkShape",         "Crosstalk Shape",                          0.5f,   0.0f,   1.0f,   -1),
    row ("btn_ComplexWheels",          "Complex Wheels",                           1.0f,   0.0f,   1.0f,  128),
    row ("btn_FoldbackOn16",           "Foldback on 16'",                          1.0f,   0.0f,   1.0f,  128),
    row ("cmb_PedalsToLower",          "PedalsToLower",                            0.0f,   0.0f,   2.0f,   -1),
    row ("sld_BassDecay",              "Bass Decay",                               0.0f,   0.0f,   1.0f,   -1),
    row ("sld_Trim1",                  "Trim DB 16'",                              0.5f,   0.0f,   1.0f,   -1),
    row ("sld_Trim2",                  "Trim DB 5-1/3'",                           0.5f,   0.0f,   1.0f,   -1),
    row ("sld_Trim3",                  "Trim DB 8'",                               0.5f,   0.0f,   1.0f,   -1),
    row ("sld_Trim4",                  "Trim DB 4'",                               0.5f,   0.0f,   1.0f,   -1),
    row ("sld_Trim5",                  "Trim DB 2-2/3'",                           0.5f,   0.0f,   1.0f,   -1),
    row ("sld_Trim6",                  "Trim DB 2'",                               0.5f,   0.0f,   1.0f,   -1),
    row ("sld_Trim7",                  "Trim DB 1-3/5'",                           0.5f,   0.0f,   1.0f,   -1),
    row ("sld_Trim8",                  "Trim DB 1-1/3'",                           0.5f,   0.0f,   1.0f,   -1),
    row ("sld_Trim9",                  "Trim DB 1'",                               0.5f,   0.0f,   1.0f,   -1),
    row ("sld_PercLevel",              "Percussion Level",                         0.5f,   0.0f,   1.0f,   -1),
    row ("sld_PercDropOut",            "Percussion DropOut",                       0.5f,   0.0f,   1.0f,   -1),
    row ("sld_PercSoftLevel",          "Percussion Sotf Level",                    0.5f,   0.0f,   1.0f,   -1),
    row ("sld_PercNormLevel",          "Percussion Norm Level",                    0.5f,   0.0f,   1.0f,   -1),
    row ("sld_PercFastDecay",          "Percussion Fast Decay",                    0.5f,   0.0f,   1.0f,   -1),
    row ("sld_PercSlowDecay",          "Percussion Slow Decay",                    0.5f,   0.0f,   1.0f,   -1),
    row ("btn_PercParadiseMod",        "Percussion Paradise Mod",                  0.0f,   0.0f,   1.0f,   -1),
    row ("sld_VibratoDepth",           "Vibrato Depth",                            0.5f,   0.0f,   1.0f,   -1),
    row ("sld_VibratoMix",             "Vibrato V/C Mix",                          0.5f,   0.0f,   1.0f,   -1),
    row ("sld_KeyClickLength",         "Key Click Length",                         0.5f,   0.0f,   1.0f,   -1),
    row ("sld_KeyClickColor",          "Key Click Color",                          0.5f,   0.0f,   1.0f,   -1),
    row ("sld_KeyClickRelease",        "Key Click Release",                        0.5f,   0.0f,   1.0f,   -1),
    row ("sld_KeyClickBounce",         "Key Click Bounce",                         0.5f,   0.0f,   1.0f,   -1),
    row ("sld_PreampBass",             "Preamp Bass",                              0.5f,   0.0f,   1.0f,   -1),
    row ("sld_PreampTreble",           "Preamp Treble",                            0.5f,   0.0f,   1.0f,   -1),
    row ("btn_RingModOnOff",           "Ring Modulator ON/OFF",                    0.0f,   0.0f,   1.0f,   -1),
    row ("sld_RingModRate",            "Ring Modulator Rate",                      0.0f,   0.0f,   1.0f,   -1),
    row ("sld_RingModDepth",           "Ring Modulator Depth",                     0.5f,   0.0f,   1.0f,   -1),
    row ("sld_DelayLevel",             "Delay Level",                              0.0f,   0.0f,   1.0f,   -1),
    row ("sld_DelayTime",              "Delay Time",                               0.5f,   0.0f,   1.0f,   -1),
    row ("sld_DelayFeedback",          "Delay Feedback",                           0.5f,   0.0f,   1.0f,   -1),
    row ("sld_DelayStereo",            "Delay Stereo Width",                       0.0f,   0.0f,   1.0f,   -1),
    row ("sld_SpringReverbLevel",      "Spring Reverb Level",                      0.0f,   0.0f,   1.0f,   -1),
    row ("sld_SpringReverbTimbre",     "Spring Reverb Timbre",                     0.5f,   0.0f,   1.0f,   -1),
    row ("sld_SpringReverbDecay",      "Spring Reverb Decay",                      0.5f,   0.0f,   1.0f,   -1),
    row ("sld_SpringReverbDamp",       "Spring Reverb Damp",                       0.5f,   0.0f,   1.0f,   -1),
    row ("btn_RotaryOnOff",            "Rotary FX ON/OFF",                         1.0f,   0.0f,   1.0f,   85),
    row ("sld_RotaryHornSlow",         "Horn Slow Speed",                          0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryHornFast",         "Horn Fast Speed",                          0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryBassSlow",         "Bass Slow Speed",                          0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryBassFast",         "Bass Fast Speed",                          0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryHornUp",           "Horn Ramp Up",                             0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryHornDn",           "Horn Ramp Down",                           0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryBassUp",           "Bass Ramp Up",                             0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryBassDn",           "Bass Ramp Down",                           0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryBalance",          "Rotary FX Balance",                        0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryAmbience",         "Rotary FX Ambience",                       0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryCabinet",          "Rotary FX Cabinet",                        0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryMicAngle",         "Rotary FX Mic Angle",                      0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryMicDistance",      "Rotary FX Mic Distance",                   0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryHornEQ",           "Rotary FX Horn EQ",                        0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryMidReflect",       "Rotary FX Mid Reflections",                0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryDoppler",          "Rotary FX Doppler Intensity",              0.5f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryDryLeak",          "Rotary FX Dry Leak",                       0.0f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryBassPort",         "Rotary FX Bass Port",                      0.0f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryTubeFeedback",     "Rotary FX Tube Feedback",                  0.0f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryStopPosition",     "Rotary FX Stop Position",                  0.0f,   0.0f,   1.0f,   -1),
    row ("sld_RotaryNoises",           "Rotary FX Noises",                         0.0f,   0.0f,   1.0f,   -1),
    row ("btn_RotaryMemphis",          "Rotary FX Memphis Style",                  0.0f,   0.0f,   1.0f,   -1),
    row ("btn_RotaryFrontStop",        "Rotary FX Front Stop",                     1.0f,   0.0f,   1.0f,   -1),
    row ("btn_LimiterOnOff",           "Limiter On/Off",                           0.0f,   0.0f,   1.0f,   -1),
    row ("sld_LimiterInput",           "Limiter Input",                            0.5f,   0.0f,   1.0f,   -1),
    row ("sld_LimiterOutput",          "Limiter Output",                           0.5f,   0.0f,   1.0f,   -1),
    row ("sld_LimiterAttack",          "Limiter Attack",                           0.5f,   0.0f,   1.0f,   -1),
    row ("sld_LimiterRelease",         "Limiter Release",                          0.5f,   0.0f,   1.0f,   -1),
    row ("cmb_LimiterRatio",           "Limiter Ratio",                            0.0f,   0.0f,   4.0f,   -1),
    row ("sld_DigitalReverbDecay",     "Digital Reverb Decay",                     0.5f,   0.0f,   1.0f,   -1),
    row ("sld_DigitalReverbDamp",      "Digital Reverb Damp",                      0.5f,   0.0f,   1.0f,   -1),
    row ("sld_DigitalReverbDiffusion", "Digital Reverb Diffusion",                 0.5f,   0.0f,   1.0f,   -1),
    row ("sld_DigitalReverbPreDelay",  "Digital Reverb Pre-Delay",                 0.2f,   0.0f,   1.0f,   -1),
    row ("sld_DigitalReverbRoomSize",  "Digital Reverb Room Size",                 0.5f,   0.0f,   1.0f,   -1),
    row ("sld_DigitalReverbHiShelf",   "Digital Reverb High Shelf",                0.2f,   0.0f,   1.0f,   -1),
    row ("sld_DigitalReverbLoShelf",   "Digital Reverb Low Shelf",                 0.8f,   0.0f,   1.0f,   -1),
    row ("btn_OrganVersion1",          "Use MRV v.1.4 organ engine",               0.0f,   0.0f,   1.0f,  128),
    row ("sld_AmpSelection",           "Amp Selection",                            0.0f,   0.0f,   3.0f,  128),
};

int findParameterIndex (const juce::String& parameterID)
{
    for (int i = 0; i < numParameters; ++i)
        if (parameterDefinitions[i].parameterID == parameterID)
            return i;

    return -1;
}

namespace
{
    const ParameterDefinition& rowOrFreshRecord (const juce::String& parameterID)
    {
        static const ParameterDefinition freshRecord;
        const auto index = findParameterIndex (parameterID);
        return index >= 0 ? parameterDefinitions[index] : freshRecord;
    }
}

float normaliseParameterValue (const juce::String& parameterID, float value)
{
    const auto& row = rowOrFreshRecord (parameterID);
    const float range = row.maxValue - row.minValue;
    return (value - row.minValue) / range;
}

float denormaliseParameterValue (const juce::String& parameterID, float normalisedValue)
{
    const auto& row = rowOrFreshRecord (parameterID);
    const float range = row.maxValue - row.minValue;
    return row.minValue + range * normalisedValue;
}
