// Loads the built VST3 bundle and VST2 library through JUCE's own plug-in
// hosting, as a host program would, and checks what a host sees.

#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/ScratchFolder.h"
#include "../support/StandaloneAppProcess.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wpedantic", "-Wextra")
#include <pluginterfaces/base/ipluginbase.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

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
    {
        EXPECT_EQ (description.uniqueId, (int) 0x4D525632) << "the plug-in code MRV2";
        EXPECT_EQ (description.category, "Synth");
        EXPECT_GE (plugin->getNumPrograms(), 1) << "the bank's programs, at least one";
    }
    else
    {
        EXPECT_EQ (description.category, "Instrument|Synth");
    }

    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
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

//==============================================================================
// What a VST3 host reads from the factory before it creates anything: hosts
// find a stored project's plug-in again by these class ids.

namespace
{
    // A class id as the SDK lays it out off Windows: each of the four 32-bit
    // words big-endian, so the two character codes read as text.
    std::array<char, 16> classIdBytes (juce::uint32 word1, juce::uint32 word2)
    {
        const juce::uint32 words[] = { word1, word2, 0x54796C30 /* Tyl0 */, 0x4D525632 /* MRV2 */ };
        std::array<char, 16> bytes {};

        for (size_t i = 0; i < 4; ++i)
            for (size_t byte = 0; byte < 4; ++byte)
                bytes[4 * i + byte] = (char) ((words[i] >> (24 - 8 * byte)) & 0xFF);

        return bytes;
    }

    // The bundle's library, entered the way a Linux VST3 host enters it.
    class Vst3Module
    {
    public:
        Vst3Module()
        {
            const auto library = juce::File (MRV_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/MRV-II.so");
            loaded = module.open (library.getFullPathName());

            if (loaded)
                if (auto* moduleEntry = reinterpret_cast<bool (*) (void*)> (module.getFunction ("ModuleEntry")))
                    entered = moduleEntry (module.getNativeHandle());
        }

        ~Vst3Module()
        {
            if (entered)
                if (auto* moduleExit = reinterpret_cast<bool (*)()> (module.getFunction ("ModuleExit")))
                    moduleExit();
        }

        Steinberg::IPluginFactory* getFactory()
        {
            auto* getPluginFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()> (module.getFunction ("GetPluginFactory"));
            return entered && getPluginFactory != nullptr ? getPluginFactory() : nullptr;
        }

    private:
        juce::DynamicLibrary module;
        bool loaded = false;
        bool entered = false;
    };
}

TEST (Vst3Factory, ListsTheComponentAndControllerClassesWithTheirFixedIds)
{
    Vst3Module module;
    auto* factory = module.getFactory();
    ASSERT_NE (factory, nullptr) << "ModuleEntry or GetPluginFactory missing";

    Steinberg::PFactoryInfo factoryInfo;
    ASSERT_EQ (factory->getFactoryInfo (&factoryInfo), Steinberg::kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Tylwerk");
    EXPECT_STREQ (factoryInfo.url, "https://www.tylwerk.com");
    EXPECT_STREQ (factoryInfo.email, "");
    EXPECT_EQ (factoryInfo.flags, 16) << "Unicode strings";

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    struct ExpectedClass { const char* category; juce::uint32 secondWord; };
    const ExpectedClass expectedClasses[] = {
        { "Audio Module Class", 0x9182FAEB },
        { "Component Controller Class", 0x1234ABCD },
    };

    // The framework's wrapper here has no compatibility class to add.
    ASSERT_EQ (factory2->countClasses(), 2);

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);

        const auto expectedId = classIdBytes (0xABCDEF01, expectedClasses[i].secondWord);
        EXPECT_EQ (std::memcmp (info.cid, expectedId.data(), expectedId.size()), 0);
        EXPECT_STREQ (info.category, expectedClasses[i].category);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.name, "MRV-II");
        EXPECT_EQ (info.classFlags, 2u) << "simple mode supported";
        EXPECT_STREQ (info.subCategories, "Instrument|Synth");
        EXPECT_STREQ (info.vendor, "Tylwerk");
        EXPECT_STREQ (info.version, "2.3.1");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.11");
    }

    factory2->release();
    factory->release();
}

TEST (Vst3Buses, MainOutputAndDryOrganAreStereoWithNoInput)
{
    auto format = makeFormat (PluginKind::vst3);
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, pluginPath (PluginKind::vst3));
    ASSERT_EQ (found.size(), 1);

    juce::String error;
    auto plugin = format->createInstanceFromDescription (*found[0], hostSampleRate, hostBlockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 2);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "MRV-II");
    EXPECT_EQ (plugin->getBus (false, 1)->getName(), "Dry Organ");
    EXPECT_EQ (plugin->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

//==============================================================================
// A sound stored by the standalone application ("filterState" in its
// settings file) is the same sound in both plug-ins.

namespace
{
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (PluginKind kind)
    {
        auto format = makeFormat (kind);
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, pluginPath (kind));

        if (found.size() != 1)
            return nullptr;

        juce::String error;
        return format->createInstanceFromDescription (*found[0], hostSampleRate, hostBlockSize, error);
    }

    // The processor's own state block, as the plug-in hands it to a host
    // (the VST2 bank chunk is exactly that block).
    juce::MemoryBlock processorState (juce::AudioPluginInstance& vst2Plugin)
    {
        juce::MemoryBlock state;
        juce::VSTPluginFormat::getChunkData (&vst2Plugin, state, false);
        return state;
    }

    // Gives a hosted plug-in the processor's state block the way its host
    // would: as the VST2 bank chunk, or as the VST3 component's state.
    void applyProcessorState (PluginKind kind, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
    {
        if (kind == PluginKind::vst2)
        {
            juce::VSTPluginFormat::setChunkData (&plugin, state.getData(), (int) state.getSize(), false);
            return;
        }

        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());

        juce::MemoryBlock hostBlock;
        juce::AudioProcessor::copyXmlToBinary (hostState, hostBlock);
        plugin.setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());
    }
}

TEST (StandaloneState, StoredByTheApplicationRestoresInBothPlugins)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    // A sound of the test's choosing, made with the VST2 plug-in.
    auto source = loadPlugin (PluginKind::vst2);
    ASSERT_NE (source, nullptr);

    auto sourceParameters = instrumentParameters (*source);
    ASSERT_EQ (sourceParameters.size(), expectedParameterCount);
    juce::Array<float> written;

    for (int i = 0; i < sourceParameters.size(); ++i)
    {
        auto* parameter = sourceParameters[i];
        const int steps = parameter->getNumSteps();
        const float value = steps > 1000 ? (float) ((i * 53 + 7) % 1000) / 1000.0f
                                         : (float) ((i * 5 + 1) % juce::jmax (2, steps)) / (float) juce::jmax (1, steps - 1);
        parameter->setValueNotifyingHost (value);
        written.add (parameter->getValue());
    }

    // The application starts with it stored, then stores its own at the end.
    ScratchFolder scratch;
    const auto home = scratch.getFolder();
    const auto settingsFolder = home.getChildFile (".config/Tylwerk/MRV-II");
    const auto settingsFile = settingsFolder.getChildFile ("MRV-II.settings");
    const auto globalsFile = settingsFolder.getChildFile ("MRV-II.globals");
    ASSERT_TRUE (settingsFolder.createDirectory());

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    {
        juce::PropertiesFile settings (settingsFile, options);
        settings.setValue ("filterState", processorState (*source).toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    {
        StandaloneAppProcess application (MRV_STANDALONE_APP, home);
        ASSERT_TRUE (application.waitForFile (globalsFile, 30000)) << "the application did not start";
        juce::Thread::sleep (1000);
        ASSERT_TRUE (application.terminateAndWait (30000));
        EXPECT_EQ (application.getExitCode(), 0);
    }

    juce::MemoryBlock storedByApplication;
    {
        juce::PropertiesFile settings (settingsFile, options);
        ASSERT_TRUE (storedByApplication.fromBase64Encoding (settings.getValue ("filterState")));
    }

    for (const auto kind : { PluginKind::vst3, PluginKind::vst2 })
    {
        SCOPED_TRACE (kind == PluginKind::vst3 ? "VST3" : "VST2");
        auto plugin = loadPlugin (kind);
        ASSERT_NE (plugin, nullptr);

        applyProcessorState (kind, *plugin, storedByApplication);

        const auto parameters = instrumentParameters (*plugin);
        ASSERT_EQ (parameters.size(), expectedParameterCount);

        for (int i = 0; i < expectedParameterCount; ++i)
            EXPECT_NEAR (parameters[i]->getValue(), written[i], 1.0e-6f) << parameters[i]->getName (64);
    }
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceLifetime;
    return RUN_ALL_TESTS();
}
