#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace TylStandalone
{
    // Hands a device callback to the processor in slices no longer than the
    // block size the device announced when it started. A JACK server can
    // change its period while we run, and the processor was prepared for the
    // announced size only.
    //
    // prepare() runs while no callback runs (device start); render() is called
    // on the audio thread and neither allocates nor waits.
    class DeviceBlockSlicer
    {
    public:
        void prepare (int numInputChannels, int numOutputChannels, int maximumBlockSize)
        {
            sliceInputs.assign ((size_t) juce::jmax (0, numInputChannels), nullptr);
            sliceOutputs.assign ((size_t) juce::jmax (0, numOutputChannels), nullptr);
            maximumSliceLength = maximumBlockSize;
        }

        int getMaximumSliceLength() const noexcept { return maximumSliceLength; }

        // Calls renderSlice (inputs, numInputs, outputs, numOutputs, numSamples)
        // once for a callback that fits, else once per slice with the channel
        // pointers advanced. Inputs that hold a single block (the silent input
        // used while the input is muted) are passed unadvanced with every
        // slice. Channels beyond those announced at prepare() are silenced.
        template <typename RenderSlice>
        void render (const float* const* inputs, int numInputs, bool inputsHoldOneBlock,
                     float* const* outputs, int numOutputs, int numSamples,
                     RenderSlice&& renderSlice)
        {
            if (maximumSliceLength <= 0 || numSamples <= maximumSliceLength)
            {
                renderSlice (inputs, numInputs, outputs, numOutputs, numSamples);
                return;
            }

            const int slicedInputs = juce::jmin (numInputs, (int) sliceInputs.size());
            const int slicedOutputs = juce::jmin (numOutputs, (int) sliceOutputs.size());

            for (int channel = slicedOutputs; channel < numOutputs; ++channel)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);

            for (int start = 0; start < numSamples; start += maximumSliceLength)
            {
                const int length = juce::jmin (maximumSliceLength, numSamples - start);

                for (int channel = 0; channel < slicedInputs; ++channel)
                    sliceInputs[(size_t) channel] = inputsHoldOneBlock ? inputs[channel] : inputs[channel] + start;

                for (int channel = 0; channel < slicedOutputs; ++channel)
                    sliceOutputs[(size_t) channel] = outputs[channel] + start;

                renderSlice (sliceInputs.data(), slicedInputs, sliceOutputs.data(), slicedOutputs, length);
            }
        }

    private:
        std::vector<const float*> sliceInputs;
        std::vector<float*> sliceOutputs;
        int maximumSliceLength = 0;
    };
}
