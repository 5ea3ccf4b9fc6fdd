#pragma once

#include "engine/version1/OrganEngineV1WheelTables.h"
#include "parameters/ParameterTable.h"
#include "processor/PluginProcessor.h"
#include "support/ScratchConfigHome.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>
#include <vector>

// Shared by the processor's tests: a processor in a settings folder of its
// own, blocks rendered with MIDI, and the action messages it sends.
namespace processorTest
{
    // Engines built while another holds the version-1 wheel tables share them.
    inline void keepVersion1TablesAlive()
    {
        static const auto at44100 = OrganEngineV1WheelTables::acquire (44100.0f, 440.0f);
        static const auto at48000 = OrganEngineV1WheelTables::acquire (48000.0f, 440.0f);
        (void) at44100;
        (void) at48000;
    }

    // Records every action message delivered to it.
    struct MessageLog : public juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }

        int count (const juce::String& message) const
        {
            int n = 0;
            for (const auto& m : messages)
                n += m == message ? 1 : 0;
            return n;
        }

        int countStartingWith (const juce::String& prefix) const
        {
            int n = 0;
            for (const auto& m : messages)
                n += m.startsWith (prefix) ? 1 : 0;
            return n;
        }

        juce::StringArray messages;
    };

    // Delivers the action messages posted so far.
    inline void deliverMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    class ProcessorFixture
    {
    public:
        ProcessorFixture()
        {
            keepVersion1TablesAlive();
            processor = std::make_unique<PluginProjectAudioProcessor>();
        }

        ~ProcessorFixture() { processor.reset(); }

        PluginProjectAudioProcessor& get() { return *processor; }

        // As a host prepares: rate and block size first, then prepareToPlay.
        void prepare (double sampleRate, int blockSize)
        {
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
        }

        // Renders a short stretch before a note is played, past any fade of a
        // switch a test changed after prepare.
        void settle()
        {
            const auto rate = processor->getSampleRate() > 0.0 ? processor->getSampleRate() : 44100.0;
            render ((int) (rate * settleSeconds));
        }

        static constexpr double settleSeconds = 0.2;

        juce::AudioProcessorParameter& parameter (const char* id) const
        {
            return *processor->getParameters()[findParameterIndex (id)];
        }

        float value (const char* id) const { return parameter (id).getValue(); }

        // As the host or the editor sets it: listeners told, engine updated.
        void set (const char* id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }

        // A registration whose dry organ is a plain sine at the key's pitch:
        // only the 8' drawbar of each manual, no percussion, click or vibrato.
        void useSineRegistration()
        {
            for (int drawbar = 1; drawbar <= 9; ++drawbar)
            {
                const auto number = juce::String (drawbar);
                set (("sld_db_up_b" + number).toRawUTF8(), drawbar == 3 ? 1.0f : 0.0f);
                set (("sld_db_lo_b" + number).toRawUTF8(), drawbar == 3 ? 1.0f : 0.0f);
            }

            set ("sld_db_pd_1", 0.0f);
            set ("sld_db_pd_2", 1.0f);
            set ("cmb_UpperPreset", 1.0f);
            set ("cmb_LowerPreset", 1.0f);
            set ("btn_TabPercussion", 0.0f);
            set ("btn_TabVibratoUpper", 0.0f);
            set ("btn_TabVibratoLower", 0.0f);
            set ("sld_KeyClick", 0.0f);
            set ("sld_Leakage", 0.0f);
            set ("sld_Crosstalk", 0.0f);
        }

        // Renders one block of numChannels channels with the given MIDI; the
        // MIDI buffer holds the block's MIDI output afterwards.
        juce::AudioBuffer<float> render (int numSamples, juce::MidiBuffer& midi, int numChannels = 4)
        {
            juce::AudioBuffer<float> buffer (numChannels, numSamples);
            buffer.clear();
            processor->processBlock (buffer, midi);
            return buffer;
        }

        juce::AudioBuffer<float> render (int numSamples, int numChannels = 4)
        {
            juce::MidiBuffer midi;
            return render (numSamples, midi, numChannels);
        }

        // One MIDI message as the only event of a short block.
        void play (const juce::MidiMessage& message)
        {
            juce::MidiBuffer midi;
            midi.addEvent (message, 0);
            render (16, midi);
        }

    private:
        ScratchConfigHome home;   // before the processor, which reads it at construction
        std::unique_ptr<PluginProjectAudioProcessor> processor;
    };

    inline double rms (const float* samples, int count)
    {
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
            sum += (double) samples[i] * samples[i];
        return count > 0 ? std::sqrt (sum / count) : 0.0;
    }

    // The frequency of a steady tone from its rising zero crossings, with the
    // crossing times interpolated between samples.
    inline double zeroCrossingFrequency (const float* samples, int count, double sampleRate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;

        for (int i = 1; i < count; ++i)
        {
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            {
                const double t = (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);
                if (first < 0.0)
                    first = t;
                else
                    ++crossings;
                last = t;
            }
        }

        return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
    }
}
