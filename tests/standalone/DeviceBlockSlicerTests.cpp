/*
 * Checks a slicer that splits one long audio callback into calls no longer than the block size
 * given to prepare, handing each call channel pointers advanced to where its slice starts. It also
 * checks that a muted input passes the same silent buffer to every slice, and that output channels
 * beyond the prepared count end up silent.
 */
#include "standalone/DeviceBlockSlicer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using TylStandalone::DeviceBlockSlicer;

    // What the callback received for one slice, kept so that offsets and counts can be checked
    // after render returns.
    struct Slice
    {
        const float* firstInput;
        float* firstOutput;
        int numInputs;
        int numOutputs;
        int length;
    };
}

TEST (DeviceBlockSlicer, LongCallbacksReachTheProcessorInSlicesNoLongerThanTheDeviceBlock)
{
    constexpr int blockSize = 256;

    struct Case { int numSamples; std::vector<int> expectedLengths; };
    // Each list of lengths sums to numSamples and ends with the remainder, e.g. 600 = 256 + 256 +
    // 88.
    const Case cases[] = {
        { 256, { 256 } },
        { 100, { 100 } },
        { 512, { 256, 256 } },
        { 600, { 256, 256, 88 } },
    };

    for (const auto& [numSamples, expectedLengths] : cases)
    {
        SCOPED_TRACE (numSamples);

        juce::AudioBuffer<float> input (1, numSamples);
        juce::AudioBuffer<float> output (2, numSamples);

        DeviceBlockSlicer slicer;
        slicer.prepare (1, 2, blockSize);

        std::vector<Slice> slices;
        slicer.render (input.getArrayOfReadPointers(), 1, false, output.getArrayOfWritePointers(), 2, numSamples,
                       [&] (const float* const* ins, int numIns, float* const* outs, int numOuts, int length)
                       {
                           slices.push_back ({ ins[0], outs[0], numIns, numOuts, length });
                           // Channel 1 must be advanced by the same amount as channel 0 within
                           // each slice.
                           EXPECT_EQ (outs[1] - output.getWritePointer (1), outs[0] - output.getWritePointer (0));
                       });

        ASSERT_EQ (slices.size(), expectedLengths.size());

        // start adds up the slice lengths, so each slice must begin where the one before ended:
        // for 600 samples, at 0, 256 and 512.
        int start = 0;
        for (size_t i = 0; i < slices.size(); ++i)
        {
            EXPECT_EQ (slices[i].length, expectedLengths[i]);
            EXPECT_EQ (slices[i].numInputs, 1);
            EXPECT_EQ (slices[i].numOutputs, 2);
            EXPECT_EQ (slices[i].firstInput, input.getReadPointer (0) + start);
            EXPECT_EQ (slices[i].firstOutput, output.getWritePointer (0) + start);
            start += slices[i].length;
        }
    }
}

TEST (DeviceBlockSlicer, MutedInputIsTheSameSilentBlockInEverySlice)
{
    constexpr int blockSize = 64;
    juce::AudioBuffer<float> silence (2, blockSize);
    juce::AudioBuffer<float> output (2, 3 * blockSize);

    DeviceBlockSlicer slicer;
    slicer.prepare (2, 2, blockSize);

    int sliceCount = 0;
    // The silence buffer holds only one block, so each of the three slices must get its own
    // unadvanced pointers rather than pointers stepped through it.
    slicer.render (silence.getArrayOfReadPointers(), 2, true, output.getArrayOfWritePointers(), 2, 3 * blockSize,
                   [&] (const float* const* ins, int, float* const*, int, int)
                   {
                       EXPECT_EQ (ins[0], silence.getReadPointer (0));
                       EXPECT_EQ (ins[1], silence.getReadPointer (1));
                       ++sliceCount;
                   });

    EXPECT_EQ (sliceCount, 3);
}

TEST (DeviceBlockSlicer, OutputsBeyondThoseAnnouncedAreSilenced)
{
    constexpr int blockSize = 32;
    juce::AudioBuffer<float> output (3, 2 * blockSize);

    // Every channel is filled with 0.5, so any channel left untouched shows up as a nonzero
    // magnitude.
    for (int channel = 0; channel < 3; ++channel)
        juce::FloatVectorOperations::fill (output.getWritePointer (channel), 0.5f, 2 * blockSize);

    DeviceBlockSlicer slicer;
    slicer.prepare (0, 2, blockSize);

    // Three output channels arrive but only two were prepared, and the callback clears just those
    // two, so a zero magnitude over all channels means the slicer silenced channel 2 itself.
    slicer.render (nullptr, 0, false, output.getArrayOfWritePointers(), 3, 2 * blockSize,
                   [] (const float* const*, int, float* const* outs, int numOuts, int length)
                   {
                       EXPECT_EQ (numOuts, 2);
                       for (int channel = 0; channel < numOuts; ++channel)
                           juce::FloatVectorOperations::clear (outs[channel], length);
                   });

    EXPECT_EQ (output.getMagnitude (0, 2 * blockSize), 0.0f);
}
