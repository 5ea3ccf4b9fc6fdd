#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// What the host hears of the user's changes in the window, so that its touch
// and latch automation modes record them: a drag on a knob, fader or pad is
// one gesture from press to release, with every value in between; any other
// change (a click, a choice, a typed value, a randomized sound) is a gesture
// of its own. A gesture still open when the window goes is ended then.
//
// Message thread only. The parameters belong to the processor, which
// outlives the editor that owns this.
class HostGestures
{
public:
    explicit HostGestures (const juce::Array<juce::AudioProcessorParameter*>& processorParameters);
    ~HostGestures();

    // A drag begins or ends on the parameter at index; a second begin before
    // the end, or an end without a begin, changes nothing.
    void begin (int parameterIndex);
    void end (int parameterIndex);
    void endAll();

    // The value through the host: inside the parameter's open drag, else as
    // one gesture of its own. An index outside the parameters does nothing.
    void setValue (int parameterIndex, float normalisedValue);

    bool isOpen (int parameterIndex) const;

private:
    juce::AudioProcessorParameter* parameterAt (int parameterIndex) const;

    const juce::Array<juce::AudioProcessorParameter*>& parameters;
    std::vector<int> openGestures;

    JUCE_DECLARE_NON_COPYABLE (HostGestures)
};
