#pragma once

#include "parameters/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The host parameter for one row of the table, as the processor adds it: the
// row's id (version hint 0), name, range and default. Switches and choices
// move in whole steps in their own units, everything else is a 0..1 control
// without a grid. A switch takes any value as switchValue has it (on for
// anything above 0), a choice as choiceStep has it (the step below), any
// other row as continuousValue has it (the value itself, within 0..1), and
// each reads back and shows its text so; the speed switch's text is the
// speed its value plays (rotarySwitchSpeed), the limiter ratio's the name of
// the ratio it plays.
std::unique_ptr<juce::AudioProcessorValueTreeState::Parameter> createHostParameter (const ParameterDefinition& row);

// A change the user makes in one step (a click, a choice, a typed value, a
// stored preset applied) as the host must hear it to record touch and latch
// automation: the gesture begins, the value is set, the gesture ends. Message
// thread; never inside a gesture already open on the parameter.
void setValueAsOneGesture (juce::AudioProcessorParameter& parameter, float normalisedValue);
