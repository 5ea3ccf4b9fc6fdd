// Loads the built VST3 bundle and VST2 library through JUCE's own plug-in
// hosting, as a host program would, and checks what a host sees.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr int expectedParameterCount = 147;
    constexpr double hostSampleRate = 44100.0;
    constexpr int hostBlockSize = 512;

    enum class PluginKind { vst3, vst2 };

    std::string kindName (const testing::TestParamInfo<PluginKind>& info)
    {
        return info.param == PluginKind::vst3 ? "VST3" : "VST2";
    }

    std::unique_ptr<juce::AudioPluginFormat> makeFormat (PluginKind kind)
    {
        if (kind == PluginKind::vst3)
            return std::make_unique<juce::VST3PluginFormat>();

        return std::make_unique<juce::VSTPluginFormat>();
    }

    juce::String pluginPath (PluginKind kind)
    {
        return kind == PluginKind::vst3 ? MRV_VST3_BUNDLE : MRV_VST2_LIBRARY;
    }

    // JUCE's VST3 wrapper adds parameters of its own: MIDI controllers (so
    // VST3 hosts can pass them) and a host bypass. They are not the instrument's.
    bool isWrapperParameter (juce::AudioProcessorParameter& parameter)
    {
        const auto name = parameter.getName (64);
        return name.startsWith ("MIDI CC ") || name == "Bypass";
    }

    juce::Array<juce::AudioProcessorParameter*> instrumentParameters (juce::AudioPluginInstance& plugin)
    {
        juce::Array<juce::AudioProcessorParameter*> result;

        for (auto* parameter : plugin.getParameters())
            if (! isWrapperParameter (*parameter))
                result.add (parameter);

        return result;
    }

    // VST3 hosts address a parameter by a 31-bit hash of its string ID; VST2
    // hosts by its index. Host projects store these numbers.
    juce::String expectedHostParameterId (PluginKind kind, const juce::String& parameterId, int index)
    {
        if (kind == PluginKind::vst2)
            return juce::String (index);

        const auto hash = (juce::uint32) parameterId.hashCode() & 0x7fffffffu;
        return juce::String (hash);
    }
}

class PluginHost : public testing::TestWithParam<PluginKind>
{
protected:
    void SetUp() override
    {
        format = makeFormat (GetParam());

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, pluginPath (GetParam()));
        ASSERT_EQ (found.size(), 1) << "no plug-in found at " << pluginPath (GetParam());
        description = *found[0];

        plugin = load();
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, hostSampleRate, hostBlockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_P (PluginHost, IdentifiesItselfAsTheInstrument)
{
    EXPECT_EQ (description.name, "MRV-II");
    EXPECT_EQ (description.manufacturerName, "Tylwerk");
    EXPECT_TRUE (description.version.startsWith ("2.3.1")) << description.version;
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 4) << "main output plus the dry organ, both stereo";

    if (GetParam() == PluginKind::vst2)
        EXPECT_EQ (description.uniqueId, (int) 0x4D525632) << "the plug-in code MRV2";
    else
        EXPECT_TRUE (description.category.contains ("Synth")) << description.category;

    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->hasEditor());
}

TEST_P (PluginHost, ShowsTheParameterTableInOrder)
{
    const auto parameters = instrumentParameters (*plugin);
    ASSERT_EQ (parameters.size(), expectedParameterCount);

    // Spot rows from each group: names and host ids must never move.
    struct Row { int index; const char* id; const char* name; };
    const Row rows[] = {
        { 0, "sld_Volume", "Volume" },
        { 26, "sld_db_pd_1", "Drawbar Pedal 16'" },
        { 53, "sld_VibratoChorus", "Vibrato/Chorus Selector" },
        { 84, "sld_PercSoftLevel", "Percussion Sotf Level" },
        { 145, "btn_OrganVersion1", "Use MRV v.1.4 organ engine" },
        { 146, "sld_AmpSelection", "Amp Selection" },
    };

    for (const auto& row : rows)
    {
        auto* parameter = parameters[row.index];
        EXPECT_EQ (parameter->getName (128), row.name) << row.index;

        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), expectedHostParameterId (GetParam(), row.id, row.index)) << row.id;
    }
}

TEST_P (PluginHost, RendersBlocksWithNotesPlaying)
{
    plugin->enableAllBuses();
    plugin->prepareToPlay (hostSampleRate, hostBlockSize);

    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), hostBlockSize);
    EXPECT_EQ (buffer.getNumChannels(), 4);

    for (int block = 0; block < 20; ++block)
    {
        juce::MidiBuffer midi;

        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 17);
        if (block == 15)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 3);

        buffer.clear();
        plugin->processBlock (buffer, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < hostBlockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
    }

    plugin->releaseResources();
}

TEST_P (PluginHost, StateRoundTripRestoresEveryParameter)
{
    auto parameters = instrumentParameters (*plugin);
    ASSERT_EQ (parameters.size(), expectedParameterCount);

    // Values on each parameter's own grid: 0..1 controls step by 0.001,
    // switches and choices by whole steps.
    juce::Array<float> written;

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        const int steps = parameter->getNumSteps();
        const int step = (i * 7 + 3) % juce::jmax (2, steps);
        const float value = steps > 1000 ? (float) ((i * 37 + 11) % 1000) / 1000.0f
                                         : (float) step / (float) (steps - 1);
        parameter->setValueNotifyingHost (value);
        written.add (parameter->getValue());
    }

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    const auto restoredParameters = instrumentParameters (*restored);
    ASSERT_EQ (restoredParameters.size(), expectedParameterCount);

    for (int i = 0; i < expectedParameterCount; ++i)
        EXPECT_NEAR (restoredParameters[i]->getValue(), written[i], 1.0e-6f) << restoredParameters[i]->getName (64);
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, PluginHost, testing::Values (PluginKind::vst3, PluginKind::vst2), kindName);

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceLifetime;
    return RUN_ALL_TESTS();
}
