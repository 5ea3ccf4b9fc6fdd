#include "parameters/ParameterTable.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    using Set = juce::AudioChannelSet;

    juce::AudioProcessor::BusesLayout outputs (std::initializer_list<Set> buses)
    {
        juce::AudioProcessor::BusesLayout layout;
        for (const auto& bus : buses)
            layout.outputBuses.add (bus);
        return layout;
    }
}

TEST (PluginProcessor, HasTwoStereoOutputBusesAndNoInput)
{
    PluginProjectAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "MRV-II");
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "MRV-II");
    EXPECT_EQ (processor.getBus (false, 1)->getName(), "Dry Organ");
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 4);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
}

TEST (PluginProcessor, AcceptsOnlyLayoutsItCanFill)
{
    PluginProjectAudioProcessor processor;

    struct Case { juce::AudioProcessor::BusesLayout layout; bool supported; const char* what; };
    const Case cases[] = {
        { outputs ({ Set::stereo(), Set::stereo() }), true, "main and dry organ" },
        { outputs ({ Set::stereo(), Set::disabled() }), true, "main only" },
        { outputs ({ Set::quadraphonic(), Set::disabled() }), true, "4-channel main without the dry bus" },
        { outputs ({ Set::quadraphonic(), Set::stereo() }), false, "six channels in all" },
        { outputs ({ Set::mono(), Set::stereo() }), false, "mono main" },
        { outputs ({ Set::createLCR(), Set::stereo() }), false, "3-channel main" },
        { outputs ({ Set::create5point1(), Set::disabled() }), false, "more than four" },
        { outputs ({}), false, "no output bus" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.supported) << c.what;
}

TEST (PluginProcessor, CreatesTheTableParametersInOrderWithTheirRanges)
{
    PluginProjectAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterDefinitions[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (row.parameterID.toStdString());

        EXPECT_EQ (parameter->getParameterID(), row.parameterID);
        EXPECT_EQ (parameter->getName (128), row.name);
        EXPECT_EQ (parameter->getParameterIndex(), i);

        const auto& range = parameter->getNormalisableRange();
        const bool stepped = row.parameterID.startsWith ("cmb") || row.parameterID.startsWith ("btn") || row.maxValue > 1.0f;

        if (stepped)
        {
            EXPECT_EQ (range.start, row.minValue);
            EXPECT_EQ (range.end, row.maxValue);
            EXPECT_EQ (range.interval, 1.0f);
            EXPECT_TRUE (parameter->isDiscrete());
            EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        }
        else
        {
            EXPECT_EQ (range.start, 0.0f);
            EXPECT_EQ (range.end, 1.0f);
            EXPECT_EQ (range.interval, 0.001f);
            EXPECT_FLOAT_EQ (parameter->getDefaultValue(), row.defaultValue);
        }

        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << "starts at its default";
    }

    // A choice with a negative minimum still steps by whole octaves.
    auto* octave = dynamic_cast<juce::RangedAudioParameter*> (parameters[findParameterIndex ("cmb_UpperOctave")]);
    EXPECT_EQ (octave->getNormalisableRange().start, -1.0f);
    EXPECT_EQ (octave->getNumSteps(), 3);
}

TEST (PluginProcessor, StateRoundTripAndRejectedBlocks)
{
    PluginProjectAudioProcessor source;
    const int volume = findParameterIndex ("sld_Volume");
    const int generator = findParameterIndex ("cmb_Generator");
    source.getParameters()[volume]->setValueNotifyingHost (0.25f);
    source.getParameters()[generator]->setValueNotifyingHost (13.0f / 22.0f);

    juce::MemoryBlock state;
    source.getStateInformation (state);

    // The host chunk is the framework's binary XML block: magic, length, text, zero.
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (std::memcmp (state.getData(), "VC2!", 4), 0);
    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (state.getData()) + 4);
    EXPECT_EQ (state.getSize(), textLength + 9);

    PluginProjectAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (restored.getParameters()[volume]->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (restored.getParameters()[generator]->getValue(), 13.0f / 22.0f);

    // Blocks that fail the checks change nothing.
    juce::MemoryBlock wrongMagic (state);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock zeroLength (state);
    juce::ByteOrder::littleEndianInt (static_cast<char*> (zeroLength.getData()) + 4);
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    juce::MemoryBlock hugeLength (state);
    std::memset (static_cast<char*> (hugeLength.getData()) + 4, 0xFF, 3);

    PluginProjectAudioProcessor untouched;
    const float defaultVolume = untouched.getParameters()[volume]->getValue();
    untouched.setStateInformation (state.getData(), 8);
    untouched.setStateInformation (wrongMagic.getData(), (int) wrongMagic.getSize());
    untouched.setStateInformation (zeroLength.getData(), (int) zeroLength.getSize());
    untouched.setStateInformation (nullptr, 0);
    untouched.setStateInformation ("VC2!\x10\x00\x00\x00<MRVII><Prog", 22);
    EXPECT_FLOAT_EQ (untouched.getParameters()[volume]->getValue(), defaultVolume);

    // A length field past the end reads only what the block holds.
    untouched.setStateInformation (hugeLength.getData(), (int) hugeLength.getSize());
    EXPECT_FLOAT_EQ (untouched.getParameters()[volume]->getValue(), 0.25f);
}

TEST (PluginProcessor, RefusesAStateBlockWhoseTextWouldHangTheParser)
{
    // A well-formed block whose text holds a processing instruction followed
    // by text inside an element: the framework's parser would never return.
    const juce::String text = "<MRVII><Program><Parameter ID=\"sld_Volume\" Value=\"0.9\"/><?pi?>text</Program></MRVII>";
    juce::MemoryOutputStream block;
    block.write ("VC2!", 4);
    block.writeInt ((int) text.getNumBytesAsUTF8());
    block.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);

    PluginProjectAudioProcessor processor;
    juce::Array<float> before;
    for (auto* parameter : processor.getParameters())
        before.add (parameter->getValue());

    processor.setStateInformation (block.getData(), (int) block.getDataSize());

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (processor.getParameters()[i]->getValue(), before[i]) << parameterDefinitions[i].parameterID;
}
