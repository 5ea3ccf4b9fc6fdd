#pragma once

#include "engine/ParameterRows.h"

#include <juce_core/juce_core.h>

// One parameter of the instrument. The same record also serves as a stored
// parameter inside a program (only parameterID, defaultValue holding the stored
// 0..1 value, and valueString mean anything there) and as a MIDI-map entry
// (defaultCC is then the assigned controller, the rest the entry's settings).
// A fresh record carries the values below.
struct ParameterDefinition
{
    juce::String parameterID;   // prefix tells the control: sld_ continuous, btn_ switch, cmb_ choice
    juce::String name;          // shown to the user and the host
    float defaultValue = 0.0f;  // in the parameter's own units
    float minValue = 0.0f;
    float maxValue = 1.0f;
    int defaultCC = -1;         // 0..127, noDefaultController, or neverMappable
    int channel = 0;            // 1..16, 0 = any channel
    int ccMin = 0;              // controller value that maps to minValue
    int ccMax = 127;            // controller value that maps to maxValue
    juce::String valueString;
    bool reversed = false;      // a controller assignment works inverted
    bool latched = false;       // toggles a switch / picks a continuous value up near its position
    bool locked = false;        // program changes leave the parameter alone

    static constexpr int noDefaultController = -1;
    static constexpr int neverMappable = 128;
};

constexpr int numParameters = parameterRowCount;

// The rows of engine/ParameterRows.h as records (the vocabulary of the whole
// system: the row index is the parameter index for the host, the engine,
// programs, the MIDI map and every stored file). Constant after static
// initialisation; read from any thread without a lock.
extern const ParameterDefinition parameterDefinitions[numParameters];

// Index of the row with exactly this ID (case-sensitive), or -1.
int findParameterIndex (const juce::String& parameterID);

// (value - min) / (max - min) of the ID's row, unclamped. An ID outside the
// table converts with the fresh 0..1 range, i.e. returns the value unchanged.
float normaliseParameterValue (const juce::String& parameterID, float value);

// min + (max - min) * normalised of the ID's row, unclamped; same fallback.
float denormaliseParameterValue (const juce::String& parameterID, float normalisedValue);
