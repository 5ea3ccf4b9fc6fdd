/*
 * Gives tests an AudioProcessor with one parameter per row of parameterDefinitions, each made by
 * createHostParameter and added in row order, so a parameter's index in getParameters() is its
 * row's position. The host listens to every parameter it makes and counts, per index, the change
 * notifications each one sends. Tests look parameters up by id through findParameterIndex, read or
 * set their normalised values, and read or reset those counts. Every other processor hook does
 * nothing. writeTextFile beside it saves text byte for byte.
 */
#pragma once

#include "parameters/HostParameters.h"
#include "parameters/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// A bare processor holding the 147 table parameters made as the
// instrument's processor makes them (createHostParameter), so
// tests can drive live parameters without building the whole instrument.
// Counts the change notifications each parameter sends.
class TestParameterHost : public juce::AudioProcessor,
                          private juce::AudioProcessorParameter::Listener
{
public:
    TestParameterHost()
    {
        for (const auto& row : parameterDefinitions)
        {
            auto parameter = createHostParameter (row);
            // The listener is added before ownership passes to the processor through addParameter,
            // which then keeps the parameter alive for the host's life.
            parameter->addListener (this);
            addParameter (parameter.release());
        }
    }

    juce::AudioProcessorParameter& parameter (const juce::String& id) const
    {
        const auto index = findParameterIndex (id);
        jassert (index >= 0);
        return *getParameters()[index];
    }

    float value (const juce::String& id) const { return parameter (id).getValue(); }
    void set (const juce::String& id, float normalised) { parameter (id).setValue (normalised); }

    int notificationsFor (const juce::String& id) const
    {
        // An id whose parameter has sent nothing since the last clear has no map entry, and so
        // counts 0.
        const auto found = notifications.find (findParameterIndex (id));
        return found != notifications.end() ? found->second : 0;
    }

    int totalNotifications() const
    {
        int total = 0;
        for (const auto& entry : notifications)
            total += entry.second;
        return total;
    }

    void clearNotifications() { notifications.clear(); }

    const juce::String getName() const override { return "TestParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    // Keyed by the parameter's index, the same key notificationsFor looks up; only the calls are
    // counted, and the new value is ignored.
    void parameterValueChanged (int index, float) override { ++notifications[index]; }
    void parameterGestureChanged (int, bool) override {}

    std::map<int, int> notifications;
};

// The text's bytes as they are (juce::File::replaceWithText would turn "\n" into CR LF).
inline bool writeTextFile (const juce::File& file, const juce::String& text)
{
    // getNumBytesAsUTF8 leaves out the terminating null, so the file holds exactly the text's
    // UTF-8 bytes and nothing more.
    return file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
