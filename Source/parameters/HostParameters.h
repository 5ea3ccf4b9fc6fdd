#pragma once

#include "parameters/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Switches, choices and any row whose range is not 0..1 move in whole steps in
// their own units; everything else is a 0..1 control in steps of 0.001.
bool isSteppedParameter (const ParameterDefinition& row);

// The host parameter for one row of the table, as the processor adds it: the
// row's id (version hint 0), name, range and default.
std::unique_ptr<juce::AudioProcessorValueTreeState::Parameter> createHostParameter (const ParameterDefinition& row);
