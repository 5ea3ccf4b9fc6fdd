// Loads the built VST3 bundle and VST2 library through JUCE's own plug-in
// hosting, as a host program would, and checks what a host sees.

#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/DesktopWindowSupport.h"
#include "../support/RealtimeCheck.h"
#include "../support/ScratchFolder.h"
#include "../support/X11PointerEvents.h"
#include "../support/X11WindowCapture.h"
#include "../ui/UiTestHelpers.h"
#include "../support/StandaloneAppProcess.h"
#include "../support/ProgramBankWorkerProcess.h"
#include "Vst3ConnectionProxy.h"
#include "../support/LockFileRemover.h"
#include "Vst3RestartRecorder.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wpedantic", "-Wextra")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The VST2 interface as our hosts and the plug-in are built with it (the
// framework's hosting code includes it the same way).
namespace Vst2
{
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wpedantic", "-Wextra")
#include <pluginterfaces/vst2.x/aeffectx.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

#include <gtest/gtest.h>

#include "parameters/ParameterTable.h"
#include "plugin/PluginCompatibilityInterface.h"
#include "plugin/Vst3HostFronts.h"


#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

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

    // The VST3 bundle is loaded through the recorder bundle, which lets
    // main's check see the thread of every restartComponent (see there).
    juce::String pluginPath (PluginKind kind)
    {
        return kind == PluginKind::vst3 ? MRV_RECORDED_VST3_BUNDLE : MRV_VST2_LIBRARY;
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

    // Points XDG_CONFIG_HOME at a fresh folder for one test, so that the
    // instances it loads start from a first start of their own (tests run
    // in parallel); restores the previous value afterwards.
    class ScratchConfigHome
    {
    public:
        ScratchConfigHome()
        {
            if (const char* current = std::getenv ("XDG_CONFIG_HOME"))
                previous = current;

            const auto base = juce::File::isAbsolutePath (juce::String (previous))
                                  ? juce::File (juce::String (previous))
                                  : juce::File::getSpecialLocation (juce::File::tempDirectory);
            folder = base.getChildFile ("host-" + juce::Uuid().toString());
            folder.createDirectory();
            ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~ScratchConfigHome()
        {
            if (previous.empty())
                ::unsetenv ("XDG_CONFIG_HOME");
            else
                ::setenv ("XDG_CONFIG_HOME", previous.c_str(), 1);

            folder.deleteRecursively();
        }

        juce::File getSettingsFolder() const { return folder.getChildFile ("Tylwerk/MRV-II"); }
        const juce::File& getFolder() const { return folder; }

    private:
        std::string previous;
        juce::File folder;
    };

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* parameter : instrumentParameters (plugin))
            if (parameter->getName (128) == name)
                return parameter;

        ADD_FAILURE() << "no parameter " << name;
        return nullptr;
    }

    void setParameter (juce::AudioPluginInstance& plugin, const juce::String& name, float normalisedValue)
    {
        if (auto* parameter = findParameter (plugin, name))
            parameter->setValue (normalisedValue);
    }

    // What the plug-in reports back reaches the host's parameters on the
    // message thread.
    void deliverMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    }

    // How long a test waits for what the plug-in tells the host on its
    // message thread: far beyond any load, as it returns once told.
    constexpr int hostToldDeadlineMs = 60000;

    // Runs the host's message loop until the condition holds (true) or the
    // time is up (false).
    bool dispatchUntil (std::function<bool()> condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        return true;
    }

    // The dry organ of the upper and lower manuals as a plain sine at the
    // key's pitch: only their 8' drawbars, no percussion, click, vibrato,
    // leakage or crosstalk; the pedals on 8' alone.
    void useSineRegistration (juce::AudioPluginInstance& plugin)
    {
        const char* footages[] = { "16'", "5-1/3'", "8'", "4'", "2-2/3'", "2'", "1-3/5'", "1-1/3'", "1'" };
        for (int d = 0; d < 9; ++d)
        {
            setParameter (plugin, juce::String ("Drawbar Upper B ") + footages[d], d == 2 ? 1.0f : 0.0f);
            setParameter (plugin, juce::String ("Drawbar Lower B ") + footages[d], d == 2 ? 1.0f : 0.0f);
        }

        setParameter (plugin, "Drawbar Pedal 16'", 0.0f);
        setParameter (plugin, "Drawbar Pedal 8'", 1.0f);
        setParameter (plugin, "Upper Drawbar Preset", 1.0f);
        setParameter (plugin, "Lower Drawbar Preset", 1.0f);
        setParameter (plugin, "Tab Percussion", 0.0f);
        setParameter (plugin, "Tab Vibrato Upper", 0.0f);
        setParameter (plugin, "Tab Vibrato Lower", 0.0f);
        setParameter (plugin, "Key Click", 0.0f);
        setParameter (plugin, "Leakage", 0.0f);
        setParameter (plugin, "Crosstalk", 0.0f);
    }

    // Renders blocks of the given sizes, the MIDI in the first block at
    // sample 0, and returns them joined channel by channel.
    juce::AudioBuffer<float> renderBlocks (juce::AudioPluginInstance& plugin, const std::vector<int>& sizes,
                                           std::initializer_list<juce::MidiMessage> messages = {})
    {
        int total = 0;
        for (int size : sizes)
            total += size;

        const int channels = plugin.getTotalNumOutputChannels();
        juce::AudioBuffer<float> joined (channels, total);
        int position = 0;

        for (size_t b = 0; b < sizes.size(); ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (const auto& message : messages)
                    midi.addEvent (message, 0);

            juce::AudioBuffer<float> block (channels, sizes[b]);
            block.clear();
            plugin.processBlock (block, midi);

            for (int channel = 0; channel < channels; ++channel)
                joined.copyFrom (channel, position, block, channel, 0, sizes[b]);
            position += sizes[b];
        }

        return joined;
    }

    juce::AudioBuffer<float> renderSeconds (juce::AudioPluginInstance& plugin, double seconds, int blockSize,
                                            std::initializer_list<juce::MidiMessage> messages = {})
    {
        const int blocks = juce::jmax (1, (int) std::ceil (seconds * plugin.getSampleRate() / blockSize));
        return renderBlocks (plugin, std::vector<int> ((size_t) blocks, blockSize), messages);
    }

    double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
    {
        double sum = 0.0;
        for (int i = start; i < start + count; ++i)
            sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
        return count > 0 ? std::sqrt (sum / count) : 0.0;
    }

    // The frequency of a steady tone from its rising zero crossings, with the
    // crossing times interpolated between samples.
    double zeroCrossingFrequency (const juce::AudioBuffer<float>& buffer, int channel, int start, double sampleRate)
    {
        const float* samples = buffer.getReadPointer (channel);
        double first = -1.0, last = -1.0;
        int crossings = 0;

        for (int i = start + 1; i < buffer.getNumSamples(); ++i)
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

    // The amplitude of one frequency in a stretch of a channel (Goertzel).
    double toneLevel (const juce::AudioBuffer<float>& buffer, int channel, int start, double frequency, double sampleRate)
    {
        const double coefficient = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
        double previous = 0.0, beforePrevious = 0.0;

        for (int i = start; i < buffer.getNumSamples(); ++i)
        {
            const double current = buffer.getSample (channel, i) + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }

        const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        return std::sqrt (std::max (0.0, power)) / (buffer.getNumSamples() - start);
    }

    constexpr int dryChannel = 2;   // the "Dry Organ" pair follows the main pair
    constexpr int noteA4 = 69;

    // Rendered before a note is played: past any fade of a switch set after
    // prepare.
    constexpr double settleSeconds = 0.25;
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

    // Prepared at the rate, with the sine registration, past the first fade.
    void prepareForTone (juce::AudioPluginInstance& instance, double sampleRate, int maximumBlockSize)
    {
        instance.enableAllBuses();
        instance.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        instance.prepareToPlay (sampleRate, maximumBlockSize);
        useSineRegistration (instance);
        renderSeconds (instance, settleSeconds, juce::jmin (512, maximumBlockSize));
    }

    // A fresh instance prepared for tone, with the rest of its sound set by
    // `isolate`; null when it did not load.
    std::unique_ptr<juce::AudioPluginInstance> loadForTone (const std::function<void (juce::AudioPluginInstance&)>& isolate)
    {
        auto instance = load();

        if (instance != nullptr)
        {
            prepareForTone (*instance, hostSampleRate, hostBlockSize);
            isolate (*instance);
        }

        return instance;
    }

    // What a host does when it opens a project again: a new instance given
    // the state of `original`, prepared and past the first fade; null when
    // it did not load.
    std::unique_ptr<juce::AudioPluginInstance> reopen (juce::AudioPluginInstance& original)
    {
        juce::MemoryBlock state;
        original.getStateInformation (state);

        auto restored = load();

        if (restored != nullptr)
        {
            restored->setStateInformation (state.getData(), (int) state.getSize());
            restored->enableAllBuses();
            restored->prepareToPlay (hostSampleRate, hostBlockSize);
            renderSeconds (*restored, settleSeconds, hostBlockSize);
        }

        return restored;
    }

    ScratchConfigHome home;   // before any instance is made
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
    }

    // Read back once the instrument has answered: setting the rotary brake
    // also moves the rotary speed switch.
    deliverMessages();
    auto* speedSwitch = findParameter (*plugin, "Rotary FX Speed Switch");
    auto* brake = findParameter (*plugin, "Rotary FX Brake Switch");
    ASSERT_TRUE (speedSwitch != nullptr && brake != nullptr);
    EXPECT_TRUE (dispatchUntil ([&]
                                { return (brake->getValue() > 0.0f) == (speedSwitch->getValue() == 0.5f); },
                                hostToldDeadlineMs))
        << "brake " << brake->getValue() << ", speed switch " << speedSwitch->getValue();

    for (auto* parameter : parameters)
        written.add (parameter->getValue());

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    const auto restoredParameters = instrumentParameters (*restored);
    ASSERT_EQ (restoredParameters.size(), expectedParameterCount);

    // Every value, the speed switch too: the brake moved it inside the
    // instrument, and the host heard of that.
    for (int i = 0; i < expectedParameterCount; ++i)
        EXPECT_NEAR (restoredParameters[i]->getValue(), written[i], 1.0e-6f) << restoredParameters[i]->getName (64);

    // The restored instance holds the same state, and sounds like the first.
    juce::MemoryBlock restoredState;
    restored->getStateInformation (restoredState);
    EXPECT_EQ (restoredState, state);

    std::vector<double> levels;

    for (auto* instance : { plugin.get(), restored.get() })
    {
        instance->enableAllBuses();
        instance->prepareToPlay (hostSampleRate, hostBlockSize);
        renderSeconds (*instance, settleSeconds, hostBlockSize);
        const auto played = renderSeconds (*instance, 0.5, hostBlockSize, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                                                                             juce::MidiMessage::noteOn (3, 40, (juce::uint8) 100) });
        levels.push_back (rms (played, dryChannel, played.getNumSamples() / 2, played.getNumSamples() / 2));
    }

    EXPECT_GT (levels[0], 1.0e-4);
    EXPECT_NEAR (levels[1], levels[0], levels[0] * 0.05);
}

TEST_P (PluginHost, AnUpperNoteSoundsAtItsPitchOnTheDryBusAndNoteOffReleasesIt)
{
    prepareForTone (*plugin, hostSampleRate, hostBlockSize);

    // Effects that would blur the main output leave the dry organ alone.
    setParameter (*plugin, "Overdrive", 1.0f);
    setParameter (*plugin, "Reverb", 1.0f);

    const auto held = renderSeconds (*plugin, 1.0, hostBlockSize, { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
    const int half = held.getNumSamples() / 2;
    EXPECT_NEAR (zeroCrossingFrequency (held, dryChannel, half, hostSampleRate), 440.0, 440.0 * 0.003);
    EXPECT_NEAR (zeroCrossingFrequency (held, dryChannel + 1, half, hostSampleRate), 440.0, 440.0 * 0.003);

    const double dryLevel = rms (held, dryChannel, half, half);
    EXPECT_GT (dryLevel, 0.01);
    EXPECT_GT (rms (held, 0, half, half), 0.001) << "the main output plays too";

    float mainMinusDry = 0.0f;
    for (int i = half; i < held.getNumSamples(); ++i)
        mainMinusDry = std::max (mainMinusDry, std::abs (held.getSample (0, i) - held.getSample (dryChannel, i)));
    EXPECT_GT (mainMinusDry, 0.01f) << "the effects are on the main output only";

    const auto released = renderSeconds (*plugin, 0.5, hostBlockSize, { juce::MidiMessage::noteOff (1, noteA4) });
    const int tail = released.getNumSamples() / 2;
    EXPECT_LT (rms (released, dryChannel, tail, released.getNumSamples() - tail), dryLevel * 1.0e-3);

    // Notes on a channel no manual listens to play nothing.
    const auto ignored = renderSeconds (*plugin, 0.3, hostBlockSize, { juce::MidiMessage::noteOn (4, noteA4, (juce::uint8) 100) });
    EXPECT_LT (rms (ignored, dryChannel, 0, ignored.getNumSamples()), dryLevel * 1.0e-3);
}

TEST_P (PluginHost, APedalNoteSoundsOnThePedalChannel)
{
    prepareForTone (*plugin, hostSampleRate, hostBlockSize);

    // Pedal C (MIDI 36) on its 8' drawbar: 65.4 Hz.
    const auto held = renderSeconds (*plugin, 1.0, hostBlockSize, { juce::MidiMessage::noteOn (3, 36, (juce::uint8) 100) });
    const int half = held.getNumSamples() / 2;
    EXPECT_GT (rms (held, dryChannel, half, half), 0.01);

    // The pedal's 8' drawbar mixes in upper footages, so its pitch shows as a
    // spectral line at the fundamental rather than in the zero crossings.
    const double fundamental = toneLevel (held, dryChannel, half, 65.406, hostSampleRate);
    EXPECT_GT (fundamental, 10.0 * toneLevel (held, dryChannel, half, 55.0, hostSampleRate));
    EXPECT_GT (fundamental, 10.0 * toneLevel (held, dryChannel, half, 77.78, hostSampleRate));
}

TEST_P (PluginHost, AutomatingADrawbarChangesTheLevel)
{
    prepareForTone (*plugin, hostSampleRate, hostBlockSize);
    renderSeconds (*plugin, 0.5, hostBlockSize, { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });

    auto levelAt = [this] (float drawbar)
    {
        setParameter (*plugin, "Drawbar Upper B 8'", drawbar);
        renderSeconds (*plugin, 0.2, hostBlockSize);   // the drawbar glides
        const auto steady = renderSeconds (*plugin, 0.2, hostBlockSize);
        return rms (steady, dryChannel, 0, steady.getNumSamples());
    };

    const double full = levelAt (1.0f);
    const double half = levelAt (0.5f);
    const double none = levelAt (0.0f);
    EXPECT_GT (full, 0.01);
    EXPECT_LT (half, full * 0.8);
    EXPECT_GT (half, full * 0.05);
    EXPECT_LT (none, full * 1.0e-3);
}

//==============================================================================
// Hosts draw a switch's lane as a line and may send any value of it. Whatever
// value a switch gets, it plays, reads back at the host and is stored as one
// thing: on for any value above 0. Two kinds of switch: the percussion tab,
// which acts at once, and the ring modulator, whose change waits for a fade.

namespace
{
    struct HeardSwitch
    {
        const char* name;

        // Sets the rest of the sound so that the switch is heard plainly.
        std::function<void (juce::AudioPluginInstance&)> isolate;

        // A measure of the sound that the switch moves, from a fresh note.
        std::function<double (juce::AudioPluginInstance&)> measure;
    };

    // A4 struck on the upper manual, on the dry bus from 10 ms (past the key
    // click) to 100 ms: the percussion's 4' harmonic against the 8' tone.
    double percussionShare (juce::AudioPluginInstance& instance)
    {
        const double rate = instance.getSampleRate();
        const auto struck = renderSeconds (instance, 0.1, hostBlockSize, { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
        renderSeconds (instance, 0.3, hostBlockSize, { juce::MidiMessage::noteOff (1, noteA4) });
        const int pastClick = (int) (0.01 * rate);
        return toneLevel (struck, dryChannel, pastClick, 880.0, rate) / toneLevel (struck, dryChannel, pastClick, 440.0, rate);
    }

    // A4 held: its tone on the main output against the dry bus. The ring
    // modulator's carrier has no steady part, so it takes the note's own
    // frequency out of the main output.
    double mainShareOfA4 (juce::AudioPluginInstance& instance)
    {
        const double rate = instance.getSampleRate();
        const auto held = renderSeconds (instance, 0.25, hostBlockSize, { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
        renderSeconds (instance, 0.3, hostBlockSize, { juce::MidiMessage::noteOff (1, noteA4) });
        const int half = held.getNumSamples() / 2;
        return toneLevel (held, 0, half, 440.0, rate) / toneLevel (held, dryChannel, half, 440.0, rate);
    }

    // The host sets a value; rendered past the fade a queued switch waits for.
    void hostSetsAndSettles (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter, float value)
    {
        parameter.setValue (value);
        renderSeconds (instance, settleSeconds, hostBlockSize);
    }

    // What the plug-in tells the host of a value reaches it on the message
    // thread.
    bool hostComesToRead (juce::AudioProcessorParameter& parameter, float value)
    {
        return dispatchUntil ([&]
                              { return parameter.getValue() == value; },
                              hostToldDeadlineMs);
    }

    const HeardSwitch heardSwitches[] {
        { "Tab Percussion",
          [] (juce::AudioPluginInstance& instance)
          {
              setParameter (instance, "Tab Percussion Volume", 0.0f); // normal, not soft
              setParameter (instance, "Tab Percussion Decay", 0.0f);  // slow
              setParameter (instance, "Percussion Level", 1.0f);
          },
          percussionShare },
        { "Ring Modulator ON/OFF",
          [] (juce::AudioPluginInstance& instance)
          {
              setParameter (instance, "Rotary FX ON/OFF", 0.0f);
              setParameter (instance, "Overdrive", 0.0f);
              setParameter (instance, "Reverb", 0.0f);
              setParameter (instance, "Ring Modulator Depth", 1.0f);
          },
          mainShareOfA4 },
    };
}

TEST_P (PluginHost, ASwitchPlaysReadsBackAndIsRestoredAsOnForAnyValueAboveZero)
{
    struct Case
    {
        float sent;
        bool on;
    };

    const Case cases[] { { 0.0f, false }, { 0.1f, true }, { 0.3f, true }, { 0.49f, true }, { 0.5f, true }, { 1.0f, true } };

    for (const auto& heard : heardSwitches)
    {
        SCOPED_TRACE (heard.name);
        auto original = loadForTone (heard.isolate);
        ASSERT_NE (original, nullptr);

        auto* parameter = findParameter (*original, heard.name);
        ASSERT_NE (parameter, nullptr);

        hostSetsAndSettles (*original, *parameter, 0.0f);
        const double offMeasure = heard.measure (*original);
        hostSetsAndSettles (*original, *parameter, 1.0f);
        const double onMeasure = heard.measure (*original);
        ASSERT_GT (std::abs (std::log (onMeasure / offMeasure)), std::log (4.0)) << "off " << offMeasure << ", on " << onMeasure;

        // Nearer the sound of on than of off, on a log scale.
        auto soundsOn = [&] (double measure)
        { return std::abs (std::log (measure / onMeasure)) < std::abs (std::log (measure / offMeasure)); };

        for (const auto& c : cases)
        {
            SCOPED_TRACE ("sent " + std::to_string (c.sent));
            const float held = c.on ? 1.0f : 0.0f;

            // Sent from the other end, so that each case is a change.
            hostSetsAndSettles (*original, *parameter, c.on ? 0.0f : 1.0f);
            hostSetsAndSettles (*original, *parameter, c.sent);
            EXPECT_EQ (soundsOn (heard.measure (*original)), c.on);
            EXPECT_TRUE (hostComesToRead (*parameter, held)) << "the host reads back " << parameter->getValue();

            auto restored = reopen (*original);
            ASSERT_NE (restored, nullptr);
            auto* restoredParameter = findParameter (*restored, heard.name);
            ASSERT_NE (restoredParameter, nullptr);
            EXPECT_TRUE (hostComesToRead (*restoredParameter, held)) << "restored as " << restoredParameter->getValue();
            EXPECT_EQ (soundsOn (heard.measure (*restored)), c.on) << "the restored instance";
        }
    }
}

//==============================================================================
// A host plays an automation lane by sending its value before every block,
// also while it stays put. A switch's lane held between its ends sends a
// value the switch does not hold (it holds the step it plays), so the
// wrapper passes it on every block: it must act no more than the same value
// set once. Heard on the percussion, which would be struck again and never
// decay.

namespace
{
    // Renders `seconds` in host blocks with the MIDI in the first block at
    // sample 0; with `laneHeld`, the host sets `parameter` to `value`
    // before every block, as it plays a lane.
    juce::AudioBuffer<float> renderWithLane (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter,
                                             float value, bool laneHeld, double seconds,
                                             std::initializer_list<juce::MidiMessage> messages = {})
    {
        const int blocks = juce::jmax (1, (int) std::ceil (seconds * instance.getSampleRate() / hostBlockSize));
        const int channels = instance.getTotalNumOutputChannels();
        juce::AudioBuffer<float> joined (channels, blocks * hostBlockSize);

        for (int b = 0; b < blocks; ++b)
        {
            if (laneHeld)
                parameter.setValue (value);

            juce::MidiBuffer midi;
            if (b == 0)
                for (const auto& message : messages)
                    midi.addEvent (message, 0);

            juce::AudioBuffer<float> block (channels, hostBlockSize);
            block.clear();
            instance.processBlock (block, midi);

            for (int channel = 0; channel < channels; ++channel)
                joined.copyFrom (channel, b * hostBlockSize, block, channel, 0, hostBlockSize);
        }

        return joined;
    }

    struct PercussionHeard
    {
        double attack; // just after the key (past its click)
        double late;   // 1.0 to 1.3 s after the key
    };

    // A4 struck with the tab at `value` (set once, or held on a lane from
    // before the key to its release): the percussion alone, on the dry bus.
    PercussionHeard percussionWithTab (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& tab,
                                       float value, bool laneHeld)
    {
        const double rate = instance.getSampleRate();

        // From off, so that the tab changes and the key is the first one.
        tab.setValue (0.0f);
        renderSeconds (instance, settleSeconds, hostBlockSize);
        tab.setValue (value);
        renderWithLane (instance, tab, value, laneHeld, 0.1);

        const auto struck = renderWithLane (instance, tab, value, laneHeld, 1.3,
                                            { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
        renderWithLane (instance, tab, value, laneHeld, 0.3, { juce::MidiMessage::noteOff (1, noteA4) });

        auto levelBetween = [&] (double startSeconds, double endSeconds)
        {
            const int start = (int) (startSeconds * rate);
            return rms (struck, dryChannel, start, (int) (endSeconds * rate) - start);
        };

        return { levelBetween (0.01, 0.1), levelBetween (1.0, 1.3) };
    }
}

TEST_P (PluginHost, APercussionLaneHeldBetweenItsEndsDecaysAsTheSameValueSetOnce)
{
    // The percussion alone, normal (not soft) and fast.
    const auto percussionAlone = [] (juce::AudioPluginInstance& isolated)
    {
        setParameter (isolated, "Tab Percussion Volume", 0.0f);
        setParameter (isolated, "Tab Percussion Decay", 1.0f);
        setParameter (isolated, "Percussion Level", 1.0f);
        setParameter (isolated, "Drawbar Upper B 8'", 0.0f);
    };

    auto instance = loadForTone (percussionAlone);
    ASSERT_NE (instance, nullptr);
    auto* tab = findParameter (*instance, "Tab Percussion");
    ASSERT_NE (tab, nullptr);

    // Set once to on: struck, and gone by a second later.
    const auto setOnce = percussionWithTab (*instance, *tab, 1.0f, false);
    ASSERT_GT (setOnce.attack, 0.0);
    ASSERT_LT (setOnce.late, setOnce.attack * 0.01) << "the percussion set once does not decay";

    struct Case
    {
        float value;
        bool laneHeld;
    };

    const Case cases[] { { 1.0f, true }, { 0.3f, true }, { 0.49f, true }, { 0.9f, true }, { 0.3f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.laneHeld ? "lane held at " : "set once to ") + std::to_string (c.value));
        const auto heard = percussionWithTab (*instance, *tab, c.value, c.laneHeld);

        // Struck as loud as when set once to on (within 1 dB), and it decays
        // as that does (at least 40 dB down).
        EXPECT_NEAR (heard.attack / setOnce.attack, 1.0, 0.12);
        EXPECT_LT (heard.late, heard.attack * 0.01) << "attack " << heard.attack << ", a second later " << heard.late;
    }
}

//==============================================================================
// The same for choices: whatever value a choice gets, it plays, reads back at
// the host, shows as text and is stored as one step, the one at or below the
// value. Two choices heard plainly: the upper octave (the pitch of a note)
// and the split note, 37 steps (where the keyboard splits).

namespace
{
    struct HeardChoice
    {
        const char* name;
        int lowest; // the value of step 0, in the choice's own units
        int steps;  // above the lowest

        // Sets the rest of the sound so that the choice is heard plainly.
        std::function<void (juce::AudioPluginInstance&)> isolate;

        // Whether the instance plays the given step, from fresh notes.
        std::function<bool (juce::AudioPluginInstance&, int)> playsStep;

        // Values sent (0..1) and the step each plays.
        std::vector<std::pair<float, int>> cases;
    };

    // A4 held on the upper manual: its pitch on the dry bus.
    double upperA4Pitch (juce::AudioPluginInstance& instance)
    {
        const double rate = instance.getSampleRate();
        const auto held = renderSeconds (instance, 0.3, hostBlockSize, { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
        renderSeconds (instance, 0.2, hostBlockSize, { juce::MidiMessage::noteOff (1, noteA4) });
        return zeroCrossingFrequency (held, dryChannel, held.getNumSamples() / 2, rate);
    }

    // A note struck on the upper channel: its level on the dry bus.
    double upperNoteLevel (juce::AudioPluginInstance& instance, int note)
    {
        const auto struck = renderSeconds (instance, 0.15, hostBlockSize, { juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
        renderSeconds (instance, 0.2, hostBlockSize, { juce::MidiMessage::noteOff (1, note) });
        const int half = struck.getNumSamples() / 2;
        return rms (struck, dryChannel, half, struck.getNumSamples() - half);
    }

    // Just below and above step k of a choice with `steps` steps, as 0..1.
    float belowStep (int k, int steps) { return ((float) k - 0.01f) / (float) steps; }
    float aboveStep (int k, int steps) { return ((float) k + 0.01f) / (float) steps; }

    const HeardChoice heardChoices[] {
        { "Upper Octave", -1, 2, [] (juce::AudioPluginInstance&) {},
          // -1, 0 and +1 octave: A4 at 220, 440 and 880 Hz.
          [] (juce::AudioPluginInstance& instance, int step)
          {
              const double expected = 220.0 * std::pow (2.0, step);
              return std::abs (upperA4Pitch (instance) / expected - 1.0) < 0.01;
          },
          { { 0.0f, 0 }, { 0.3f, 0 }, { belowStep (1, 2), 0 }, { 0.5f, 1 }, { aboveStep (1, 2), 1 }, { belowStep (2, 2), 1 }, { 1.0f, 2 } } },
        { "Split Note", 48, 36,
          // Below the split the upper channel plays the lower manual, which
          // has no drawbar out.
          [] (juce::AudioPluginInstance& instance)
          {
              setParameter (instance, "Split Mode", 1.0f);
              setParameter (instance, "Drawbar Lower B 8'", 0.0f);
          },
          // Split at 48 + step: that note sounds, the one below it does not.
          [] (juce::AudioPluginInstance& instance, int step)
          {
              const double atSplit = upperNoteLevel (instance, 48 + step);
              const double belowSplit = upperNoteLevel (instance, 47 + step);
              return atSplit > 1.0e-3 && belowSplit < atSplit * 1.0e-3;
          },
          { { 0.0f, 0 }, { belowStep (12, 36), 11 }, { 12.0f / 36.0f, 12 }, { aboveStep (12, 36), 12 }, { belowStep (13, 36), 12 }, { belowStep (36, 36), 35 }, { 1.0f, 36 } } },
    };
}

TEST_P (PluginHost, AChoicePlaysReadsBackShowsAndIsRestoredAsTheStepAtOrBelowItsValue)
{
    for (const auto& heard : heardChoices)
    {
        SCOPED_TRACE (heard.name);
        auto original = loadForTone (heard.isolate);
        ASSERT_NE (original, nullptr);

        auto* parameter = findParameter (*original, heard.name);
        ASSERT_NE (parameter, nullptr);

        for (const auto& [sent, step] : heard.cases)
        {
            SCOPED_TRACE ("sent " + std::to_string (sent));
            const float held = (float) step / (float) heard.steps;
            const auto text = juce::String (heard.lowest + step);

            // Sent from the other end, so that each case is a change.
            hostSetsAndSettles (*original, *parameter, step > heard.steps / 2 ? 0.0f : 1.0f);
            hostSetsAndSettles (*original, *parameter, sent);
            EXPECT_TRUE (heard.playsStep (*original, step));
            EXPECT_TRUE (hostComesToRead (*parameter, held)) << "the host reads back " << parameter->getValue();
            EXPECT_EQ (parameter->getCurrentValueAsText(), text);

            // A VST3 host may ask for the text of any value; a VST2 host
            // only for the current one's.
            if (GetParam() == PluginKind::vst3)
            {
                EXPECT_EQ (parameter->getText (sent, 64), text);
            }

            auto restored = reopen (*original);
            ASSERT_NE (restored, nullptr);
            auto* restoredParameter = findParameter (*restored, heard.name);
            ASSERT_NE (restoredParameter, nullptr);
            EXPECT_TRUE (hostComesToRead (*restoredParameter, held)) << "restored as " << restoredParameter->getValue();
            EXPECT_TRUE (heard.playsStep (*restored, step)) << "the restored instance";
        }
    }
}

//==============================================================================
// Continuous rows keep the value a host sends, to the last bit: it plays,
// reads back at the host and is stored as sent. Heard on the speed switch,
// whose thresholds (slow below 0.25, fast above 0.75) a value within a hair
// of them must play on the side it lies, and on the volume, by level.

namespace
{
    // The horn alone, as fast as it can change speed: no front stop (a stop
    // halts at once), the shortest ramps, and the bass rotor unmodulated.
    void isolateTheHorn (juce::AudioPluginInstance& instance)
    {
        setParameter (instance, "Rotary FX Front Stop", 0.0f);
        setParameter (instance, "Rotary FX Memphis Style", 1.0f);

        for (const char* ramp : { "Horn Ramp Up", "Horn Ramp Down", "Bass Ramp Up", "Bass Ramp Down" })
            setParameter (instance, ramp, 0.0f);
    }

    // The level of a stretch of a channel under a Hann window: a steady
    // tone's level to within far less than 1e-5, wherever its periods fall.
    double hannLevel (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
    {
        double sum = 0.0, weights = 0.0;

        for (int i = 0; i < count; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (i + 0.5) / count);
            const double x = buffer.getSample (channel, start + i);
            sum += w * x * x;
            weights += w;
        }

        return std::sqrt (sum / weights);
    }

    // The speed the horn turns at, named as the host shows it, heard on A6 held for 1.5 s (past any
    // change of speed) and then for 1.2 s: at stop the tone's level moves by
    // a few per cent at most, where a turning horn moves it by most of
    // itself; at fast it comes back every turn of the horn (6.9 Hz), where
    // at slow (0.77 Hz) it has moved on as far as half that time ago.
    const char* hornSpeedHeard (juce::AudioPluginInstance& instance)
    {
        constexpr int noteA6 = 93;
        const double rate = instance.getSampleRate();
        renderSeconds (instance, 1.5, hostBlockSize, { juce::MidiMessage::noteOn (1, noteA6, (juce::uint8) 100) });
        const auto held = renderSeconds (instance, 1.2, hostBlockSize);
        renderSeconds (instance, 0.2, hostBlockSize, { juce::MidiMessage::noteOff (1, noteA6) });

        const int window = (int) (0.01 * rate);
        const int fastTurn = juce::roundToInt (rate / 6.9);
        const auto level = [&] (int start)
        { return hannLevel (held, 0, start, window); };

        double smallest = 1.0e30, largest = 0.0, afterATurn = 0.0, afterHalfATurn = 0.0;

        for (int start = 0; start + fastTurn + window <= held.getNumSamples(); start += window / 2)
        {
            smallest = std::min (smallest, level (start));
            largest = std::max (largest, level (start));
            afterATurn += std::abs (level (start + fastTurn) - level (start));
            afterHalfATurn += std::abs (level (start + fastTurn / 2) - level (start));
        }

        if (largest - smallest < 0.3 * largest)
            return "Stop";

        return afterATurn < 0.5 * afterHalfATurn ? "Fast" : "Slow";
    }

    // Nothing between the dry organ and the volume but linear filters.
    void isolateTheVolume (juce::AudioPluginInstance& instance)
    {
        setParameter (instance, "Rotary FX ON/OFF", 0.0f);
        setParameter (instance, "Overdrive", 0.0f);
        setParameter (instance, "Reverb", 0.0f);
    }

    // The main output's A4 against the dry organ's, past the volume's glide.
    double volumeHeard (juce::AudioPluginInstance& instance)
    {
        const auto held = renderSeconds (instance, 0.5, hostBlockSize, { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
        renderSeconds (instance, 0.2, hostBlockSize, { juce::MidiMessage::noteOff (1, noteA4) });
        const int start = held.getNumSamples() / 3;
        const int count = held.getNumSamples() - start;
        return hannLevel (held, 0, start, count) / hannLevel (held, dryChannel, start, count);
    }
}

TEST_P (PluginHost, ASpeedSwitchValueBesideAThresholdPlaysReadsBackShowsAndIsRestoredOnItsSide)
{
    struct Case
    {
        float sent;
        const char* speed; // as the host shows it
        float from;        // the position before, so that each case is a change
        float position;    // of that speed
    };

    const Case cases[] {
        { 0.2497f, "Slow", 0.5f, 0.0f },
        { 0.2503f, "Stop", 0.0f, 0.5f },
        { 0.7497f, "Stop", 1.0f, 0.5f },
        { 0.7503f, "Fast", 0.5f, 1.0f },
    };

    auto original = loadForTone (isolateTheHorn);
    ASSERT_NE (original, nullptr);
    auto* parameter = findParameter (*original, "Rotary FX Speed Switch");
    ASSERT_NE (parameter, nullptr);

    // The measure tells the three positions apart.
    for (const auto& [position, speed] : { std::pair (0.0f, "Slow"), std::pair (0.5f, "Stop"), std::pair (1.0f, "Fast") })
    {
        hostSetsAndSettles (*original, *parameter, position);
        ASSERT_STREQ (hornSpeedHeard (*original), speed) << "at " << position;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("sent " + std::to_string (c.sent));
        const juce::String text (c.speed);

        hostSetsAndSettles (*original, *parameter, c.from);
        hostSetsAndSettles (*original, *parameter, c.sent);
        EXPECT_STREQ (hornSpeedHeard (*original), c.speed);
        EXPECT_TRUE (hostComesToRead (*parameter, c.sent)) << "the host reads back " << parameter->getValue();
        EXPECT_EQ (parameter->getCurrentValueAsText(), text);

        // A VST3 host may ask for the text of any value; a VST2 host
        // only for the current one's.
        if (GetParam() == PluginKind::vst3)
        {
            EXPECT_EQ (parameter->getText (c.sent, 64), text);
        }

        // Restored, the brake (stored with the switch) puts the switch at
        // the position of the speed it plays: released, it returns the
        // switch to its end; applied, to the middle.
        auto restored = reopen (*original);
        ASSERT_NE (restored, nullptr);
        auto* restoredParameter = findParameter (*restored, "Rotary FX Speed Switch");
        ASSERT_NE (restoredParameter, nullptr);
        EXPECT_TRUE (hostComesToRead (*restoredParameter, c.position)) << "restored as " << restoredParameter->getValue();
        EXPECT_EQ (restoredParameter->getCurrentValueAsText(), text);
        EXPECT_STREQ (hornSpeedHeard (*restored), c.speed) << "the restored instance";
    }
}

TEST_P (PluginHost, AContinuousRowPlaysReadsBackAndIsRestoredAsSentToTheLastBit)
{
    auto original = loadForTone (isolateTheVolume);
    ASSERT_NE (original, nullptr);
    auto* volume = findParameter (*original, "Volume");
    ASSERT_NE (volume, nullptr);

    // 0.7574 lies 0.0004 beside 0.757, a level 0.05 % lower: the measure
    // hears that.
    constexpr float sent = 0.7574f;
    hostSetsAndSettles (*original, *volume, 0.757f);
    const double besideIt = volumeHeard (*original);
    hostSetsAndSettles (*original, *volume, sent);
    const double played = volumeHeard (*original);
    ASSERT_GT (std::abs (besideIt / played - 1.0), 2.0e-4) << besideIt << " and " << played;

    EXPECT_TRUE (hostComesToRead (*volume, sent)) << "the host reads back " << volume->getValue();
    EXPECT_EQ (volume->getCurrentValueAsText(), "0.757");

    auto restored = reopen (*original);
    ASSERT_NE (restored, nullptr);
    auto* restoredVolume = findParameter (*restored, "Volume");
    ASSERT_NE (restoredVolume, nullptr);
    EXPECT_TRUE (hostComesToRead (*restoredVolume, sent)) << "restored as " << restoredVolume->getValue();
    EXPECT_NEAR (volumeHeard (*restored) / played, 1.0, 2.0e-5) << "the restored instance";
}

TEST_P (PluginHost, AProgramChangeSwitchesPrograms)
{
    // A bank of three programs, two of them with MIDI program numbers. No
    // rotary, drive or reverb: the output level is steady while a key is held.
    const juce::String steadyOutput ("    <Parameter ID=\"btn_RotaryOnOff\" Value=\"0\"/>\r\n"
                                     "    <Parameter ID=\"sld_Drive\" Value=\"0\"/>\r\n"
                                     "    <Parameter ID=\"sld_Reverb\" Value=\"0\"/>\r\n");
    plugin.reset();
    const auto bank = home.getSettingsFolder().getChildFile ("MRVII.programs");
    ASSERT_TRUE (bank.replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MRVII>\r\n"
        "  <Program ID=\"0\" Name=\"First\" Description=\"\" Favorite=\"0\" ProgramChange=\"-1\">\r\n"
        "    <Parameter ID=\"sld_Volume\" Value=\"0.2\"/>\r\n" + steadyOutput + "  </Program>\r\n"
        "  <Program ID=\"1\" Name=\"Second\" Description=\"\" Favorite=\"0\" ProgramChange=\"12\">\r\n"
        "    <Parameter ID=\"sld_Volume\" Value=\"0.7\"/>\r\n" + steadyOutput + "  </Program>\r\n"
        "  <Program ID=\"2\" Name=\"Third\" Description=\"\" Favorite=\"0\" ProgramChange=\"13\">\r\n"
        "    <Parameter ID=\"sld_Volume\" Value=\"0.4\"/>\r\n" + steadyOutput + "  </Program>\r\n"
        "</MRVII>\r\n"));

    plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (hostSampleRate, hostBlockSize);
    auto* volume = findParameter (*plugin, "Volume");
    ASSERT_NE (volume, nullptr);
    EXPECT_NEAR (volume->getValue(), 0.2f, 1.0e-6f) << "program 0 plays at start";

    // Heard: the programs differ in volume only; each level is taken with a
    // note played after the change.
    auto levelAfter = [this] (std::initializer_list<juce::MidiMessage> programChange)
    {
        renderBlocks (*plugin, { hostBlockSize }, programChange);
        renderSeconds (*plugin, settleSeconds, hostBlockSize);
        const auto held = renderSeconds (*plugin, 0.4, hostBlockSize, { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
        renderBlocks (*plugin, { hostBlockSize }, { juce::MidiMessage::allNotesOff (1) });
        return rms (held, 0, held.getNumSamples() / 2, held.getNumSamples() / 2);
    };

    // MIDI program changes on the upper channel, in every format.
    const double first = levelAfter ({});
    const double second = levelAfter ({ juce::MidiMessage::programChange (1, 12) });
    const double third = levelAfter ({ juce::MidiMessage::programChange (1, 13) });
    const double otherChannel = levelAfter ({ juce::MidiMessage::programChange (2, 12) });
    EXPECT_GT (first, 0.0001);
    EXPECT_GT (second, third * 1.2);
    EXPECT_GT (third, first * 1.2);
    EXPECT_NEAR (otherChannel, third, third * 0.05) << "program changes on other channels are ignored";

    if (GetParam() == PluginKind::vst2)
    {
        // VST2 hosts select by index and list the bank.
        deliverMessages();
        EXPECT_NEAR (volume->getValue(), 0.4f, 1.0e-6f);
        EXPECT_EQ (plugin->getNumPrograms(), 3);
        EXPECT_EQ (plugin->getProgramName (1), "Second");
        plugin->setCurrentProgram (1);
        EXPECT_EQ (plugin->getCurrentProgram(), 1);
        EXPECT_NEAR (volume->getValue(), 0.7f, 1.0e-6f);
    }
    else
    {
        EXPECT_LE (plugin->getNumPrograms(), 1) << "VST3 hosts get no program list";
    }
}

TEST_P (PluginHost, HostRatesAndBlockSizes)
{
    // Blocks of every size up to the largest announced, varying from one
    // block to the next: odd sizes leave hold runs open across boundaries.
    const std::vector<int> varying { 1, 4096, 7, 2, 333, 64, 1, 3, 1000, 512, 5, 4095, 17 };

    // Rates that are no whole multiple of the engine's are resampled, and the
    // host learns of the resampler's delay.
    std::map<double, double> pitchAt;

    for (const double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 50000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        prepareForTone (*instance, rate, 4096);
        deliverMessages();
        const bool wholeMultiple = rate == 44100.0 || rate == 48000.0 || rate == 96000.0;
        EXPECT_EQ (instance->getLatencySamples() > 0, ! wholeMultiple) << instance->getLatencySamples();

        auto rendered = renderBlocks (*instance, varying, { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
        while (rendered.getNumSamples() < (int) rate)
        {
            const auto more = renderBlocks (*instance, varying);
            const int start = rendered.getNumSamples();
            rendered.setSize (rendered.getNumChannels(), start + more.getNumSamples(), true);
            for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
                rendered.copyFrom (channel, start, more, channel, 0, more.getNumSamples());
        }

        const int half = rendered.getNumSamples() / 2;
        const double hz = zeroCrossingFrequency (rendered, dryChannel, half, rate);
        EXPECT_NEAR (hz, 440.0, 440.0 * 0.003);
        pitchAt[rate] = hz;

        // At 96 kHz the 48 kHz engine's every sample is output twice, on
        // every channel and across every block boundary above.
        if (rate == 96000.0)
        {
            int unpaired = 0;
            for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
                for (int i = 0; i + 1 < rendered.getNumSamples(); i += 2)
                    unpaired += rendered.getSample (channel, i) != rendered.getSample (channel, i + 1) ? 1 : 0;
            EXPECT_EQ (unpaired, 0);
        }
    }

    // Resampling keeps the pitch the 44.1 kHz engine plays (the wheels' own
    // tuning), within 2 cents.
    for (const double rate : { 22050.0, 32000.0, 50000.0 })
        EXPECT_NEAR (1200.0 * std::log2 (pitchAt[rate] / pitchAt[44100.0]), 0.0, 2.0) << rate;
}

TEST_P (PluginHost, ALongRenderStaysFiniteAndFreeOfDenormals)
{
    plugin->enableAllBuses();
    plugin->prepareToPlay (hostSampleRate, hostBlockSize);

    // Every effect with a decaying tail, and a full chord with pedals, then
    // a long release into silence, where filter and reverb states decay.
    setParameter (*plugin, "Overdrive", 0.8f);
    setParameter (*plugin, "Reverb", 1.0f);
    setParameter (*plugin, "Delay Level", 0.8f);
    setParameter (*plugin, "Delay Feedback", 0.9f);
    setParameter (*plugin, "Spring Reverb Level", 1.0f);
    setParameter (*plugin, "Digital Reverb Decay", 1.0f);
    renderSeconds (*plugin, settleSeconds, hostBlockSize);

    auto played = renderSeconds (*plugin, 2.0, hostBlockSize, {
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100),
        juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100),
        juce::MidiMessage::noteOn (2, 48, (juce::uint8) 100), juce::MidiMessage::noteOn (2, 55, (juce::uint8) 100),
        juce::MidiMessage::noteOn (3, 36, (juce::uint8) 100) });
    EXPECT_GT (rms (played, 0, 0, played.getNumSamples()), 0.01);

    auto check = [] (const juce::AudioBuffer<float>& buffer)
    {
        int bad = 0;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto kind = std::fpclassify (buffer.getSample (channel, i));
                bad += kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL ? 1 : 0;
            }
        return bad;
    };

    EXPECT_EQ (check (played), 0);

    const auto tail = renderSeconds (*plugin, 30.0, hostBlockSize, { juce::MidiMessage::allNotesOff (1),
                                                                     juce::MidiMessage::allNotesOff (2),
                                                                     juce::MidiMessage::allNotesOff (3) });
    EXPECT_EQ (check (tail), 0);
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, PluginHost, testing::Values (PluginKind::vst3, PluginKind::vst2), kindName);

//==============================================================================
// The older organ engine, chosen the three ways a musician chooses it: by its
// parameter, by a program that uses it and by a host restoring a state that
// holds it. The choice fades the output out and in again (150 ms in all); a
// chord played 213 ms after it must sound at once, in every run, whether the
// host plays in real time (its audio thread rendering while the choice comes
// from the message thread) or renders faster than real time.

namespace
{
    enum class OlderEngineChoice { parameter, program, hostState };

    std::string choiceName (const testing::TestParamInfo<std::tuple<PluginKind, OlderEngineChoice>>& info)
    {
        const auto choice = std::get<1> (info.param);
        return std::string (std::get<0> (info.param) == PluginKind::vst3 ? "VST3" : "VST2")
             + (choice == OlderEngineChoice::parameter ? "_ByParameter"
                : choice == OlderEngineChoice::program ? "_ByProgram"
                                                       : "_ByHostState");
    }

    // The factory programs that play the older engine.
    constexpr int olderEnginePrograms[] { 93, 94, 95 };

    constexpr double chordAfterChoiceSeconds = 0.213;
    constexpr double fadeSeconds = 0.05;        // the switch's fade-in: the chord is heard within it
    constexpr double chordSeconds = 0.1;
    constexpr int realTimeRuns = 4;
    constexpr int fasterRuns = 8;

    // What a musician hears of a chord whose first 50 ms stay below this
    // level (-60 dBFS RMS) is nothing.
    constexpr double audibleRms = 1.0e-3;

    const std::array<juce::MidiMessage, 3> chordCEG { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                                                      juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100),
                                                      juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100) };

    // How a run chooses the engine: on the host's message thread, or as MIDI
    // in the next block the audio thread renders (a program change).
    struct EngineChoiceAction
    {
        std::function<void (juce::AudioPluginInstance&)> onMessageThread;
        std::vector<juce::MidiMessage> asMidi;
    };

    // Renders a prepared instance: a settling stretch, then the choice, then
    // the chord 213 ms after it at the first sample of a block. In real time
    // a thread of its own plays the audio thread, paced by the clock, while
    // this (the message) thread makes the choice whenever it gets to it (a
    // choice made during a block counts from that block's start, so the
    // chord may come up to a block earlier, still well after the fade).
    juce::AudioBuffer<float> playChordAfterChoice (juce::AudioPluginInstance& instance, const EngineChoiceAction& choice, bool realTime,
                                                   double delaySeconds = chordAfterChoiceSeconds, double lengthSeconds = chordSeconds)
    {
        const double rate = instance.getSampleRate();
        const int settleSamples = (int) (settleSeconds * rate);
        const int delaySamples = (int) std::lround (delaySeconds * rate);
        const int chordSamples = (int) (lengthSeconds * rate);
        const int channels = instance.getTotalNumOutputChannels();

        juce::AudioBuffer<float> chordOutput (channels, chordSamples);   // every channel, from the chord's first sample
        chordOutput.clear();

        std::atomic<int> rendered { 0 };
        std::atomic<int> choiceAt { -1 };       // the first sample after the choice
        std::atomic<bool> midiChoiceWanted { false };

        auto audioThread = [&]
        {
            const auto start = std::chrono::steady_clock::now();
            int chordAt = -1;
            int chordWritten = 0;

            while (chordWritten < chordSamples)
            {
                const int position = rendered.load();
                juce::MidiBuffer midi;

                if (midiChoiceWanted.exchange (false))
                {
                    for (const auto& message : choice.asMidi)
                        midi.addEvent (message, 0);
                    choiceAt.store (position);
                }

                if (chordAt < 0 && choiceAt.load() >= 0)
                    chordAt = choiceAt.load() + delaySamples;

                // Blocks of the host's size, but one ends where the chord starts.
                int length = hostBlockSize;
                if (chordAt >= 0 && position < chordAt)
                    length = std::min (length, chordAt - position);
                if (position == chordAt)
                    for (const auto& message : chordCEG)
                        midi.addEvent (message, 0);

                juce::AudioBuffer<float> block (channels, length);
                block.clear();
                instance.processBlock (block, midi);

                if (chordAt >= 0 && position >= chordAt)
                {
                    const int count = std::min (length, chordSamples - chordWritten);
                    for (int channel = 0; channel < channels; ++channel)
                        chordOutput.copyFrom (channel, chordWritten, block, channel, 0, count);
                    chordWritten += count;
                }

                rendered.store (position + length);

                if (realTime)
                    std::this_thread::sleep_until (start + std::chrono::duration<double> ((position + length) / rate));
            }
        };

        auto choose = [&]
        {
            if (choice.onMessageThread)
            {
                choice.onMessageThread (instance);
                choiceAt.store (rendered.load());
            }
            else
            {
                midiChoiceWanted.store (true);
            }
        };

        if (realTime)
        {
            std::thread renderer (audioThread);
            while (rendered.load() < settleSamples)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            choose();
            renderer.join();
        }
        else
        {
            // The same blocks on this thread: settle, choose, play.
            while (rendered.load() < settleSamples)
            {
                juce::AudioBuffer<float> block (channels, hostBlockSize);
                block.clear();
                juce::MidiBuffer midi;
                instance.processBlock (block, midi);
                rendered.store (rendered.load() + hostBlockSize);
            }
            choose();
            audioThread();
        }

        return chordOutput;
    }

    // The bank a first start writes, with the older engine's programs given
    // MIDI program numbers equal to their places, as a musician numbers them
    // on the program page to reach them from a VST3 host.
    void numberOlderEnginePrograms (const juce::File& bankFile)
    {
        auto bank = juce::parseXML (bankFile);
        ASSERT_NE (bank, nullptr) << bankFile.getFullPathName();

        for (auto* program : bank->getChildWithTagNameIterator ("Program"))
            for (const int number : olderEnginePrograms)
                if (program->getIntAttribute ("ID", -1) == number)
                    program->setAttribute ("ProgramChange", number);

        ASSERT_TRUE (bank->writeTo (bankFile));
    }
}

class OlderEngineChoices : public testing::TestWithParam<std::tuple<PluginKind, OlderEngineChoice>>
{
protected:
    void SetUp() override
    {
        format = makeFormat (kind());

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, pluginPath (kind()));
        ASSERT_EQ (found.size(), 1) << "no plug-in found at " << pluginPath (kind());
        description = *found[0];

        // A first start writes the factory bank into the settings folder.
        ASSERT_NE (load(), nullptr);
        if (kind() == PluginKind::vst3 && choice() != OlderEngineChoice::parameter)
            numberOlderEnginePrograms (home.getSettingsFolder().getChildFile ("MRVII.programs"));
    }

    PluginKind kind() const { return std::get<0> (GetParam()); }
    OlderEngineChoice choice() const { return std::get<1> (GetParam()); }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, hostSampleRate, hostBlockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadPrepared()
    {
        auto instance = load();
        if (instance != nullptr)
        {
            instance->enableAllBuses();
            instance->prepareToPlay (hostSampleRate, hostBlockSize);
        }
        return instance;
    }

    // A program chosen the way the host's format lets a musician choose it:
    // from the host's program list (VST2), or by a MIDI program change (VST3,
    // whose hosts get no program list).
    EngineChoiceAction programChoice (int program) const
    {
        if (kind() == PluginKind::vst2)
            return { [program] (juce::AudioPluginInstance& instance) { instance.setCurrentProgram (program); }, {} };

        return { {}, { juce::MidiMessage::programChange (1, program) } };
    }

    // The state a host stores while the program plays.
    juce::MemoryBlock stateOfProgram (int program)
    {
        auto source = loadPrepared();
        if (source == nullptr)
            return {};

        const auto action = programChoice (program);
        if (action.onMessageThread)
            action.onMessageThread (*source);

        juce::AudioBuffer<float> block (source->getTotalNumOutputChannels(), hostBlockSize);
        juce::MidiBuffer midi;
        for (const auto& message : action.asMidi)
            midi.addEvent (message, 0);
        source->processBlock (block, midi);
        deliverMessages();

        juce::MemoryBlock state;
        source->getStateInformation (state);
        return state;
    }

    EngineChoiceAction actionForRun (int run)
    {
        const int program = olderEnginePrograms[run % 3];

        if (choice() == OlderEngineChoice::parameter)
            return { [] (juce::AudioPluginInstance& instance) { setParameter (instance, "Use MRV v.1.4 organ engine", 1.0f); }, {} };

        if (choice() == OlderEngineChoice::program)
            return programChoice (program);

        if (states.empty())
            for (const int source : olderEnginePrograms)
                states.push_back (stateOfProgram (source));

        const auto state = states[(size_t) (run % 3)];
        return { [state] (juce::AudioPluginInstance& instance) { instance.setStateInformation (state.getData(), (int) state.getSize()); }, {} };
    }

    ScratchConfigHome home;   // before any instance is made
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::vector<juce::MemoryBlock> states;
};

TEST_P (OlderEngineChoices, AChordRightAfterTheChoiceSoundsWithinTheFadeInEveryRun)
{
    for (int run = 0; run < realTimeRuns + fasterRuns; ++run)
    {
        const bool realTime = run < realTimeRuns;
        SCOPED_TRACE ("run " + std::to_string (run) + (realTime ? " (real time)" : " (faster than real time)"));

        const auto action = actionForRun (run);
        auto instance = loadPrepared();
        ASSERT_NE (instance, nullptr);

        const auto played = playChordAfterChoice (*instance, action, realTime);
        const int fadeSamples = (int) (fadeSeconds * hostSampleRate);

        const double main = std::max (rms (played, 0, 0, fadeSamples), rms (played, 1, 0, fadeSamples));
        const double dry = rms (played, dryChannel, 0, fadeSamples);
        EXPECT_GT (main, audibleRms) << "main output";
        EXPECT_GT (dry, audibleRms) << "dry organ";
    }
}

// Keys struck while the choice fades the output out (in the block that makes
// the choice, or up to 100 ms later) are held across the change of organ and
// sound once the output fades in again.
TEST_P (OlderEngineChoices, AChordStruckDuringTheFadeSoundsWhenItEnds)
{
    constexpr double heldSeconds = 0.6;
    constexpr double pastTheFadeSeconds = 0.3;   // the fade ends 150 ms after the choice at the latest

    for (const double delay : { 0.0, 0.02, 0.05, 0.1 })
    {
        for (int run = 0; run < 3; ++run)
        {
            SCOPED_TRACE ("chord " + std::to_string ((int) (delay * 1000)) + " ms after the choice, run " + std::to_string (run));

            const auto action = actionForRun (run);
            auto instance = loadPrepared();
            ASSERT_NE (instance, nullptr);

            const auto played = playChordAfterChoice (*instance, action, false, delay, heldSeconds);
            const int from = (int) (pastTheFadeSeconds * hostSampleRate);
            const int count = played.getNumSamples() - from;

            EXPECT_GT (std::max (rms (played, 0, from, count), rms (played, 1, from, count)), audibleRms) << "main output";
            EXPECT_GT (rms (played, dryChannel, from, count), audibleRms) << "dry organ";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, OlderEngineChoices,
                          testing::Combine (testing::Values (PluginKind::vst3, PluginKind::vst2),
                                            testing::Values (OlderEngineChoice::parameter, OlderEngineChoice::program,
                                                             OlderEngineChoice::hostState)),
                          choiceName);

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

TEST (Vst3Factory, ListsTheComponentControllerAndCompatibilityClassesWithTheirFixedIds)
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

    Steinberg::IPluginFactory3* factory3 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory3::iid, reinterpret_cast<void**> (&factory3)), Steinberg::kResultOk);
    ASSERT_NE (factory3, nullptr);

    struct ExpectedClass { const char* category; juce::uint32 secondWord; juce::uint32 classFlags; const char* subCategories; };
    const ExpectedClass expectedClasses[] = {
        { "Audio Module Class",         0x9182FAEB, 2, "Instrument|Synth" },   // 2: simple mode supported
        { "Component Controller Class", 0x1234ABCD, 2, "Instrument|Synth" },
        { "Plugin Compatibility Class", 0xC0DEF00D, 0, "" },
    };

    ASSERT_EQ (factory2->countClasses(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& expected = expectedClasses[i];
        const auto expectedId = classIdBytes (0xABCDEF01, expected.secondWord);

        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);
        EXPECT_EQ (std::memcmp (info.cid, expectedId.data(), expectedId.size()), 0);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.name, "MRV-II");
        EXPECT_EQ (info.classFlags, expected.classFlags);
        EXPECT_STREQ (info.subCategories, expected.subCategories);
        EXPECT_STREQ (info.vendor, "Tylwerk");
        EXPECT_STREQ (info.version, "2.3.1");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.11");

        // The older and the Unicode records say the same.
        Steinberg::PClassInfo plain;
        ASSERT_EQ (factory->getClassInfo (i, &plain), Steinberg::kResultOk);
        EXPECT_EQ (std::memcmp (plain.cid, expectedId.data(), expectedId.size()), 0);
        EXPECT_STREQ (plain.category, expected.category);

        Steinberg::PClassInfoW wide;
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &wide), Steinberg::kResultOk);
        EXPECT_EQ (std::memcmp (wide.cid, expectedId.data(), expectedId.size()), 0);
        EXPECT_STREQ (wide.category, expected.category);
        EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (wide.name))), "MRV-II");
        EXPECT_EQ (wide.classFlags, expected.classFlags);
    }

    // Past the end: refused, not read out of bounds.
    Steinberg::PClassInfo2 beyond;
    EXPECT_NE (factory2->getClassInfo2 (3, &beyond), Steinberg::kResultOk);
    EXPECT_NE (factory2->getClassInfo2 (-1, &beyond), Steinberg::kResultOk);

    factory3->release();
    factory2->release();
    factory->release();
}

namespace
{
    // A host's stream for the compatibility answer: keeps what is written,
    // or takes nothing at all.
    class CapturingStream final : public Steinberg::IBStream
    {
    public:
        explicit CapturingStream (bool takesBytes = true) : acceptsWrites (takesBytes) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::tresult PLUGIN_API read (void*, Steinberg::int32, Steinberg::int32* bytesRead) override
        {
            if (bytesRead != nullptr)
                *bytesRead = 0;
            return Steinberg::kResultFalse;
        }

        Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 bytes, Steinberg::int32* bytesWritten) override
        {
            if (! acceptsWrites)
            {
                if (bytesWritten != nullptr)
                    *bytesWritten = 0;
                return Steinberg::kResultFalse;
            }

            text.append (static_cast<const char*> (buffer), (size_t) bytes);

            if (bytesWritten != nullptr)
                *bytesWritten = bytes;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API seek (Steinberg::int64, Steinberg::int32, Steinberg::int64*) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* position) override
        {
            *position = (Steinberg::int64) text.size();
            return Steinberg::kResultOk;
        }

        std::string text;

    private:
        bool acceptsWrites;
    };
}

TEST (Vst3Factory, TheCompatibilityObjectAnswersThatTheInstrumentReplacesNothing)
{
    Vst3Module module;
    auto* factory = module.getFactory();
    ASSERT_NE (factory, nullptr);

    // Found as a host finds it: by its category.
    int compatibilityClass = -1;

    for (int i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info;
        if (factory->getClassInfo (i, &info) == Steinberg::kResultOk
            && std::strcmp (info.category, Vst3Glue::pluginCompatibilityCategory) == 0)
            compatibilityClass = i;
    }

    ASSERT_EQ (compatibilityClass, 2);
    Steinberg::PClassInfo info;
    ASSERT_EQ (factory->getClassInfo (compatibilityClass, &info), Steinberg::kResultOk);

    Vst3Glue::IPluginCompatibility* compatibility = nullptr;
    ASSERT_EQ (factory->createInstance (info.cid, Vst3Glue::pluginCompatibilityInterfaceId,
                                        reinterpret_cast<void**> (&compatibility)), Steinberg::kResultOk);
    ASSERT_NE (compatibility, nullptr);

    // The UTF-8 JSON of an empty list.
    CapturingStream stream;
    EXPECT_EQ (compatibility->getCompatibilityJSON (&stream), Steinberg::kResultOk);
    EXPECT_EQ (stream.text, "[]");

    // A stream that takes nothing, or none at all, gets no answer.
    CapturingStream full (false);
    EXPECT_NE (compatibility->getCompatibilityJSON (&full), Steinberg::kResultOk);
    EXPECT_NE (compatibility->getCompatibilityJSON (nullptr), Steinberg::kResultOk);

    // It is nothing else: not an audio component.
    Steinberg::FUnknown* other = nullptr;
    EXPECT_EQ (compatibility->queryInterface (Steinberg::IPluginFactory::iid, reinterpret_cast<void**> (&other)), Steinberg::kNoInterface);
    EXPECT_EQ (other, nullptr);

    EXPECT_EQ (compatibility->release(), 0u);

    // The wrapper's classes are still made by the wrapper: the controller
    // is created through this factory as before.
    Steinberg::PClassInfo controllerInfo;
    ASSERT_EQ (factory->getClassInfo (1, &controllerInfo), Steinberg::kResultOk);
    Steinberg::IPluginBase* controller = nullptr;
    ASSERT_EQ (factory->createInstance (controllerInfo.cid, Steinberg::IPluginBase::iid, reinterpret_cast<void**> (&controller)),
               Steinberg::kResultOk);
    ASSERT_NE (controller, nullptr);
    controller->release();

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
    }

    // Read back once the instrument has answered: setting the rotary brake
    // also moves the rotary speed switch.
    deliverMessages();
    for (auto* parameter : sourceParameters)
        written.add (parameter->getValue());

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

//==============================================================================
// Scripts with changes not saved ride in the processor's state after the
// program: a host's project keeps them, an older state without them loads.

namespace
{
    // The processor's own state block, as the plug-in gave it to the host.
    juce::MemoryBlock processorStateOf (PluginKind kind, juce::AudioPluginInstance& plugin)
    {
        if (kind == PluginKind::vst2)
            return processorState (plugin);

        juce::MemoryBlock hostState, block;
        plugin.getStateInformation (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

        if (auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr)
            block.fromBase64Encoding (component->getAllSubText());

        return block;
    }

    // The unsaved scripts a processor state carries, as text ("" for none).
    juce::String unsavedScriptsIn (const juce::MemoryBlock& block)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        auto* scripts = xml != nullptr ? xml->getChildByName ("UnsavedScripts") : nullptr;
        return scripts != nullptr ? scripts->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
    }
}

TEST_P (PluginHost, AChangedScriptInTheStateSurvivesTheHostsProjectRoundTrip)
{
    const auto older = processorStateOf (GetParam(), *plugin);
    ASSERT_GT (older.getSize(), 9u);
    EXPECT_EQ (unsavedScriptsIn (older), "") << "nothing changed, nothing carried";

    // The state of a changed tab: drawbars.js, typed into, current.
    auto xml = juce::AudioProcessor::getXmlFromBinary (older.getData(), (int) older.getSize());
    ASSERT_NE (xml, nullptr);
    const juce::String typed ("// pedal\nMRV.fromCC(7).toCC(11);\n");
    auto* script = xml->createNewChildElement ("UnsavedScripts")->createNewChildElement ("Script");
    script->setAttribute ("File", "/home/musician/drawbars.js");
    script->setAttribute ("Current", 1);
    script->setAttribute ("Bytes", (int) typed.getNumBytesAsUTF8());
    script->setAttribute ("Text", juce::Base64::toBase64 (typed.toRawUTF8(), typed.getNumBytesAsUTF8()));
    const auto carried = unsavedScriptsIn ([&xml]
                                           {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block; }());
    ASSERT_TRUE (carried.contains ("drawbars.js"));

    juce::MemoryBlock withScript;
    juce::AudioProcessor::copyXmlToBinary (*xml, withScript);
    applyProcessorState (GetParam(), *plugin, withScript);
    deliverMessages();

    // The project is saved, the plug-in removed and the project opened again.
    const auto saved = processorStateOf (GetParam(), *plugin);
    EXPECT_EQ (unsavedScriptsIn (saved), carried);
    plugin.reset();

    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    applyProcessorState (GetParam(), *reopened, saved);
    deliverMessages();
    EXPECT_EQ (unsavedScriptsIn (processorStateOf (GetParam(), *reopened)), carried);

    // A state stored before scripts were kept loads as it always did.
    auto fromOlder = load();
    ASSERT_NE (fromOlder, nullptr);
    applyProcessorState (GetParam(), *fromOlder, older);
    deliverMessages();
    const auto restoredOlder = processorStateOf (GetParam(), *fromOlder);
    EXPECT_EQ (unsavedScriptsIn (restoredOlder), "");
    EXPECT_GT (restoredOlder.getSize(), 9u);
}

namespace
{
    // The texts a processor state carries (decoded), and how many scripts
    // it names without their text. Fails when a text is not what its Bytes
    // says or a named script carries text.
    struct CarriedScripts
    {
        juce::StringArray texts;
        int named = 0;
    };

    CarriedScripts scriptsCarriedBy (const juce::MemoryBlock& block)
    {
        CarriedScripts carried;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        EXPECT_NE (xml, nullptr) << "the state is whole";
        auto* scripts = xml != nullptr ? xml->getChildByName ("UnsavedScripts") : nullptr;

        if (scripts == nullptr)
            return carried;

        for (auto* script : scripts->getChildIterator())
        {
            if (script->getBoolAttribute ("NotKept"))
            {
                EXPECT_FALSE (script->hasAttribute ("Text"));
                ++carried.named;
                continue;
            }

            juce::MemoryOutputStream text;
            EXPECT_TRUE (juce::Base64::convertFromBase64 (text, script->getStringAttribute ("Text")));
            EXPECT_EQ (script->getStringAttribute ("Bytes"), juce::String ((juce::int64) text.getDataSize()));
            carried.texts.add (text.toUTF8());
        }

        return carried;
    }
}

// A project may come from anyone: a state's scripts, named without their
// text at any size, sizes past the largest number, negative, missing or no
// number, and 10,000 of them, set as the host sets it and asked for at once
// (the restore still waiting for the plug-in's message thread) and once it
// was taken. The state never carries more text than it held, names no more
// than the bound, and the rest of it still applies.
TEST_P (PluginHost, ACraftedStateOfScriptsGivesBackNoMoreThanItHeld)
{
    const auto base = processorStateOf (GetParam(), *plugin);
    ASSERT_GT (base.getSize(), 9u);

    struct Case
    {
        const char* what;
        juce::String scripts; // the UnsavedScripts element
        juce::StringArray held;
    };

    const auto repeated = [] (const juce::String& script, int copies)
    { return "<UnsavedScripts>" + juce::String::repeatedString (script, copies) + "</UnsavedScripts>"; };
    constexpr float volumeSet = 0.37f;
    const juce::String kept ("<Script File=\"/home/musician/a.js\" Text=\"eA==\" Bytes=\"1\"/>");

    const Case cases[] {
        { "named, 4 KB", repeated ("<Script NotKept=\"1\" Bytes=\"4096\"/>", 1), {} },
        { "named, 2 MB", repeated ("<Script NotKept=\"1\" Bytes=\"2097152\"/>", 1), {} },
        { "kept, then named at the largest size", repeated (kept + "<Script NotKept=\"1\" Bytes=\"9223372036854775807\"/>", 1), { "x" } },
        { "a size past 2^63", repeated (kept + "<Script NotKept=\"1\" Bytes=\"9223372036854775808\"/>", 1), { "x" } },
        { "a negative size", repeated ("<Script NotKept=\"1\" Bytes=\"-4096\"/>" + kept, 1), { "x" } },
        { "no size", repeated ("<Script NotKept=\"1\"/>" + kept, 1), { "x" } },
        { "a size that is no number", repeated ("<Script NotKept=\"1\" Bytes=\"4k\"/>" + kept, 1), { "x" } },
        { "a text whose size claims more", repeated ("<Script Text=\"eQ==\" Bytes=\"4096\"/>", 1), { "y" } },
        { "10,000 named", repeated ("<Script NotKept=\"1\" Bytes=\"4096\"/>", 10000), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = load();
        ASSERT_NE (instance, nullptr);

        auto xml = juce::AudioProcessor::getXmlFromBinary (base.getData(), (int) base.getSize());
        ASSERT_NE (xml, nullptr);
        auto* program = xml->getChildByName ("Program");
        ASSERT_NE (program, nullptr);
        auto* volumeRow = program->getChildByAttribute ("ID", "sld_Volume");
        ASSERT_NE (volumeRow, nullptr);
        volumeRow->setAttribute ("Value", (double) volumeSet);
        auto scripts = juce::parseXML (c.scripts);
        ASSERT_NE (scripts, nullptr);
        xml->addChildElement (scripts.release());
        juce::MemoryBlock crafted;
        juce::AudioProcessor::copyXmlToBinary (*xml, crafted);

        applyProcessorState (GetParam(), *instance, crafted);

        const auto checkCarried = [&] (const CarriedScripts& carried)
        {
            for (const auto& text : carried.texts)
                EXPECT_TRUE (c.held.contains (text)) << text.length() << " bytes not held";

            EXPECT_LE (carried.texts.size(), c.held.size());
            EXPECT_LE (carried.named, 64);
        };

        checkCarried (scriptsCarriedBy (processorStateOf (GetParam(), *instance)));

        // Once the message thread took it, what is carried is the restored
        // tabs: every text held, and nothing named.
        CarriedScripts later;
        EXPECT_TRUE (dispatchUntil ([&]
                                    {
            later = scriptsCarriedBy (processorStateOf (GetParam(), *instance));
            return later.named == 0 && later.texts == c.held; },
                                    60000))
            << later.texts.joinIntoString (", ") << " / " << later.named << " named";
        checkCarried (later);

        // The rest of the state applied.
        auto* volume = findParameter (*instance, "Volume");
        ASSERT_NE (volume, nullptr);
        EXPECT_TRUE (dispatchUntil ([volume]
                                    { return std::abs (volume->getValue() - volumeSet) < 1.0e-6f; },
                                    60000))
            << volume->getValue();
    }
}

TEST (Vst2Buses, AHostSeesTwoStereoOutputPairs)
{
    auto plugin = loadPlugin (PluginKind::vst2);
    ASSERT_NE (plugin, nullptr);

    // A VST2 host pairs outputs by the pins' flags: the main output and the
    // dry organ, each a stereo pair.
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 2);
    EXPECT_TRUE (plugin->getBus (false, 0)->getName().startsWith ("MRV-II")) << plugin->getBus (false, 0)->getName();
    EXPECT_TRUE (plugin->getBus (false, 1)->getName().startsWith ("Dry Organ")) << plugin->getBus (false, 1)->getName();

    for (int bus = 0; bus < 2; ++bus)
        EXPECT_EQ (plugin->getBus (false, bus)->getCurrentLayout(), juce::AudioChannelSet::stereo()) << bus;

    // Each pair's first pin says it is the left of a stereo pair.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    EXPECT_TRUE (plugin->isOutputChannelStereoPair (0));
    EXPECT_TRUE (plugin->isOutputChannelStereoPair (2));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

TEST (Vst2Buses, WhatThePluginWritesOfAPinFitsTheHostsPinProperties)
{
    auto plugin = loadPlugin (PluginKind::vst2);
    ASSERT_NE (plugin, nullptr);
    struct EffectOf : public juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override { effect = reinterpret_cast<Vst2::AEffect*> (client.getAEffectPtr()); }
        Vst2::AEffect* effect = nullptr;
    } found;
    plugin->getExtensions (found);
    auto* effect = found.effect;
    ASSERT_NE (effect, nullptr);

    // The host hands over its own pin properties; whatever the plug-in writes
    // (the labels with their terminating zeros) must stay inside them. A
    // canary after the host's struct shows every byte written.
    constexpr juce::uint8 canary = 0xa5;
    const auto pinBytes = sizeof (Vst2::VstPinProperties);

    for (int pin = 0; pin < effect->numOutputs; ++pin)
    {
        std::vector<juce::uint8> memory (pinBytes + 64, canary);
        ASSERT_EQ (effect->dispatcher (effect, Vst2::effGetOutputProperties, pin, 0, memory.data(), 0.0f), 1) << pin;

        size_t lastWritten = 0;
        for (size_t i = 0; i < memory.size(); ++i)
            if (memory[i] != canary)
                lastWritten = i;

        EXPECT_LT (lastWritten, pinBytes) << "pin " << pin;
        const auto& properties = *reinterpret_cast<const Vst2::VstPinProperties*> (memory.data());
        EXPECT_TRUE (juce::String (properties.label).startsWith (pin < 2 ? "MRV-II" : "Dry Organ")) << properties.label;
    }
}

//==============================================================================
// Hosts create and destroy instances all the time (a scan, a project load):
// many instances in one process, one after the other, each fed a state
// (whole or damaged) and two blocks with a note, with and without its editor
// open. MRV_LIFECYCLE_CYCLES sets the number of instances per format and mode
// (the stress run under AddressSanitizer, `make lifecycle-stress`, uses 200).

namespace
{
    int lifecycleCycles()
    {
        if (const char* text = std::getenv ("MRV_LIFECYCLE_CYCLES"))
            return juce::jmax (1, juce::String (text).getIntValue());

        return 4;
    }

    juce::MemoryBlock stateBlock (const juce::String& text, juce::uint32 declaredLength)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) declaredLength);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // A whole state and the ways a host's project file can damage one. None
    // ends in the VST3 wrapper's private trailer, which the framework reads
    // before the instrument sees anything.
    std::vector<juce::MemoryBlock> statesToFeed (const juce::MemoryBlock& whole)
    {
        std::vector<juce::MemoryBlock> states { whole };

        states.emplace_back (whole.getData(), whole.getSize() / 2);                       // cut short
        states.emplace_back (whole.getData(), (size_t) 5);                                  // header only

        juce::MemoryBlock flipped (whole);
        for (size_t i = 12; i < flipped.getSize(); i += 7)
            flipped[i] = (char) (flipped[i] ^ 0x5A);
        states.push_back (flipped);                                                         // bytes flipped

        juce::Random random (15);
        juce::MemoryBlock noise ((size_t) 777);
        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = (char) random.nextInt (256);
        states.push_back (noise);                                                           // no state at all

        states.push_back (stateBlock ("<MRVII><Program ID=\"0\"", 0x7fffffffu));           // length past the end
        states.push_back (stateBlock (juce::String::repeatedString ("<a>", 60000), 180000)); // nested far too deep
        states.push_back (stateBlock ("<MRVII><Program ID=\"0\" Name=\"x\"><Parameter ID=\"sld_Volume\" Value=\"nan\"/>"
                                      "<Parameter ID=\"btn_OrganVersion1\" Value=\"1e30\"/></Program></MRVII>", 160));
        return states;
    }

    // Whether no thread of this process has this name any more (Linux lists
    // them under /proc/self/task), waiting up to the time given.
    bool threadsNamedEnd (const juce::String& name, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            bool found = false;

            for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
                found = found || task.getChildFile ("comm").loadFileAsString().trim() == name;

            if (! found)
                return true;

            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;

        return true;
    }
}

class InstanceLifecycle : public testing::TestWithParam<PluginKind> {};

TEST_P (InstanceLifecycle, ManyInstancesAreCreatedFedAndDestroyedInOneProcess)
{
    ScratchConfigHome home;

    juce::MemoryBlock whole;
    {
        auto source = loadPlugin (PluginKind::vst2);
        ASSERT_NE (source, nullptr);
        whole = processorState (*source);
        ASSERT_GT (whole.getSize(), 9u);
    }

    const auto states = statesToFeed (whole);
    const int cycles = lifecycleCycles();

    auto format = makeFormat (GetParam());
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, pluginPath (GetParam()));
    ASSERT_EQ (found.size(), 1);
    const bool editorsPossible = prepareDesktopForTestWindows();
    int played = 0;

    for (const bool withEditor : { false, true })
    {
        if (withEditor && ! editorsPossible)
            continue;

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            SCOPED_TRACE (juce::String (withEditor ? "with editor, " : "") + "instance " + juce::String (cycle));

            juce::String error;
            auto plugin = format->createInstanceFromDescription (*found[0], hostSampleRate, hostBlockSize, error);
            ASSERT_NE (plugin, nullptr) << error;
            applyProcessorState (GetParam(), *plugin, states[(size_t) cycle % states.size()]);

            std::unique_ptr<juce::AudioProcessorEditor> editor;

            if (withEditor)
            {
                editor.reset (plugin->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr);
                editor->addToDesktop (0);
                editor->setVisible (true);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            }

            plugin->enableAllBuses();
            plugin->prepareToPlay (hostSampleRate, hostBlockSize);
            const auto blocks = renderBlocks (*plugin, { hostBlockSize, hostBlockSize },
                                              { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
            ASSERT_TRUE (allFinite (blocks));
            played += blocks.getMagnitude (0, 0, blocks.getNumSamples()) > 0.0f ? 1 : 0;
            plugin->releaseResources();

            editor.reset();
            plugin.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }

    EXPECT_GT (played, 0) << "no instance made a sound";

    // Each instance asked the sharing service for news; a request still
    // waiting when its instance went ends by itself soon after.
    EXPECT_TRUE (threadsNamedEnd ("AsyncHttpGet", 10000)) << "a notification request of a destroyed instance still runs";
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, InstanceLifecycle, testing::Values (PluginKind::vst3, PluginKind::vst2), kindName);

//==============================================================================
// The editor inside a host: it opens at its stored size on the main page, and
// a knob dragged there with the mouse reaches the host's parameter.

namespace
{
    // A knob or fader of the main page as the shipped main layout places it:
    // the first one of a parameter whose place and size are plain numbers and
    // that needs no artwork the resources lack.
    struct LayoutKnob
    {
        juce::String id;
        juce::Rectangle<int> bounds;
    };

    // The drawbars of the main page where the layout places them.
    juce::Array<juce::Rectangle<int>> mainPageDrawbars()
    {
        juce::Array<juce::Rectangle<int>> places;
        const auto layout = juce::parseXML (juce::File (MRV_RESOURCES_DIR).getChildFile ("layouts/MRVII.xml"));
        auto* mainWindow = layout != nullptr ? layout->getChildByName ("MainWindow") : nullptr;
        auto* mainPage = mainWindow != nullptr ? mainWindow->getChildByAttribute ("ID", "panel_main") : nullptr;

        if (mainPage != nullptr)
            for (auto* control : mainPage->getChildWithTagNameIterator ("Parameter"))
                if (control->getStringAttribute ("ID").startsWith ("sld_db_"))
                    places.add ({ control->getIntAttribute ("PosX"), control->getIntAttribute ("PosY"),
                                  control->getIntAttribute ("Width"), control->getIntAttribute ("Height") });

        return places;
    }

    bool isResourceFile (const juce::String& fileName)
    {
        return fileName.isNotEmpty()
            && ! juce::File (MRV_RESOURCES_DIR).findChildFiles (juce::File::findFiles, true, fileName).isEmpty();
    }

    std::optional<LayoutKnob> findMainPageKnob()
    {
        const auto layout = juce::parseXML (juce::File (MRV_RESOURCES_DIR).getChildFile ("layouts/MRVII.xml"));

        if (layout == nullptr)
            return std::nullopt;

        auto* mainWindow = layout->getChildByName ("MainWindow");
        auto* mainPage = mainWindow != nullptr ? mainWindow->getChildByAttribute ("ID", "panel_main") : nullptr;

        if (mainPage == nullptr)
            return std::nullopt;

        auto isNumber = [] (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); };

        for (auto* control : mainPage->getChildWithTagNameIterator ("Parameter"))
        {
            const auto id = control->getStringAttribute ("ID");
            const auto type = control->getStringAttribute ("Type");
            const auto* typeElement = control->getChildByName (type);

            if (! id.startsWith ("sld_") || findParameterIndex (id) < 0 || typeElement == nullptr
                || control->getChildByName ("Restriction") != nullptr)
                continue;

            const bool drawnWithoutArtwork = type == "CustomKnob" || type == "CustomSlider" || type == "Slider";
            const bool artworkPresent = (type == "ImgKnob" && isResourceFile (typeElement->getStringAttribute ("KnobImage")))
                                     || (type == "ImgSlider" && isResourceFile (typeElement->getStringAttribute ("SliderImage")));

            const juce::String place[] = { control->getStringAttribute ("PosX"), control->getStringAttribute ("PosY"),
                                           control->getStringAttribute ("Width"), control->getStringAttribute ("Height") };

            if ((drawnWithoutArtwork || artworkPresent) && isNumber (place[0]) && isNumber (place[1])
                && isNumber (place[2]) && isNumber (place[3]))
                return LayoutKnob { id, { place[0].getIntValue(), place[1].getIntValue(),
                                          place[2].getIntValue(), place[3].getIntValue() } };
        }

        return std::nullopt;
    }

    struct ParameterChangeLog : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::Array<int> changed;
    };

    void writeGlobals (const juce::File& settingsFolder, std::initializer_list<std::pair<const char*, const char*>> values)
    {
        juce::XmlElement properties ("PROPERTIES");

        for (const auto& [key, value] : values)
        {
            auto* element = properties.createNewChildElement ("VALUE");
            element->setAttribute ("name", key);
            element->setAttribute ("val", value);
        }

        settingsFolder.createDirectory();
        properties.writeTo (settingsFolder.getChildFile ("MRV-II.globals"));
    }
}

TEST_P (PluginHost, AKnobTurnedInItsEditorChangesTheHostParameter)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "the editor needs a display: run under Xvfb";

    // The main page at 1:1, with nothing over it.
    writeGlobals (home.getSettingsFolder(), { { "WindowSize", "3" }, { "HideWelcome", "1" } });
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->prepareToPlay (hostSampleRate, hostBlockSize);

    ParameterChangeLog host;
    instance->addListener (&host);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    EXPECT_TRUE (dispatchUntil ([&] { return editor->getWidth() == 1024 && editor->getHeight() == 768; }, 5000))
        << editor->getWidth() << " x " << editor->getHeight();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    const auto knob = findMainPageKnob();

    if (! knob)
    {
        editor.reset();
        instance->removeListener (&host);
        GTEST_SKIP() << "the main layout places no knob it can draw on the main page yet";
    }

    auto* parameter = instrumentParameters (*instance)[findParameterIndex (knob->id)];
    ASSERT_NE (parameter, nullptr);
    const float before = parameter->getValue();

    // Dragged away from the end it stands nearer to: up raises, down lowers.
    const int direction = before > 0.5f ? 1 : -1;
    const auto centre = knob->bounds.getCentre();
    auto* window = editor->getPeer();
    ASSERT_NE (window, nullptr);

    ASSERT_TRUE (x11Test::dragWithLeftButton ((unsigned long) (juce::pointer_sized_uint) window->getNativeHandle(),
                                              centre.x, centre.y, 0, direction * 72, 12,
                                              [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }));

    EXPECT_TRUE (dispatchUntil ([&]
                                { return host.changed.contains (parameter->getParameterIndex()); },
                                hostToldDeadlineMs))
        << knob->id << ": the host heard nothing";
    EXPECT_GT (std::abs (parameter->getValue() - before), 0.05f) << knob->id;

    editor.reset();
    instance->removeListener (&host);
}

TEST_P (PluginHost, EveryDrawbarIsDrawnInTheHostedEditor)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "the editor needs a display: run under Xvfb";

    writeGlobals (home.getSettingsFolder(), { { "WindowSize", "3" }, { "HideWelcome", "1" } });
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->prepareToPlay (hostSampleRate, hostBlockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (dispatchUntil ([&] { return editor->getWidth() == 1024 && editor->getHeight() == 768; }, 5000));

    auto* window = editor->getPeer();
    ASSERT_NE (window, nullptr);

    const auto drawbars = mainPageDrawbars();
    EXPECT_EQ (drawbars.size(), 38);

    // The window is read back from the server until every drawbar is on it:
    // on a loaded machine the first paint can take a while to arrive.
    juce::Image picture;
    auto everyDrawbarIsDrawn = [&]
    {
        auto captured = x11Test::captureWindow ((unsigned long) (juce::pointer_sized_uint) window->getNativeHandle(), 0, 0, 1024, 768);

        if (captured.width != 1024)
            return false;

        picture = juce::Image (juce::Image::ARGB, captured.width, captured.height, false);

        for (int y = 0; y < captured.height; ++y)
            for (int x = 0; x < captured.width; ++x)
                picture.setPixelAt (x, y, juce::Colour (captured.argb[(size_t) (y * captured.width + x)]));

        for (auto place : drawbars)
            if (uiTest::drawnShare (picture, place) <= 0.15f)
                return false;

        return true;
    };

    dispatchUntil (everyDrawbarIsDrawn, 10000);
    ASSERT_TRUE (picture.isValid()) << "the window could not be read";

    // Kept for a look, beside the host's other output.
    auto snapshots = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("snapshots");
    snapshots.createDirectory();
    juce::FileOutputStream stream (snapshots.getChildFile (juce::String ("HostedEditor_") + (GetParam() == PluginKind::vst3 ? "VST3" : "VST2") + ".png"));
    stream.setPosition (0);
    stream.truncate();
    juce::PNGImageFormat().writeImageToStream (picture, stream);

    for (auto place : drawbars)
        EXPECT_GT (uiTest::drawnShare (picture, place), 0.15f) << place.toString();

    editor.reset();
}

//==============================================================================
// The real-time contract as a host sees it: the audio thread never waits or
// calls the system from the instrument's processBlock, and every MIDI event
// acts at its own sample.

namespace
{
    // What the framework's functions carry in their mangled names: its own
    // namespace, the plug-in SDK's and the C++ library's.
    const std::initializer_list<const char*> frameworkNameParts { "4juce", "9Steinberg", "_ZNSt", "_ZNKSt", "_ZSt", "9__gnu_cxx" };

    // The plug-in's library as the process loaded it (both formats name it MRV-II.so).
    std::string loadedLibraryEnd (PluginKind kind)
    {
        return kind == PluginKind::vst3 ? "MRV-II.vst3/Contents/x86_64-linux/MRV-II.so" : "VST/MRV-II.so";
    }

    // How long the flow of the real-time check plays: MRV_REALTIME_SECONDS,
    // else a few seconds.
    double realtimeSeconds()
    {
        if (const char* text = std::getenv ("MRV_REALTIME_SECONDS"))
            return juce::jmax (0.1, juce::String (text).getDoubleValue());

        return 4.0;
    }

    // The factory bank with MIDI program numbers 0..3 on its first four
    // programs, so that program changes select whole programs.
    bool writeBankWithProgramNumbers (const juce::File& settingsFolder)
    {
        auto text = juce::File (MRV_RESOURCES_DIR).getChildFile ("MRVII_FactoryBank.xml").loadFileAsString();

        for (int number = 0; number < 4; ++number)
        {
            const int at = text.indexOf ("ProgramChange=\"-1\"");

            if (at < 0)
                return false;

            text = text.replaceSection (at, 18, "ProgramChange=\"" + juce::String (number) + "\"");
        }

        settingsFolder.createDirectory();
        return settingsFolder.getChildFile ("MRVII.programs").replaceWithText (text);
    }

    // One block of what a player and a host send: chords struck and released
    // on both manuals and the pedals, controllers the MIDI map drives
    // (speed switch, swell, a drawbar, volume, reverb), pitch bend, channel
    // pressure and now and then a program change, at positions all over the
    // block.
    juce::MidiBuffer flowingMidi (int block, int blockSize)
    {
        juce::MidiBuffer midi;
        auto at = [&] (int step) { return (block * 97 + step * 131) % blockSize; };
        const auto level = (juce::uint8) (block * 13 % 128);

        if (block % 16 == 0)
        {
            for (int note : { 60, 64, 67, 72 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), at (note));
            for (int note : { 48, 55 })
                midi.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 90), at (note));
            midi.addEvent (juce::MidiMessage::noteOn (3, 36, (juce::uint8) 90), at (1));
        }
        else if (block % 16 == 8)
        {
            for (int note : { 60, 64, 67, 72 })
                midi.addEvent (juce::MidiMessage::noteOff (1, note), at (note));
            for (int note : { 48, 55 })
                midi.addEvent (juce::MidiMessage::noteOff (2, note), at (note));
            midi.addEvent (juce::MidiMessage::noteOff (3, 36), at (1));
        }

        midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, level), at (2));
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 12, (juce::uint8) (127 - level)), at (3));
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (juce::uint8) (64 + level / 4)), at (4));
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 91, level), at (5));
        midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 311) % 16384), at (6));
        midi.addEvent (juce::MidiMessage::channelPressureChange (1, level), at (7));

        if (block % 32 == 4)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (juce::uint8) (block % 64 < 32 ? 127 : 0)), at (8));

        if (block % 64 == 20)
            midi.addEvent (juce::MidiMessage::programChange (1, (block / 64) % 4), at (9));

        return midi;
    }

    // Where a note begins on the dry organ: the first sample whose level
    // reaches a tenth of the peak the held note reaches in the rendering.
    int onsetOf (const juce::AudioBuffer<float>& rendered, int channel)
    {
        const float* samples = rendered.getReadPointer (channel);
        float peak = 0.0f;

        for (int i = 0; i < rendered.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (samples[i]));

        for (int i = 0; i < rendered.getNumSamples(); ++i)
            if (peak > 0.0f && std::abs (samples[i]) >= 0.1f * peak)
                return i;

        return -1;
    }
}

TEST_P (PluginHost, TheAudioThreadNeverWaitsWhileEverythingFlows)
{
    if (! RealtimeCheck::isAvailable())
        GTEST_SKIP() << "a sanitizer build brings its own allocator and locks";

    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "the editor needs a display: run under Xvfb";

    writeGlobals (home.getSettingsFolder(), { { "WindowSize", "3" }, { "HideWelcome", "1" } });
    ASSERT_TRUE (writeBankWithProgramNumbers (home.getSettingsFolder()));

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (hostSampleRate, hostBlockSize);
    instance->prepareToPlay (hostSampleRate, hostBlockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    dispatchUntil ([&] { return editor->getWidth() == 1024; }, 5000);

    // Counted: what happens inside the instrument's processor (its
    // processBlock, and its parameter listener also where the host automates
    // between blocks), below the host's call and the wrapper's; excused: the
    // framework's listener lock where a parameter is set and the host is
    // told. The whole processor rather than named functions: a call the
    // compiler made a jump leaves no frame of its caller on the stack.
    RealtimeCheck::clearFunctionRanges();
    const auto library = loadedLibraryEnd (GetParam());
    ASSERT_TRUE (RealtimeCheck::narrowTo (library, { "27PluginProjectAudioProcessor" }))
        << "no processor in the symbols of " << library;
    RealtimeCheck::excuse (library, { "sendValueChangedMessageToListeners", "setValueNotifyingHost" });
    RealtimeCheck::holdAccountableAllBut (library, frameworkNameParts);

    auto* drawbar = findParameter (*instance, "Drawbar Upper B 8'");
    auto* reverb = findParameter (*instance, "Reverb");
    auto* ringModulator = findParameter (*instance, "Ring Modulator ON/OFF");
    auto* delay = findParameter (*instance, "Delay Level");
    ASSERT_TRUE (drawbar != nullptr && reverb != nullptr && ringModulator != nullptr && delay != nullptr);

    const int blocks = (int) std::ceil (realtimeSeconds() * hostSampleRate / hostBlockSize);
    std::vector<juce::MidiBuffer> midi;
    for (int b = 0; b < blocks; ++b)
        midi.push_back (flowingMidi (b, hostBlockSize));

    std::atomic<bool> playing { true };
    RealtimeCalls calls;
    std::string offences, excusedWaits;

    // The audio thread, a fresh one checked from its first call on, paced
    // like a sound card: host automation between blocks, then the block.
    // The first parameter changes this thread makes are those of the first
    // block's MIDI, inside processBlock: a first use of anything per thread
    // in our listener is counted there (with automation first, the VST3
    // wrapper's own per-thread flag would come before ours).
    std::thread audio ([&]
                       {
        RealtimeCheck check;
        juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), hostBlockSize);
        const auto blockTime = std::chrono::microseconds ((long long) (1.0e6 * hostBlockSize / hostSampleRate));
        auto deadline = std::chrono::steady_clock::now();

        for (int b = 0; b < blocks; ++b)
        {
            if (b > 0)
            {
                drawbar->setValue ((float) (b % 50) / 50.0f);
                reverb->setValue ((float) (b % 30) / 30.0f);
            }

            if (b % 100 == 50)
                ringModulator->setValue (b % 200 == 50 ? 1.0f : 0.0f);

            buffer.clear();
            instance->processBlock (buffer, midi[(size_t) b]);

            deadline += blockTime;
            std::this_thread::sleep_until (deadline);
        }

        calls = check.calls();
        offences = RealtimeCheck::describeOffences();
        excusedWaits = RealtimeCheck::describeExcusedWaits();
        playing = false; });

    // The message thread meanwhile: the editor repaints and meters, and the
    // host automates a control every few dozen milliseconds. The framework
    // holds that parameter's listener lock, which the audio thread takes too,
    // while our listener runs: there it must do no more than the audio
    // thread may (the editor hears of the change from a timer).
    RealtimeCalls listenerCalls;
    std::string listenerOffences;

    for (int tick = 0; playing; ++tick)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);

        RealtimeCheck check;
        delay->setValueNotifyingHost ((float) (tick % 20) / 20.0f);
        listenerCalls += check.calls();

        if (listenerOffences.empty())
            listenerOffences = RealtimeCheck::describeOffences();
    }

    audio.join();
    editor.reset();
    RealtimeCheck::clearFunctionRanges();

    EXPECT_EQ (calls.allocations, 0) << offences;
    EXPECT_EQ (calls.locks, 0) << offences;
    EXPECT_EQ (calls.waits, 0) << offences;
    EXPECT_EQ (calls.systemCalls, 0) << offences;
    EXPECT_EQ (listenerCalls.offences(), 0) << "under the listener lock, on the message thread:" << listenerOffences;

    std::cout << (GetParam() == PluginKind::vst3 ? "VST3" : "VST2") << ": " << blocks << " blocks in processBlock: "
              << calls.offences() << " allocations, locks, waits or system calls of the instrument; "
              << calls.excusedLocks << " listener-lock calls inside setValueNotifyingHost, " << calls.excusedWaits
              << " of them waited; " << calls.outsideScope << " calls outside the processor (host and wrapper)"
              << excusedWaits << std::endl;
    std::cout << "Message thread, while the host automates: " << listenerCalls.offences()
              << " allocations, locks, waits or system calls of the instrument; " << listenerCalls.outsideScope
              << " calls outside the processor" << std::endl;
}

TEST_P (PluginHost, ANoteActsAtItsOwnSamplePositionInTheBlock)
{
    constexpr int blockSize = 1024;
    constexpr int highC = 96;   // a short period keeps the measured onset steady
    prepareForTone (*plugin, hostSampleRate, blockSize);

    auto onsetWhenPlayedAt = [&] (int position)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, highC, (juce::uint8) 100), position);
        juce::AudioBuffer<float> rendered (plugin->getTotalNumOutputChannels(), 4 * blockSize);
        rendered.clear();

        for (int b = 0; b < 4; ++b)
        {
            juce::AudioBuffer<float> block (rendered.getNumChannels(), blockSize);
            block.clear();
            juce::MidiBuffer none;
            plugin->processBlock (block, b == 0 ? midi : none);

            for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
                rendered.copyFrom (channel, b * blockSize, block, channel, 0, blockSize);
        }

        renderBlocks (*plugin, { blockSize }, { juce::MidiMessage::noteOff (1, highC) });
        renderSeconds (*plugin, 0.5, blockSize);
        return onsetOf (rendered, dryChannel);
    };

    const int atStart = onsetWhenPlayedAt (0);
    const int later = onsetWhenPlayedAt (700);
    ASSERT_GE (atStart, 0) << "the note at the block's start was not heard";
    EXPECT_NEAR (later - atStart, 700, 32) << "at the start: " << atStart << ", 700 samples in: " << later;
}

//==============================================================================
// Host calls around the sound: the host's bypass, the rotary brake the host
// sets, and a main output of four channels.

TEST_P (PluginHost, TheHostsBypassSilencesTheInstrumentAndReleasesItsKeys)
{
    prepareForTone (*plugin, hostSampleRate, hostBlockSize);
    ASSERT_NE (plugin->getBypassParameter(), nullptr) << "the host finds no bypass to call";

    const auto played = renderSeconds (*plugin, 0.3, hostBlockSize, { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
    const double playing = rms (played, dryChannel, played.getNumSamples() / 2, played.getNumSamples() / 2);
    ASSERT_GT (playing, 0.01);

    // Bypassed, as the host bypasses: the held key, a new one and its
    // release all go unheard.
    auto bypassedBlocks = [this] (int blocks, std::initializer_list<juce::MidiMessage> messages)
    {
        float peak = 0.0f;

        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (const auto& message : messages)
                    midi.addEvent (message, 0);

            juce::AudioBuffer<float> block (plugin->getTotalNumOutputChannels(), hostBlockSize);
            block.clear();
            plugin->processBlockBypassed (block, midi);
            peak = std::max (peak, block.getMagnitude (0, hostBlockSize));
        }

        return peak;
    };

    EXPECT_EQ (bypassedBlocks (20, { juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100) }), 0.0f);
    EXPECT_EQ (bypassedBlocks (4, { juce::MidiMessage::noteOff (1, noteA4), juce::MidiMessage::noteOff (1, 72) }), 0.0f);

    // Back from bypass no key sounds that was let go meanwhile; a new one does.
    const auto after = renderSeconds (*plugin, 0.3, hostBlockSize);
    EXPECT_LT (rms (after, dryChannel, after.getNumSamples() / 2, after.getNumSamples() / 2), playing * 1.0e-3);

    const auto again = renderSeconds (*plugin, 0.3, hostBlockSize, { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
    EXPECT_GT (rms (again, dryChannel, again.getNumSamples() / 2, again.getNumSamples() / 2), playing * 0.5);
}

TEST_P (PluginHost, TheHostsSpeedSwitchFollowsTheBrakeItSets)
{
    plugin->enableAllBuses();
    plugin->prepareToPlay (hostSampleRate, hostBlockSize);

    auto* speedSwitch = findParameter (*plugin, "Rotary FX Speed Switch");
    auto* brake = findParameter (*plugin, "Rotary FX Brake Switch");
    ASSERT_TRUE (speedSwitch != nullptr && brake != nullptr);

    // The host sets a value; a block passes it to the instrument.
    auto hostSets = [this] (juce::AudioProcessorParameter& parameter, float value)
    {
        parameter.setValue (value);
        renderBlocks (*plugin, { hostBlockSize });
    };

    // The host's first block brings every value it holds, its controller
    // values too (CC 1, the speed switch's controller, at 0).
    renderBlocks (*plugin, { hostBlockSize });

    hostSets (*speedSwitch, 1.0f);
    deliverMessages();
    EXPECT_EQ (brake->getValue(), 0.0f);

    hostSets (*brake, 1.0f);
    EXPECT_TRUE (dispatchUntil ([&]
                                { return speedSwitch->getValue() == 0.5f; },
                                hostToldDeadlineMs))
        << "the host's speed switch stays at " << speedSwitch->getValue();

    // Released, the switch returns to fast, and the host hears that too.
    hostSets (*brake, 0.0f);
    EXPECT_TRUE (dispatchUntil ([&]
                                { return speedSwitch->getValue() == 1.0f; },
                                hostToldDeadlineMs))
        << "the host's speed switch stays at " << speedSwitch->getValue();
}

//==============================================================================
// Values the instrument sets by itself (the rotary brake, which follows the
// speed switch's stop), for a host that applies the values it holds after
// the state when it opens a project, as Ardour does: what it holds must be
// what plays, or the project opens otherwise.

namespace
{
    // The host's values of the instrument's parameters, in table order.
    std::vector<float> hostValuesOf (juce::AudioPluginInstance& instance)
    {
        std::vector<float> values;

        for (auto* parameter : instrumentParameters (instance))
            values.push_back (parameter->getValue());

        return values;
    }

    // The values the instrument's state holds, which it plays, in table order.
    std::vector<float> playingValuesOf (PluginKind kind, juce::AudioPluginInstance& instance)
    {
        const auto block = processorStateOf (kind, instance);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        std::vector<float> values;

        if (const auto* program = xml != nullptr ? xml->getChildByName ("Program") : nullptr)
            for (const auto* parameter : program->getChildWithTagNameIterator ("Parameter"))
                values.push_back ((float) parameter->getDoubleAttribute ("Value"));

        return values;
    }

    // The parameters whose host value is not the one that plays ("" for none).
    std::string differingFromWhatPlays (PluginKind kind, juce::AudioPluginInstance& instance)
    {
        const auto held = hostValuesOf (instance);
        const auto playing = playingValuesOf (kind, instance);

        if (held.size() != playing.size())
            return "host holds " + std::to_string (held.size()) + ", state " + std::to_string (playing.size()) + " values";

        std::string text;
        const auto parameters = instrumentParameters (instance);

        for (size_t i = 0; i < held.size(); ++i)
            if (std::abs (held[i] - playing[i]) > 1.0e-6f)
                text += parameters[(int) i]->getName (64).toStdString() + " host " + std::to_string (held[i]) + " plays "
                        + std::to_string (playing[i]) + "; ";

        return text;
    }
}

TEST_P (PluginHost, AStoppedRotaryReopensStoppedWhereTheHostAppliesItsValuesAfterTheState)
{
    struct Case
    {
        const char* what;
        float from;        // the position before, so that each case stops the rotor
        float sent;        // by the host
        bool byController; // controller 1 at 64 instead, on the audio thread
    };

    const Case cases[] {
        { "the host at 0.2503", 0.0f, 0.2503f, false },
        { "the host at 0.5", 1.0f, 0.5f, false },
        { "the host at 0.7497", 1.0f, 0.7497f, false },
        { "controller 1 at 64", 0.0f, 0.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto original = loadForTone (isolateTheHorn);
        ASSERT_NE (original, nullptr);
        auto* speedSwitch = findParameter (*original, "Rotary FX Speed Switch");
        auto* brake = findParameter (*original, "Rotary FX Brake Switch");
        ASSERT_TRUE (speedSwitch != nullptr && brake != nullptr);

        hostSetsAndSettles (*original, *speedSwitch, c.from);

        if (c.byController)
            renderSeconds (*original, settleSeconds, hostBlockSize, { juce::MidiMessage::controllerEvent (1, 1, 64) });
        else
            hostSetsAndSettles (*original, *speedSwitch, c.sent);

        EXPECT_TRUE (hostComesToRead (*brake, 1.0f)) << "the host holds the brake at " << brake->getValue();

        // The switch a controller moved reaches a VST3 host as the block's
        // parameter output, which JUCE's hosting passes to the plug-in's
        // controller only, never to the values it holds itself: past the
        // brake, this host cannot show the rest.
        if (c.byController && GetParam() == PluginKind::vst3)
            continue;

        EXPECT_TRUE (dispatchUntil ([&]
                                    { return differingFromWhatPlays (GetParam(), *original).empty(); },
                                    hostToldDeadlineMs))
            << differingFromWhatPlays (GetParam(), *original);

        // The project: the state and the host's values, which it applies
        // after the state when it opens the project again.
        juce::MemoryBlock state;
        original->getStateInformation (state);
        const auto saved = hostValuesOf (*original);
        original.reset();

        auto reopened = load();
        ASSERT_NE (reopened, nullptr);
        reopened->setStateInformation (state.getData(), (int) state.getSize());
        const auto parameters = instrumentParameters (*reopened);
        ASSERT_EQ ((size_t) parameters.size(), saved.size());

        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValue (saved[(size_t) i]);

        reopened->enableAllBuses();
        reopened->prepareToPlay (hostSampleRate, hostBlockSize);
        renderSeconds (*reopened, settleSeconds, hostBlockSize);

        auto* reopenedSwitch = findParameter (*reopened, "Rotary FX Speed Switch");
        auto* reopenedBrake = findParameter (*reopened, "Rotary FX Brake Switch");
        ASSERT_TRUE (reopenedSwitch != nullptr && reopenedBrake != nullptr);
        EXPECT_TRUE (dispatchUntil ([&]
                                    { return differingFromWhatPlays (GetParam(), *reopened).empty(); },
                                    hostToldDeadlineMs))
            << differingFromWhatPlays (GetParam(), *reopened);
        EXPECT_EQ (reopenedSwitch->getCurrentValueAsText(), "Stop") << "the host reads " << reopenedSwitch->getValue();
        EXPECT_EQ (reopenedBrake->getValue(), 1.0f);
        EXPECT_STREQ (hornSpeedHeard (*reopened), "Stop");
    }
}

// A sustain pedal set to work the speed switch while held (function 3 slow
// or function 8 stop when let go), pressed before the host's bypass and let
// go during it or after it: the switch returns. Read from what the host
// stores of the instrument, restored into another instance: a VST3 host
// hears of a change the instrument makes while it plays as the block's
// parameter output, which JUCE's hosting passes to the controller only.
TEST_P (PluginHost, AMomentaryRotaryPedalLetGoAcrossTheHostsBypassReturnsTheSwitch)
{
    const struct
    {
        const char* function;
        float letGoValue;
    } pedals[] = { { "3", 0.0f }, { "8", 0.5f } };

    const auto storedSpeedSwitch = [this] (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        auto restored = load();

        if (restored == nullptr)
            return -1.0f;

        restored->setStateInformation (state.getData(), (int) state.getSize());
        auto* speedSwitch = findParameter (*restored, "Rotary FX Speed Switch");
        return speedSwitch != nullptr ? speedSwitch->getValue() : -1.0f;
    };

    for (const auto& pedal : pedals)
    {
        for (const bool letGoDuringTheBypass : { true, false })
        {
            SCOPED_TRACE (juce::String ("function ") + pedal.function + (letGoDuringTheBypass ? ", let go during" : ", let go after"));
            writeGlobals (home.getSettingsFolder(), { { "SustainPedalFunction", pedal.function } });
            auto instance = load();
            ASSERT_NE (instance, nullptr);
            instance->enableAllBuses();
            instance->prepareToPlay (hostSampleRate, hostBlockSize);

            // The host's first block brings the values it holds (the speed
            // switch's controller among them); the pedal goes down after it.
            renderBlocks (*instance, { hostBlockSize });
            renderBlocks (*instance, { hostBlockSize }, { juce::MidiMessage::controllerEvent (1, 64, 127) });
            ASSERT_EQ (storedSpeedSwitch (*instance), 1.0f) << "the pedal did not make it fast";

            for (int b = 0; b < 4; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 1 && letGoDuringTheBypass)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);

                juce::AudioBuffer<float> block (instance->getTotalNumOutputChannels(), hostBlockSize);
                block.clear();
                instance->processBlockBypassed (block, midi);
            }

            if (letGoDuringTheBypass)
                renderBlocks (*instance, { hostBlockSize });
            else
                renderBlocks (*instance, { hostBlockSize }, { juce::MidiMessage::controllerEvent (1, 64, 0) });

            EXPECT_EQ (storedSpeedSwitch (*instance), pedal.letGoValue);
        }
    }
}

TEST (Vst3Buses, AFourChannelMainWithTheDryBusOnPlaysOnTheFirstPair)
{
    auto plugin = loadPlugin (PluginKind::vst3);
    ASSERT_NE (plugin, nullptr);

    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::quadraphonic());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (plugin->setBusesLayout (layout)) << "refused";
    ASSERT_EQ (plugin->getTotalNumOutputChannels(), 6);

    plugin->prepareToPlay (hostSampleRate, hostBlockSize);
    useSineRegistration (*plugin);
    renderSeconds (*plugin, settleSeconds, hostBlockSize);
    const auto played = renderSeconds (*plugin, 0.5, hostBlockSize, { juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100) });
    const int half = played.getNumSamples() / 2;

    // The organ on the first pair; the other channels of six stay silent.
    EXPECT_GT (rms (played, 0, half, half), 0.001);
    EXPECT_GT (rms (played, 1, half, half), 0.001);

    for (int channel = 2; channel < 6; ++channel)
        EXPECT_EQ (played.getMagnitude (channel, 0, played.getNumSamples()), 0.0f) << channel;
}

//==============================================================================
// The VST2 effect record and the wrapper's answers, read through the
// library's own entry point and dispatcher, as a VST2 host reads them (the
// framework's hosting keeps some of them to itself), and the two calls the
// plug-in makes to its host when its latency or its programs change.

namespace
{
    // The numbers hosts send and take, whatever the interface header calls them.
    constexpr int setBypassOpcode = 44;
    constexpr int tailSizeOpcode = 52;
    constexpr int midiInputChannelsOpcode = 78;
    constexpr int midiOutputChannelsOpcode = 79;
    constexpr int ioChangedHostOpcode = 13;
    constexpr int updateDisplayHostOpcode = 42;

    static_assert (Vst2::effSetBypass == setBypassOpcode && Vst2::effGetTailSize == tailSizeOpcode
                   && Vst2::effGetNumMidiInputChannels == midiInputChannelsOpcode
                   && Vst2::effGetNumMidiOutputChannels == midiOutputChannelsOpcode
                   && Vst2::audioMasterIOChanged == ioChangedHostOpcode
                   && Vst2::audioMasterUpdateDisplay == updateDisplayHostOpcode,
                   "the interface header numbers these as hosts do");

    // A host of the plainest kind: it answers the version request and keeps
    // every other call the plug-in makes (from any of its threads).
    class PlainVst2Host
    {
    public:
        PlainVst2Host() : library (MRV_VST2_LIBRARY)
        {
            current = this;
            using EntryPoint = Vst2::AEffect* (*) (Vst2::audioMasterCallback);

            if (auto* entry = reinterpret_cast<EntryPoint> (library.getFunction ("VSTPluginMain")))
                effect = entry (&hostCallback);
        }

        ~PlainVst2Host()
        {
            if (effect != nullptr)
                dispatch (Vst2::effClose);

            current = nullptr;
        }

        Vst2::VstIntPtr dispatch (int opcode, int index = 0, Vst2::VstIntPtr value = 0, void* pointer = nullptr, float option = 0.0f)
        {
            return effect->dispatcher (effect, opcode, index, value, pointer, option);
        }

        juce::String text (int opcode, int index = 0)
        {
            char buffer[256] {};
            dispatch (opcode, index, 0, buffer);
            return buffer;
        }

        // Calls made before this are not looked at by waitForCall.
        void forgetCalls()
        {
            const std::lock_guard<std::mutex> lock (callsLock);
            calls.clear();
        }

        // Waits (up to the time given) until the plug-in made this call.
        bool waitForCall (int opcode, int timeoutMs)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            for (;;)
            {
                {
                    const std::lock_guard<std::mutex> lock (callsLock);
                    if (std::find (calls.begin(), calls.end(), opcode) != calls.end())
                        return true;
                }

                if (juce::Time::getMillisecondCounter() > end)
                    return false;

                juce::Thread::sleep (10);
            }
        }

        Vst2::AEffect* effect = nullptr;

    private:
        static Vst2::VstIntPtr hostCallback (Vst2::AEffect*, int opcode, int, Vst2::VstIntPtr, void*, float)
        {
            if (opcode == Vst2::audioMasterVersion)
                return 2400;

            if (current != nullptr)
            {
                const std::lock_guard<std::mutex> lock (current->callsLock);
                current->calls.push_back (opcode);
            }

            return 0;
        }

        static inline PlainVst2Host* current = nullptr;
        juce::DynamicLibrary library;
        std::mutex callsLock;
        std::vector<int> calls;
    };
}

TEST (Vst2Record, TheEffectRecordAndTheWrappersAnswersAreWhatHostsRead)
{
    ScratchConfigHome home;
    PlainVst2Host host;
    auto* effect = host.effect;
    ASSERT_NE (effect, nullptr) << "VSTPluginMain gave no effect";

    // The bank a first start writes: every one of its programs is listed.
    const auto bank = juce::parseXML (home.getSettingsFolder().getChildFile ("MRVII.programs"));
    ASSERT_NE (bank, nullptr);
    const int bankPrograms = bank->getNumChildElements();
    ASSERT_GT (bankPrograms, 1);

    EXPECT_EQ (effect->magic, 0x56737450) << "VstP";
    EXPECT_EQ (effect->numPrograms, bankPrograms);
    EXPECT_EQ (effect->numParams, expectedParameterCount);
    EXPECT_EQ (effect->numInputs, 0);
    EXPECT_EQ (effect->numOutputs, 4) << "the main output and the dry organ, both stereo";
    EXPECT_EQ (effect->flags, Vst2::effFlagsHasEditor | Vst2::effFlagsCanReplacing | Vst2::effFlagsProgramChunks
                                  | Vst2::effFlagsIsSynth) << "no double precision, nothing else";
    EXPECT_EQ (effect->initialDelay, 0);
    EXPECT_EQ (effect->uniqueID, 0x4D525632) << "MRV2";
    EXPECT_EQ (effect->version, 0x20301);

    host.dispatch (Vst2::effOpen);
    EXPECT_EQ (host.dispatch (Vst2::effGetPlugCategory), 2) << "synthesizer";
    EXPECT_EQ (host.text (Vst2::effGetVendorString), "Tylwerk");
    EXPECT_EQ (host.text (Vst2::effGetProductString), "MRV-II");
    EXPECT_EQ (host.text (Vst2::effGetEffectName), "MRV-II");
    EXPECT_EQ (host.dispatch (Vst2::effGetVendorVersion), 0x20301);
    EXPECT_EQ (host.dispatch (midiInputChannelsOpcode), 16);
    EXPECT_EQ (host.dispatch (midiOutputChannelsOpcode), 16);

    char bypass[] = "bypass";
    EXPECT_EQ (host.dispatch (Vst2::effCanDo, 0, 0, bypass), 1);
    EXPECT_EQ (host.dispatch (setBypassOpcode, 0, 0), 1) << "the bypass call is answered";

    // Prepared at a rate the engine's output is resampled for: the tail the
    // processor reports (none), and the resampler's delay as the initial
    // delay, announced to the host.
    host.dispatch (Vst2::effSetSampleRate, 0, 0, nullptr, 50000.0f);
    host.dispatch (Vst2::effSetBlockSize, 0, 512);
    host.dispatch (Vst2::effMainsChanged, 0, 1);
    EXPECT_EQ (host.dispatch (tailSizeOpcode), 0);
    EXPECT_TRUE (host.waitForCall (ioChangedHostOpcode, 5000)) << "the host was not told of the latency";
    EXPECT_GT (effect->initialDelay, 0);

    // A program chosen: the host is told to read the names again.
    host.dispatch (Vst2::effSetProgram, 0, 1);
    EXPECT_EQ (host.dispatch (Vst2::effGetProgram), 1);
    EXPECT_TRUE (host.waitForCall (updateDisplayHostOpcode, 5000)) << "the host was not told of the program change";

    host.dispatch (Vst2::effMainsChanged, 0, 0);
}

//==============================================================================
// Another instance sharing the bank (a process of its own) deletes the
// program a VST2 host shows as current. The host is told to read its program
// list again, and then finds a list of the new length and, as the current
// program, one that is in it: the program now in that place.

TEST (Vst2Programs, AfterAnotherInstanceDeletesTheCurrentProgramTheHostIsShownOneInTheList)
{
    struct Deletion
    {
        const char* what;
        int current;
    };

    for (const auto& deletion : { Deletion { "a program in the middle", 2 }, Deletion { "the last program", -1 } })
    {
        SCOPED_TRACE (deletion.what);
        ScratchConfigHome home;
        PlainVst2Host host;
        auto* effect = host.effect;
        ASSERT_NE (effect, nullptr) << "VSTPluginMain gave no effect";
        host.dispatch (Vst2::effOpen);

        const int count = effect->numPrograms;
        ASSERT_GT (count, 3);
        const int current = deletion.current >= 0 ? deletion.current : count - 1;
        const int shownAfter = juce::jmin (current, count - 2);

        host.dispatch (Vst2::effSetProgram, 0, current);
        ASSERT_EQ (host.dispatch (Vst2::effGetProgram), current);
        const auto deletedName = host.text (Vst2::effGetProgramName);
        const auto nameShownAfter = host.text (Vst2::effGetProgramNameIndexed, current == count - 1 ? current - 1 : current + 1);
        ASSERT_TRUE (host.waitForCall (updateDisplayHostOpcode, 5000)) << "the program change";
        host.forgetCalls();

        const auto edit = bankWorker::run (home.getSettingsFolder(), { "edit", "delete", juce::String (current) });
        ASSERT_TRUE (edit.finished && edit.exitCode == 0) << edit.output;

        EXPECT_TRUE (host.waitForCall (updateDisplayHostOpcode, 5000)) << "the host was not told the list changed";
        EXPECT_EQ (effect->numPrograms, count - 1);
        EXPECT_EQ (host.dispatch (Vst2::effGetProgram), shownAfter);
        EXPECT_EQ (host.text (Vst2::effGetProgramName), nameShownAfter);
        EXPECT_NE (nameShownAfter, deletedName);
        EXPECT_EQ (host.text (Vst2::effGetProgramNameIndexed, shownAfter), nameShownAfter);
        EXPECT_EQ (host.dispatch (Vst2::effGetProgramNameIndexed, count - 1, 0, std::array<char, 256> {}.data()), 0)
            << "nothing past the new end";
    }
}

//==============================================================================
// A host renames the current program and reads the names back, through the
// library's own dispatcher. Names travel as UTF-8 both ways; bytes that are no
// UTF-8 are an older host's Latin-1; an answer fits the 24 bytes hosts give a
// program name, cut before a character that would not fit whole.

TEST (Vst2Programs, ANameTheHostGivesReadsBackAsItMeantItWithinItsRoom)
{
    ScratchConfigHome home;
    PlainVst2Host host;
    ASSERT_NE (host.effect, nullptr) << "VSTPluginMain gave no effect";
    host.dispatch (Vst2::effOpen);

    constexpr int current = 1;
    host.dispatch (Vst2::effSetProgram, 0, current);
    ASSERT_EQ (host.dispatch (Vst2::effGetProgram), current);

    struct Case
    {
        const char* what;
        const char* sent;
        const char* readBack; // UTF-8
    };

    const Case cases[] {
        { "UTF-8", "Caf\xC3\xA9 \xCE\xA9", "Caf\xC3\xA9 \xCE\xA9" },
        { "Latin-1", "Caf\xE9", "Caf\xC3\xA9" },
        { "UTF-8 with a stray Latin-1 byte", "\xC3\xA9t\xE9", "\xC3\xA9t\xC3\xA9" },
        { "a lead byte the text ends before completing", "Caf\xC3", "Caf\xC3\x83" },
        { "an overlong form and a surrogate are no UTF-8", "\xC0\xAF\xED\xA0\x80", "\xC3\x80\xC2\xAF\xC3\xAD\xC2\xA0\xC2\x80" },
        { "four bytes", "\xF0\x9F\x8E\xB9 Keys", "\xF0\x9F\x8E\xB9 Keys" },
        { "control characters dropped, a tab a space", "Warm\tJazz\x01", "Warm Jazz" },
        { "23 bytes fit whole", "ABCDEFGHIJKLMNOPQRSTUVW", "ABCDEFGHIJKLMNOPQRSTUVW" },
        { "the 24th byte is the terminator's", "ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUVW" },
        { "two bytes across the end", "ABCDEFGHIJKLMNOPQRSTUV\xC3\xA9", "ABCDEFGHIJKLMNOPQRSTUV" },
        { "three bytes across the end", "ABCDEFGHIJKLMNOPQRSTU\xE2\x82\xAC", "ABCDEFGHIJKLMNOPQRSTU" },
        { "four bytes across the end", "ABCDEFGHIJKLMNOPQRST\xF0\x9F\x8E\xB9", "ABCDEFGHIJKLMNOPQRST" },
        { "Latin-1 bytes grow past the end", "ABCDEFGHIJKLMNOPQRSTU\xE9\xE9", "ABCDEFGHIJKLMNOPQRSTU\xC3\xA9" },
    };

    constexpr size_t programNameRoom = 24;
    constexpr char untouched = '\x7f';

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string sent (c.sent);
        ASSERT_EQ (host.dispatch (Vst2::effSetProgramName, 0, 0, sent.data()), 0);

        for (const int opcode : { (int) Vst2::effGetProgramName, (int) Vst2::effGetProgramNameIndexed })
        {
            std::array<char, 256> answer;
            answer.fill (untouched);
            host.dispatch (opcode, current, 0, answer.data());

            const auto end = std::find (answer.begin(), answer.end(), '\0');
            ASSERT_NE (end, answer.end());
            EXPECT_EQ (std::string (answer.begin(), end), c.readBack) << opcode;
            const auto beyondRoom = answer.size() - programNameRoom;
            EXPECT_EQ ((size_t) std::count (answer.begin() + programNameRoom, answer.end(), untouched), beyondRoom)
                << "written past the host's " << programNameRoom << " bytes";
        }
    }

    // The name is kept whole in the bank: the host's room cuts only what it reads.
    std::string longName ("Caf\xC3\xA9 Tonewheel with a long name");
    host.dispatch (Vst2::effSetProgramName, 0, 0, longName.data());
    const auto bank = juce::parseXML (home.getSettingsFolder().getChildFile ("MRVII.programs"));
    ASSERT_NE (bank, nullptr);
    bool keptWhole = false;
    for (auto* program : bank->getChildIterator())
        keptWhole = keptWhole || program->getStringAttribute ("Name") == juce::String::fromUTF8 (longName.c_str());
    EXPECT_TRUE (keptWhole);

    // A value the host types still reaches its parameter.
    char typed[] = "0.25";
    EXPECT_EQ (host.dispatch (Vst2::effString2Parameter, 0, 0, typed), 1);
    EXPECT_FLOAT_EQ (host.effect->getParameter (host.effect, 0), 0.25f);
}

//==============================================================================
// Renames by a VST2 host, through the library's own entry point and
// dispatcher. The host hears no refusal, so none may be lost: not while a
// clean-up removes the bank's lock file every few milliseconds and another
// instance (a process of its own) renames its programs meanwhile, and never
// written through a ".bak" copy that is a link to a file of the user's.

namespace
{
    // The program names of the bank file as it stands.
    juce::StringArray programNamesIn (const juce::File& bankFile)
    {
        juce::StringArray names;

        if (const auto bank = juce::parseXML (bankFile))
            for (auto* program : bank->getChildWithTagNameIterator ("Program"))
                names.add (program->getStringAttribute ("Name"));

        return names;
    }

    int hostRenameRounds()
    {
        const char* roundsSetting = std::getenv ("MRV_BANK_STRESS_ROUNDS");
        return roundsSetting != nullptr ? juce::jmax (1, std::atoi (roundsSetting)) : 12;
    }
}

TEST (Vst2Programs, EveryRenameByTheHostIsKeptWhileACleanUpRemovesTheLockFile)
{
    ScratchConfigHome home;
    PlainVst2Host host;
    ASSERT_NE (host.effect, nullptr) << "VSTPluginMain gave no effect";
    host.dispatch (Vst2::effOpen);

    const auto folder = home.getSettingsFolder();
    const auto bankFile = folder.getChildFile ("MRVII.programs");
    const int rounds = hostRenameRounds();
    constexpr int hostsPrograms = 10, othersFirst = 50;

    {
        const LockFileRemover cleanUp (folder);
        bankWorker::Worker other (folder, { "host-rename", "W", juce::String (othersFirst), juce::String (hostsPrograms),
                                            juce::String (rounds) });
        ASSERT_TRUE (other.hasStarted());
        ASSERT_TRUE (folder.getChildFile ("go").create().wasOk());

        for (int round = 0; round < rounds; ++round)
        {
            const auto name = "V " + juce::String (round);
            std::array<char, 64> text {};
            name.copyToUTF8 (text.data(), text.size());

            host.dispatch (Vst2::effSetProgram, 0, round % hostsPrograms);
            host.dispatch (Vst2::effSetProgramName, 0, 0, text.data());
            EXPECT_EQ (host.text (Vst2::effGetProgramName), name) << "the host reads the name it gave at once";
        }

        const auto end = other.finish (60000 + rounds * 1000);
        EXPECT_TRUE (end.finished) << end.output;
        EXPECT_EQ (end.exitCode, 0u) << end.output;
        EXPECT_GT (cleanUp.getRemovals(), 0);
    }

    // Each program's last name, once the kept renames were made (by the
    // plug-in's timer on its message thread).
    juce::StringArray expected;
    for (int place = 0; place < hostsPrograms; ++place)
    {
        const int lastRound = place < rounds ? place + ((rounds - 1 - place) / hostsPrograms) * hostsPrograms : -1;
        expected.add (lastRound >= 0 ? "V " + juce::String (lastRound) : juce::String());
    }

    const auto madeByThen = [&]
    {
        const auto names = programNamesIn (bankFile);

        for (int place = 0; place < hostsPrograms; ++place)
            if (expected[place].isNotEmpty() && names[place] != expected[place])
                return false;

        return true;
    };

    for (int attempt = 0; attempt < 6000 && ! madeByThen(); ++attempt)
        juce::Thread::sleep (10);

    const auto names = programNamesIn (bankFile);
    for (int place = 0; place < hostsPrograms; ++place)
    {
        if (expected[place].isNotEmpty())
        {
            EXPECT_EQ (names[place], expected[place]) << place;
        }
    }

    for (int place = 0; place < juce::jmin (rounds, hostsPrograms); ++place)
    {
        const int lastRound = place + ((rounds - 1 - place) / hostsPrograms) * hostsPrograms;
        EXPECT_EQ (names[othersFirst + place], "W " + juce::String (lastRound)) << othersFirst + place;
    }
}

TEST (Vst2Programs, ARenameByTheHostNeverWritesThroughABackupThatIsALink)
{
    ScratchConfigHome home;
    const auto notes = home.getFolder().getChildFile ("notes.txt");
    const juce::String notesText ("Shopping: milk, bread.");
    ASSERT_TRUE (notes.replaceWithText (notesText));

    {
        // A first start: the bank and its copy.
        PlainVst2Host firstStart;
        ASSERT_NE (firstStart.effect, nullptr) << "VSTPluginMain gave no effect";
    }

    const auto backup = home.getSettingsFolder().getChildFile ("MRVII.programs.bak");
    ASSERT_TRUE (backup.deleteFile());
    ASSERT_TRUE (notes.createSymbolicLink (backup, false));

    PlainVst2Host host;
    ASSERT_NE (host.effect, nullptr);
    host.dispatch (Vst2::effOpen);
    host.dispatch (Vst2::effSetProgram, 0, 2);
    char name[] = "Renamed by the host";
    host.dispatch (Vst2::effSetProgramName, 0, 0, name);

    EXPECT_EQ (host.text (Vst2::effGetProgramName), "Renamed by the host");
    EXPECT_EQ (programNamesIn (home.getSettingsFolder().getChildFile ("MRVII.programs"))[2], "Renamed by the host");
    EXPECT_EQ (notes.loadFileAsString(), notesText);
    EXPECT_TRUE (backup.isSymbolicLink());
}

//==============================================================================
// A VST3 host that restores a state the way some hosts do: holding a lock of
// its own around the restore, which its component handler takes as well.
// Nothing may call the handler from inside the restore (the host would wait
// on itself); the controller's request to read the parameters again comes
// once the restore has returned.

namespace
{
    // A host's stream in memory: written, rewound, read.
    class MemoryStream final : public Steinberg::IBStream
    {
    public:
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 bytes, Steinberg::int32* bytesRead) override
        {
            const auto count = (Steinberg::int32) std::min<size_t> ((size_t) std::max (0, bytes), data.size() - position);
            std::memcpy (buffer, data.data() + position, (size_t) count);
            position += (size_t) count;
            if (bytesRead != nullptr)
                *bytesRead = count;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 bytes, Steinberg::int32* bytesWritten) override
        {
            const auto* bytesIn = static_cast<const char*> (buffer);
            data.resize (std::max (data.size(), position + (size_t) bytes));
            std::memcpy (data.data() + position, bytesIn, (size_t) bytes);
            position += (size_t) bytes;
            if (bytesWritten != nullptr)
                *bytesWritten = bytes;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 offset, Steinberg::int32 mode, Steinberg::int64* result) override
        {
            const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (Steinberg::int64) position
                                                                          : (Steinberg::int64) data.size();
            position = (size_t) juce::jlimit<Steinberg::int64> (0, (Steinberg::int64) data.size(), base + offset);
            if (result != nullptr)
                *result = (Steinberg::int64) position;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* result) override
        {
            *result = (Steinberg::int64) position;
            return Steinberg::kResultOk;
        }

        std::vector<char> data;
        size_t position = 0;
    };

    // Keeps every call with the host's step it came in. The plug-in calls
    // from the host's thread and from its own message thread.
    class RecordingComponentHandler final : public Steinberg::Vst::IComponentHandler
    {
    public:
        struct Call
        {
            std::string step;
            std::string what;
            Steinberg::int32 flags;
            bool onUiThread;
        };

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
        {
            if (std::memcmp (requested, Steinberg::FUnknown::iid, sizeof (Steinberg::TUID)) == 0
                || std::memcmp (requested, Steinberg::Vst::IComponentHandler::iid, sizeof (Steinberg::TUID)) == 0)
            {
                *object = static_cast<Steinberg::Vst::IComponentHandler*> (this);
                return Steinberg::kResultOk;
            }

            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return record ("beginEdit", 0); }
        Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override { return record ("performEdit", 0); }
        Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return record ("endEdit", 0); }
        Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override { return record ("restartComponent", flags); }

        void setStep (const std::string& newStep)
        {
            const std::lock_guard<std::mutex> lock (callsLock);
            step = newStep;
        }

        // Every restart the plug-in asked for off the host's UI thread.
        std::vector<Call> restartsOffUiThread()
        {
            const std::lock_guard<std::mutex> lock (callsLock);
            std::vector<Call> found;
            for (const auto& call : calls)
                if (call.what == "restartComponent" && ! call.onUiThread)
                    found.push_back (call);
            return found;
        }

        std::vector<Call> callsIn (const std::string& wanted)
        {
            const std::lock_guard<std::mutex> lock (callsLock);
            std::vector<Call> found;
            for (const auto& call : calls)
                if (call.step == wanted)
                    found.push_back (call);
            return found;
        }

    private:
        // The host's UI thread is its message thread.
        Steinberg::tresult record (const char* what, Steinberg::int32 flags)
        {
            const std::lock_guard<std::mutex> lock (callsLock);
            calls.push_back ({ step, what, flags, juce::MessageManager::existsAndIsCurrentThread() });
            return Steinberg::kResultOk;
        }

        std::mutex callsLock;
        std::string step = "before";
        std::vector<Call> calls;
    };

    std::string describe (const std::vector<RecordingComponentHandler::Call>& calls)
    {
        std::string text;
        for (const auto& call : calls)
            text += call.what + "(" + std::to_string (call.flags) + ") ";
        return text;
    }

    template <typename Interface>
    Interface* queryFrom (Steinberg::FUnknown* object, const Steinberg::TUID iid)
    {
        void* found = nullptr;
        return object != nullptr && object->queryInterface (iid, &found) == Steinberg::kResultOk ? static_cast<Interface*> (found) : nullptr;
    }

    // The run loop a Linux VST3 host offers the plug-in (the SDK asks hosts to,
    // through the context they give it): its timers run on the host's UI
    // thread, here whenever the test lets them (runFor).
    class TestRunLoop final : public Steinberg::Linux::IRunLoop
    {
    public:
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
        {
            if (std::memcmp (requested, Steinberg::FUnknown::iid, sizeof (Steinberg::TUID)) == 0
                || std::memcmp (requested, Steinberg::Linux::IRunLoop::iid, sizeof (Steinberg::TUID)) == 0)
            {
                *object = static_cast<Steinberg::Linux::IRunLoop*> (this);
                return Steinberg::kResultOk;
            }

            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor) override
        {
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler*) override { return Steinberg::kResultTrue; }

        Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval ms) override
        {
            timers.push_back ({ handler, (juce::uint32) ms, juce::Time::getMillisecondCounter() });
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
        {
            timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t)
                                          { return t.handler == handler; }),
                          timers.end());
            return Steinberg::kResultTrue;
        }

        // Runs the timers as they fall due, on this thread, for about ms.
        void runFor (int ms)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

            do
            {
                const auto now = juce::Time::getMillisecondCounter();

                for (size_t i = 0; i < timers.size(); ++i)
                {
                    if (now - timers[i].last >= timers[i].interval)
                    {
                        timers[i].last = now;
                        timers[i].handler->onTimer();
                    }
                }

                juce::Thread::sleep (2);
            } while (juce::Time::getMillisecondCounter() < end);
        }

        size_t timerCount() const { return timers.size(); }

    private:
        struct Timer
        {
            Steinberg::Linux::ITimerHandler* handler;
            juce::uint32 interval, last;
        };
        std::vector<Timer> timers;
    };

    // What such a host hands to initialize: it offers the run loop.
    class RunLoopContext final : public Steinberg::FUnknown
    {
    public:
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
        {
            return runLoop.queryInterface (requested, object);
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        TestRunLoop runLoop;
    };

    // The bundle's factory and its component and controller classes, as a
    // host opens them, initialised with the host context given.
    class Vst3Classes
    {
    public:
        explicit Vst3Classes (Steinberg::FUnknown* hostContext = nullptr) : context (hostContext)
        {
            factory = module.getFactory();
            found = factory != nullptr && factory->getClassInfo (0, &componentInfo) == Steinberg::kResultOk
                    && factory->getClassInfo (1, &controllerInfo) == Steinberg::kResultOk;
        }

        ~Vst3Classes()
        {
            if (factory != nullptr)
                factory->release();
        }

        bool found = false;

        // Made and initialised, or null.
        Steinberg::Vst::IComponent* makeComponent() { return make<Steinberg::Vst::IComponent> (componentInfo); }
        Steinberg::Vst::IEditController* makeController() { return make<Steinberg::Vst::IEditController> (controllerInfo); }

        // Terminated and released, as a host lets go of it.
        static void finish (Steinberg::IPluginBase* object)
        {
            object->terminate();
            object->release();
        }

    private:
        template <typename Interface>
        Interface* make (const Steinberg::PClassInfo& info)
        {
            Interface* made = nullptr;

            if (factory->createInstance (info.cid, Interface::iid, reinterpret_cast<void**> (&made)) != Steinberg::kResultOk || made == nullptr)
                return nullptr;

            if (made->initialize (context) != Steinberg::kResultOk)
            {
                made->release();
                return nullptr;
            }

            return made;
        }

        Vst3Module module;
        Steinberg::FUnknown* context = nullptr;
        Steinberg::IPluginFactory* factory = nullptr;
        Steinberg::PClassInfo componentInfo, controllerInfo;
    };

    // How a host connects the two halves: each to the other's connection
    // point, or each to a proxy of the host's own that passes messages on
    // (Vst3ConnectionProxy.h); and which half it connects first.
    enum class Route
    {
        direct,
        throughProxy
    };

    enum class FirstConnected
    {
        component,
        controller
    };

    // A component and a controller connected to each other while it lives.
    class Vst3Connection
    {
    public:
        Vst3Connection (Steinberg::FUnknown* component, Steinberg::FUnknown* controller, Route route = Route::direct,
                        FirstConnected first = FirstConnected::component)
            : componentPoint (queryFrom<Steinberg::Vst::IConnectionPoint> (component, Steinberg::Vst::IConnectionPoint::iid)),
              controllerPoint (queryFrom<Steinberg::Vst::IConnectionPoint> (controller, Steinberg::Vst::IConnectionPoint::iid))
        {
            if (! isConnected())
                return;

            // What each half is connected to the other through.
            for (auto [point, connector] : { std::pair (componentPoint, &componentConnector), std::pair (controllerPoint, &controllerConnector) })
            {
                *connector = route == Route::throughProxy ? makeConnectionProxy (point) : point;

                if (route == Route::direct)
                    point->addRef();
            }

            if (first == FirstConnected::component)
            {
                componentConnector->connect (controllerPoint);
                controllerConnector->connect (componentPoint);
            }
            else
            {
                controllerConnector->connect (componentPoint);
                componentConnector->connect (controllerPoint);
            }
        }

        ~Vst3Connection()
        {
            if (isConnected())
            {
                componentConnector->disconnect (controllerPoint);
                controllerConnector->disconnect (componentPoint);
            }

            for (auto* point : { componentConnector, controllerConnector, componentPoint, controllerPoint })
                if (point != nullptr)
                    point->release();
        }

        bool isConnected() const { return componentPoint != nullptr && controllerPoint != nullptr; }

    private:
        Steinberg::Vst::IConnectionPoint* componentPoint;
        Steinberg::Vst::IConnectionPoint* controllerPoint;
        Steinberg::Vst::IConnectionPoint* componentConnector = nullptr;
        Steinberg::Vst::IConnectionPoint* controllerConnector = nullptr;
    };

    // The id a VST3 host knows a parameter by (see expectedHostParameterId).
    Steinberg::Vst::ParamID vst3ParameterId (const juce::String& parameterId)
    {
        return (Steinberg::Vst::ParamID) expectedHostParameterId (PluginKind::vst3, parameterId, 0).getLargeIntValue();
    }

    // Whether the host is asked to read every value again in the step,
    // within 5 s of running its run loop: the request comes on a timer of it.
    bool restartArrivesIn (RecordingComponentHandler& handler, const std::string& step, TestRunLoop& runLoop)
    {
        auto arrived = [&]
        {
            for (const auto& call : handler.callsIn (step))
                if (call.what == "restartComponent" && (call.flags & Steinberg::Vst::kParamValuesChanged) != 0)
                    return true;
            return false;
        };

        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (! arrived() && juce::Time::getMillisecondCounter() < end)
            runLoop.runFor (10);
        return arrived();
    }
}

TEST (Vst3StateRestore, NothingCallsTheHostBackFromInsideTheRestore)
{
    ScratchConfigHome home;
    RunLoopContext hostContext;
    Vst3Classes classes (&hostContext);
    ASSERT_TRUE (classes.found);

    auto* component = classes.makeComponent();
    auto* controller = classes.makeController();
    ASSERT_TRUE (component != nullptr && controller != nullptr);
    auto connection = std::make_unique<Vst3Connection> (component, controller);
    ASSERT_TRUE (connection->isConnected());

    RecordingComponentHandler handler;
    ASSERT_EQ (controller->setComponentHandler (&handler), Steinberg::kResultOk);

    // The state to restore, then other values: the volume, and the brake,
    // which moves the speed switch with it.
    MemoryStream state;
    ASSERT_EQ (component->getState (&state), Steinberg::kResultOk);
    ASSERT_GT (state.data.size(), 9u);
    controller->setParamNormalized (vst3ParameterId ("sld_Volume"), 0.1);
    controller->setParamNormalized (vst3ParameterId ("btn_RotaryBrake"), 1.0);
    juce::Thread::sleep (200);
    ASSERT_NEAR (controller->getParamNormalized (vst3ParameterId ("sld_Volume")), 0.1, 1.0e-6);

    // Restored as a host restores: the component, then the controller, each
    // while the host's own lock would be held.
    handler.setStep ("setState");
    state.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ (component->setState (&state), Steinberg::kResultOk);
    handler.setStep ("setComponentState");
    state.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    const auto restored = controller->setComponentState (&state);
    EXPECT_TRUE (restored == Steinberg::kResultOk || restored == Steinberg::kNotImplemented) << restored;
    handler.setStep ("after");

    EXPECT_TRUE (handler.callsIn ("setState").empty()) << describe (handler.callsIn ("setState"));
    EXPECT_TRUE (handler.callsIn ("setComponentState").empty()) << describe (handler.callsIn ("setComponentState"));
    EXPECT_NE (controller->getParamNormalized (vst3ParameterId ("sld_Volume")), 0.1) << "the restored value reached the controller";

    // Once the restore has returned the host is asked to read the values
    // again, on its UI thread.
    EXPECT_TRUE (restartArrivesIn (handler, "after", hostContext.runLoop)) << describe (handler.callsIn ("after"));
    EXPECT_TRUE (handler.restartsOffUiThread().empty()) << describe (handler.restartsOffUiThread());

    controller->setComponentHandler (nullptr);
    EXPECT_EQ (hostContext.runLoop.timerCount(), 0u) << "a timer left on the host's run loop";
    connection.reset();
    Vst3Classes::finish (controller);
    Vst3Classes::finish (component);
}

// A host may restore a controller while the plug-in has no message thread:
// here the controller alone, before any component (the plug-in's message
// thread runs while a component lives). The restart it holds back then has
// nowhere to go, and must not keep the next restore's request from the host.
TEST (Vst3StateRestore, ARestartThatCouldNotBeSentLeavesTheNextOnesToTheHost)
{
    ScratchConfigHome home;
    RunLoopContext hostContext;
    Vst3Classes classes (&hostContext);
    ASSERT_TRUE (classes.found);

    // The state of a component that has gone again.
    MemoryStream state;
    {
        auto* component = classes.makeComponent();
        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->getState (&state), Steinberg::kResultOk);
        Vst3Classes::finish (component);
    }

    auto* controller = classes.makeController();
    ASSERT_NE (controller, nullptr);
    RecordingComponentHandler handler;
    ASSERT_EQ (controller->setComponentHandler (&handler), Steinberg::kResultOk);

    auto restore = [&] (const std::string& step)
    {
        handler.setStep (step);
        state.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&state);
        handler.setStep ("after " + step);
        EXPECT_TRUE (handler.callsIn (step).empty()) << describe (handler.callsIn (step));
    };

    restore ("alone");

    // A component again, and with it the plug-in's message thread.
    auto* component = classes.makeComponent();
    ASSERT_NE (component, nullptr);
    auto connection = std::make_unique<Vst3Connection> (component, controller);
    ASSERT_TRUE (connection->isConnected());

    restore ("connected");
    EXPECT_TRUE (restartArrivesIn (handler, "after connected", hostContext.runLoop)) << describe (handler.callsIn ("after connected"));
    EXPECT_TRUE (handler.restartsOffUiThread().empty()) << describe (handler.restartsOffUiThread());

    controller->setComponentHandler (nullptr);
    connection.reset();
    Vst3Classes::finish (controller);
    Vst3Classes::finish (component);
}

//==============================================================================
// The plainest VST3 host, as a headless or scripted one is: it makes the
// messages the two halves send each other, and offers no run loop. It reads
// the values of the parameters as soon as it has them, and again when the
// plug-in asks it to; a project keeps the component's state with the values
// the host holds, and the host sends those back when it reopens the project.

namespace
{
    // What the host's objects answer for themselves: it owns them, and they
    // outlive every use the plug-in makes of them.
    template <typename Interface>
    class HostOwned : public Interface
    {
    public:
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual (requested, Steinberg::FUnknown::iid)
                || Steinberg::FUnknownPrivate::iidEqual (requested, Interface::iid))
            {
                *object = static_cast<Interface*> (this);
                return Steinberg::kResultOk;
            }

            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    // A message the host makes for the plug-in: counted, as the plug-in lets
    // go of it after sending. Its attributes hold numbers only, all the two
    // halves send.
    class HostMessage final : public Steinberg::Vst::IMessage, private Steinberg::Vst::IAttributeList
    {
    public:
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual (requested, Steinberg::FUnknown::iid)
                || Steinberg::FUnknownPrivate::iidEqual (requested, Steinberg::Vst::IMessage::iid))
            {
                addRef();
                *object = static_cast<Steinberg::Vst::IMessage*> (this);
                return Steinberg::kResultOk;
            }

            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

        Steinberg::uint32 PLUGIN_API release() override
        {
            const auto left = --references;
            if (left == 0)
                delete this;
            return left;
        }

        Steinberg::FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
        void PLUGIN_API setMessageID (Steinberg::FIDString newId) override { id = newId != nullptr ? newId : ""; }
        Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return this; }

    private:
        Steinberg::tresult PLUGIN_API setInt (AttrID key, Steinberg::int64 value) override
        {
            numbers[key] = value;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API getInt (AttrID key, Steinberg::int64& value) override
        {
            const auto found = numbers.find (key);
            if (found == numbers.end())
                return Steinberg::kResultFalse;
            value = found->second;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API setFloat (AttrID, double) override { return Steinberg::kNotImplemented; }
        Steinberg::tresult PLUGIN_API getFloat (AttrID, double&) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API setString (AttrID, const Steinberg::Vst::TChar*) override { return Steinberg::kNotImplemented; }
        Steinberg::tresult PLUGIN_API getString (AttrID, Steinberg::Vst::TChar*, Steinberg::uint32) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API setBinary (AttrID, const void*, Steinberg::uint32) override { return Steinberg::kNotImplemented; }
        Steinberg::tresult PLUGIN_API getBinary (AttrID, const void*&, Steinberg::uint32&) override { return Steinberg::kResultFalse; }

        ~HostMessage() = default;

        std::atomic<Steinberg::uint32> references { 1 };
        std::string id;
        std::map<std::string, Steinberg::int64> numbers;
    };

    // What such a host hands to initialize: its name and its messages.
    class MessagingHost final : public HostOwned<Steinberg::Vst::IHostApplication>
    {
    public:
        Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override
        {
            const char16_t text[] = u"MRV-II test host";
            std::memcpy (name, text, sizeof (text));
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID classId, Steinberg::TUID interfaceId, void** object) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual (classId, Steinberg::Vst::IMessage::iid)
                && Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::Vst::IMessage::iid))
            {
                *object = static_cast<Steinberg::Vst::IMessage*> (new HostMessage());
                return Steinberg::kResultOk;
            }

            *object = nullptr;
            return Steinberg::kNoInterface;
        }
    };

    // The host's values of the instrument's parameters, by their ids: its
    // controls. The framework's MIDI controller parameters and the bypass are
    // no controls of the instrument's.
    using HostValues = std::map<Steinberg::Vst::ParamID, double>;

    HostValues readHostValues (Steinberg::Vst::IEditController& controller)
    {
        HostValues values;

        for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            if (controller.getParameterInfo (i, info) != Steinberg::kResultOk
                || (info.flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0
                || juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))).startsWith ("MIDI CC "))
                continue;

            values[info.id] = controller.getParamNormalized (info.id);
        }

        return values;
    }

    // The values a component's state holds (the processor's, as they play).
    HostValues stateValues (Steinberg::Vst::IComponent& component)
    {
        MemoryStream state;
        HostValues values;

        if (component.getState (&state) != Steinberg::kResultOk)
            return values;

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.data.data(), (int) state.data.size()))
            if (const auto* program = xml->getChildByName ("Program"))
                for (const auto* parameter : program->getChildWithTagNameIterator ("Parameter"))
                    values[vst3ParameterId (parameter->getStringAttribute ("ID"))] = parameter->getDoubleAttribute ("Value");

        return values;
    }

    // The ids whose value the host holds otherwise than the state (none, or
    // "no parameter" when it holds none).
    std::string differingValues (const HostValues& held, const HostValues& playing)
    {
        if (held.size() != (size_t) expectedParameterCount || playing.size() != (size_t) expectedParameterCount)
            return "host holds " + std::to_string (held.size()) + ", state " + std::to_string (playing.size()) + " values";

        std::string text;

        for (const auto& [id, value] : playing)
            if (const auto found = held.find (id); found == held.end() || std::abs (found->second - value) > 1.0e-6)
                text += std::to_string (id) + " host " + (found == held.end() ? "none" : std::to_string (found->second))
                        + " state " + std::to_string (value) + "; ";

        return text;
    }

    // One block's notes for the plug-in: note-ons at its start.
    class BlockEvents final : public HostOwned<Steinberg::Vst::IEventList>
    {
    public:
        explicit BlockEvents (std::vector<int> notesToStrike = {})
        {
            for (int note : notesToStrike)
            {
                Steinberg::Vst::Event event {};
                event.type = Steinberg::Vst::Event::kNoteOnEvent;
                event.noteOn.pitch = (Steinberg::int16) note;
                event.noteOn.velocity = 0.8f;
                event.noteOn.noteId = -1;
                events.push_back (event);
            }
        }

        Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32) events.size(); }

        Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& event) override
        {
            if (index < 0 || index >= getEventCount())
                return Steinberg::kInvalidArgument;
            event = events[(size_t) index];
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event&) override { return Steinberg::kResultFalse; }

    private:
        std::vector<Steinberg::Vst::Event> events;
    };

    // One parameter's value for a block, at its start.
    class ValueAtStart final : public HostOwned<Steinberg::Vst::IParamValueQueue>
    {
    public:
        ValueAtStart (Steinberg::Vst::ParamID parameter, double normalisedValue) : id (parameter), value (normalisedValue) {}

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }

        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& pointValue) override
        {
            if (index != 0)
                return Steinberg::kInvalidArgument;
            offset = 0;
            pointValue = value;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }

    private:
        Steinberg::Vst::ParamID id;
        double value;
    };

    // The values the host sends with a block.
    class BlockChanges final : public HostOwned<Steinberg::Vst::IParameterChanges>
    {
    public:
        explicit BlockChanges (const HostValues& values)
        {
            for (const auto& [id, value] : values)
                queues.emplace_back (id, value);
        }

        Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
        {
            return index >= 0 && index < getParameterCount() ? &queues[(size_t) index] : nullptr;
        }

        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
        {
            return nullptr;
        }

    private:
        std::deque<ValueAtStart> queues;
    };

    // One instance in the host: the two halves made, given the host's
    // handler, connected through the host's proxies, and the host's values
    // read as soon as the parameters exist.
    class RawHostInstance
    {
    public:
        explicit RawHostInstance (Vst3Classes& classes)
            : component (classes.makeComponent()), controller (classes.makeController())
        {
            if (component == nullptr || controller == nullptr)
                return;

            controller->setComponentHandler (&handler);
            connection = std::make_unique<Vst3Connection> (component, controller, Route::throughProxy);
            hostValues = readHostValues (*controller);
        }

        ~RawHostInstance()
        {
            if (active)
                activate (false, "deactivate");

            connection.reset();

            if (controller != nullptr)
            {
                controller->setComponentHandler (nullptr);
                Vst3Classes::finish (controller);
            }

            if (component != nullptr)
                Vst3Classes::finish (component);
        }

        bool isMade() const { return connection != nullptr && connection->isConnected(); }

        // Activation at the host's rate, and processing; the host reads its
        // values again when the plug-in asks it to.
        void activate (bool on, const std::string& step = "activate")
        {
            auto processor = processorOf();
            ASSERT_NE (processor, nullptr);

            if (on)
            {
                Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, hostBlockSize, hostSampleRate };
                ASSERT_EQ (processor->setupProcessing (setup), Steinberg::kResultOk);
                component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true);
                component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 1, true);
                component->activateBus (Steinberg::Vst::kEvent, Steinberg::Vst::kInput, 0, true);
            }
            else
            {
                processor->setProcessing (false);
            }

            handler.setStep (step);
            EXPECT_EQ (component->setActive (on), Steinberg::kResultOk);
            handler.setStep ("after " + step);
            active = on;

            if (on)
                processor->setProcessing (true);

            readValuesIfAsked (step);
        }

        // The component's state and the host's values, as a project keeps
        // them.
        std::pair<MemoryStream, HostValues> save()
        {
            MemoryStream state;
            EXPECT_EQ (component->getState (&state), Steinberg::kResultOk);
            return { state, hostValues };
        }

        // A project reopened: the state restored into both halves, then the
        // host's values sent with the first block.
        void restore (MemoryStream state, const HostValues& values)
        {
            handler.setStep ("restore");
            state.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
            EXPECT_EQ (component->setState (&state), Steinberg::kResultOk);
            state.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
            controller->setComponentState (&state);
            handler.setStep ("restored");
            EXPECT_TRUE (handler.callsIn ("restore").empty()) << describe (handler.callsIn ("restore"));

            hostValues = values;
            valuesToSend = values;
        }

        // Settles, strikes the notes (held) and renders seconds of sound:
        // the main pair, then the dry pair.
        juce::AudioBuffer<float> render (std::vector<int> notes, double seconds)
        {
            auto processor = processorOf();
            const int settleBlocks = (int) std::ceil (settleSeconds * hostSampleRate / hostBlockSize);
            const int soundBlocks = (int) std::ceil (seconds * hostSampleRate / hostBlockSize);
            juce::AudioBuffer<float> sound (4, soundBlocks * hostBlockSize);
            juce::AudioBuffer<float> block (4, hostBlockSize);

            for (int b = 0; processor != nullptr && b < settleBlocks + soundBlocks; ++b)
            {
                BlockChanges changes (valuesToSend);
                valuesToSend.clear();
                BlockEvents events (b == settleBlocks ? notes : std::vector<int> {});

                block.clear();
                float* mainPair[] = { block.getWritePointer (0), block.getWritePointer (1) };
                float* dryPair[] = { block.getWritePointer (2), block.getWritePointer (3) };
                Steinberg::Vst::AudioBusBuffers outputs[2];
                outputs[0].numChannels = 2;
                outputs[0].channelBuffers32 = mainPair;
                outputs[1].numChannels = 2;
                outputs[1].channelBuffers32 = dryPair;

                Steinberg::Vst::ProcessData data;
                data.processMode = Steinberg::Vst::kRealtime;
                data.numSamples = hostBlockSize;
                data.numOutputs = 2;
                data.outputs = outputs;
                data.inputParameterChanges = &changes;
                data.inputEvents = &events;
                EXPECT_EQ (processor->process (data), Steinberg::kResultOk);

                if (b >= settleBlocks)
                    for (int channel = 0; channel < 4; ++channel)
                        sound.copyFrom (channel, (b - settleBlocks) * hostBlockSize, block, channel, 0, hostBlockSize);
            }

            return sound;
        }

        Steinberg::Vst::IComponent* component;
        Steinberg::Vst::IEditController* controller;
        RecordingComponentHandler handler;
        HostValues hostValues;

    private:
        Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processorOf()
        {
            return Steinberg::owned (queryFrom<Steinberg::Vst::IAudioProcessor> (component, Steinberg::Vst::IAudioProcessor::iid));
        }

        void readValuesIfAsked (const std::string& step)
        {
            for (const auto& call : handler.callsIn (step))
                if (call.what == "restartComponent" && (call.flags & Steinberg::Vst::kParamValuesChanged) != 0)
                    hostValues = readHostValues (*controller);
        }

        std::unique_ptr<Vst3Connection> connection;
        HostValues valuesToSend;
        bool active = false;
    };
}

TEST (Vst3Fronts, EveryInterfaceOfAFrontAnswersWithTheFrontItself)
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    ScratchConfigHome home;
    Vst3Module module;
    auto* factory = module.getFactory();
    ASSERT_NE (factory, nullptr);

    struct Offered
    {
        const char* name;
        FIDString id;
    };

    struct FrontClass
    {
        int32 index;
        FIDString frontId;
        std::vector<Offered> offered;
        Offered notOffered;
    };

    const std::vector<Offered> componentInterfaces {
        { "FUnknown", FUnknown::iid },
        { "IPluginBase", IPluginBase::iid },
        { "IComponent", IComponent::iid },
        { "IAudioProcessor", IAudioProcessor::iid },
        { "IConnectionPoint", IConnectionPoint::iid },
        { "IProcessContextRequirements", IProcessContextRequirements::iid },
        { "IUnitInfo", IUnitInfo::iid },
    };

    const std::vector<Offered> controllerInterfaces {
        { "FUnknown", FUnknown::iid },
        { "IPluginBase", IPluginBase::iid },
        { "IEditController", IEditController::iid },
        { "IEditController2", IEditController2::iid },
        { "IConnectionPoint", IConnectionPoint::iid },
        { "IMidiMapping", IMidiMapping::iid },
        { "IUnitInfo", IUnitInfo::iid },
        { "IInfoListener", ChannelContext::IInfoListener::iid },
    };

    const FrontClass frontClasses[] = {
        { 0, Vst3Glue::componentFrontId, componentInterfaces, { "IEditController", IEditController::iid } },
        { 1, Vst3Glue::controllerFrontId, controllerInterfaces, { "IAudioProcessor", IAudioProcessor::iid } },
    };

    // What object answers for id, compared by address only (the reference
    // goes at once; the caller holds the object).
    auto answer = [] (FUnknown* object, FIDString id) -> void*
    {
        void* found = nullptr;
        if (object == nullptr || object->queryInterface (id, &found) != kResultOk)
            return nullptr;
        static_cast<FUnknown*> (found)->release();
        return found;
    };

    for (const auto& frontClass : frontClasses)
    {
        PClassInfo info;
        ASSERT_EQ (factory->getClassInfo (frontClass.index, &info), kResultOk);

        for (const auto& made : frontClass.offered)
        {
            SCOPED_TRACE (std::string ("class ") + std::to_string (frontClass.index) + " made for " + made.name);
            FUnknown* object = nullptr;
            ASSERT_EQ (factory->createInstance (info.cid, made.id, reinterpret_cast<void**> (&object)), kResultOk);
            ASSERT_NE (object, nullptr);

            // The front, not the framework's object behind it; and through
            // any of its interfaces, each interface is the same one.
            EXPECT_NE (answer (object, frontClass.frontId), nullptr) << "the framework's object without its front";
            EXPECT_EQ (answer (object, FUnknown::iid), answer (object, frontClass.frontId));

            for (const auto& through : frontClass.offered)
            {
                auto* viaInterface = static_cast<FUnknown*> (answer (object, through.id));
                ASSERT_NE (viaInterface, nullptr) << through.name;

                for (const auto& asked : frontClass.offered)
                    EXPECT_EQ (answer (viaInterface, asked.id), answer (object, asked.id)) << asked.name << " through " << through.name;
            }

            EXPECT_EQ (answer (object, frontClass.notOffered.id), nullptr) << frontClass.notOffered.name;
            object->release();
        }

        // Made for what it does not offer: nothing.
        FUnknown* none = nullptr;
        EXPECT_EQ (factory->createInstance (info.cid, frontClass.notOffered.id, reinterpret_cast<void**> (&none)), kNoInterface);
        EXPECT_EQ (none, nullptr);
    }

    factory->release();
}

TEST (Vst3HostWithoutRunLoop, ReadsTheValuesThatPlayAsSoonAsTheParametersExist)
{
    ScratchConfigHome home;
    MessagingHost host;
    Vst3Classes classes (&host);
    ASSERT_TRUE (classes.found);

    const std::pair<Route, FirstConnected> connections[] = {
        { Route::direct, FirstConnected::component },
        { Route::direct, FirstConnected::controller },
        { Route::throughProxy, FirstConnected::component },
        { Route::throughProxy, FirstConnected::controller },
    };

    for (const auto& [route, first] : connections)
    {
        SCOPED_TRACE (std::string (route == Route::direct ? "direct" : "through the host's proxy")
                      + (first == FirstConnected::component ? ", component first" : ", controller first"));

        auto* component = classes.makeComponent();
        auto* controller = classes.makeController();
        ASSERT_TRUE (component != nullptr && controller != nullptr);

        // The handler first, as some hosts give it.
        RecordingComponentHandler handler;
        ASSERT_EQ (controller->setComponentHandler (&handler), Steinberg::kResultOk);
        handler.setStep ("connect");
        auto connection = std::make_unique<Vst3Connection> (component, controller, route, first);
        ASSERT_TRUE (connection->isConnected());
        handler.setStep ("connected");
        EXPECT_TRUE (handler.callsIn ("connect").empty()) << describe (handler.callsIn ("connect"));

        // Program 0 plays, which is not what the parameters declare as their
        // defaults.
        const auto playing = stateValues (*component);
        const auto volume = vst3ParameterId ("sld_Volume");
        ASSERT_EQ (playing.count (volume), 1u);

        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk && info.id == volume)
            {
                ASSERT_GT (std::abs (info.defaultNormalizedValue - playing.at (volume)), 0.1);
            }
        }

        EXPECT_EQ (differingValues (readHostValues (*controller), playing), "") << "as the halves are connected";

        // The host's own synchronisation, as hosts make it next.
        MemoryStream state;
        ASSERT_EQ (component->getState (&state), Steinberg::kResultOk);
        state.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&state);
        EXPECT_EQ (differingValues (readHostValues (*controller), playing), "") << "after the host's setComponentState";

        controller->setComponentHandler (nullptr);
        connection.reset();
        Vst3Classes::finish (controller);
        Vst3Classes::finish (component);
    }
}

// The halves connected through the host's proxy, which was built without
// type information: a restore, and the host hears of it as it activates the
// plug-in next, on its own thread.
TEST (Vst3HostWithoutRunLoop, ThroughItsOwnProxyARestoreIsAnnouncedAtTheNextActivation)
{
    ScratchConfigHome home;
    MessagingHost host;
    Vst3Classes classes (&host);
    ASSERT_TRUE (classes.found);

    RawHostInstance instance (classes);
    ASSERT_TRUE (instance.isMade());
    instance.activate (true, "first activation");
    instance.activate (false, "first deactivation");

    const auto volume = vst3ParameterId ("sld_Volume");
    instance.controller->setParamNormalized (volume, 0.1);
    auto [state, values] = instance.save();
    instance.controller->setParamNormalized (volume, 0.9);

    instance.restore (state, values);
    EXPECT_NEAR (instance.controller->getParamNormalized (volume), 0.1, 1.0e-6);

    instance.activate (true, "activation after the restore");
    bool announced = false;

    for (const auto& call : instance.handler.callsIn ("activation after the restore"))
        announced = announced || (call.what == "restartComponent" && (call.flags & Steinberg::Vst::kParamValuesChanged) != 0);

    EXPECT_TRUE (announced) << describe (instance.handler.callsIn ("activation after the restore"));
    EXPECT_TRUE (instance.handler.restartsOffUiThread().empty()) << describe (instance.handler.restartsOffUiThread());
    EXPECT_NEAR (instance.hostValues.at (volume), 0.1, 1.0e-6) << "the host read the restored value";
}

namespace
{
    double decibels (double amplitude) { return 20.0 * std::log10 (std::max (amplitude, 1.0e-9)); }

    // The level of the main pair over the second half of a sound.
    double mainLevelDb (const juce::AudioBuffer<float>& sound)
    {
        const int half = sound.getNumSamples() / 2;
        return decibels (std::sqrt (0.5 * (std::pow (rms (sound, 0, half, half), 2.0) + std::pow (rms (sound, 1, half, half), 2.0))));
    }

    // The registration as the dry organ shows it: the level of each
    // drawbar's partial of the chord's lowest note, over the second half;
    // those of drawbars pushed in read as the floor.
    std::vector<double> drawbarPartialsDb (const juce::AudioBuffer<float>& sound, int lowestNote)
    {
        constexpr double floorDb = -60.0;
        const double footageRatios[] = { 0.5, 1.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0 };
        const double fundamental = juce::MidiMessage::getMidiNoteInHertz (lowestNote);
        std::vector<double> partials;

        for (double ratio : footageRatios)
            partials.push_back (std::max (floorDb, decibels (toneLevel (sound, dryChannel, sound.getNumSamples() / 2, fundamental * ratio,
                                                                        hostSampleRate))));

        return partials;
    }
}

TEST (Vst3HostWithoutRunLoop, AProjectSavedAndReopenedSoundsAsBefore)
{
    ScratchConfigHome home;
    MessagingHost host;
    Vst3Classes classes (&host);
    ASSERT_TRUE (classes.found);

    const std::vector<int> chord { 60, 64, 67 };
    constexpr double heldSeconds = 1.0;

    juce::AudioBuffer<float> before;
    std::pair<MemoryStream, HostValues> project;
    {
        RawHostInstance made (classes);
        ASSERT_TRUE (made.isMade());
        made.activate (true);
        before = made.render (chord, heldSeconds);
        project = made.save();
        EXPECT_EQ (differingValues (project.second, stateValues (*made.component)), "") << "the host holds what plays";
    }

    RawHostInstance reopened (classes);
    ASSERT_TRUE (reopened.isMade());
    reopened.restore (project.first, project.second);
    reopened.activate (true);
    const auto after = reopened.render (chord, heldSeconds);

    ASSERT_GT (mainLevelDb (before), -40.0) << "the chord sounds";
    EXPECT_NEAR (mainLevelDb (after), mainLevelDb (before), 0.1);

    const auto partialsBefore = drawbarPartialsDb (before, chord.front());
    const auto partialsAfter = drawbarPartialsDb (after, chord.front());

    for (size_t d = 0; d < partialsBefore.size(); ++d)
        EXPECT_NEAR (partialsAfter[d], partialsBefore[d], 0.5) << "drawbar " << d;
}

//==============================================================================
// VST3 takes restartComponent on the host's UI thread only (here the host's
// message thread). Every request a hosted VST3 instance makes passes the
// recorder bundle (Vst3RestartRecorder.cpp), which tells the observer
// below on the plug-in's thread; one made on any other thread fails the run,
// named with the test that was running.

namespace
{
    struct OffThreadRestart
    {
        std::string test;
        std::int32_t flags;
    };

    std::mutex offThreadRestartsLock;
    std::vector<OffThreadRestart> offThreadRestarts;

    void observeRestart (std::int32_t flags)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            return;

        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::lock_guard<std::mutex> lock (offThreadRestartsLock);
        offThreadRestarts.push_back ({ test != nullptr ? std::string (test->test_suite_name()) + "." + test->name() : "between tests",
                                       flags });
    }

    class RestartThreadCheck final : public testing::Environment
    {
    public:
        // The host's own load of the recorder later finds this one.
        void SetUp() override
        {
            ASSERT_TRUE (recorder.open (MRV_RECORDED_VST3_LIBRARY)) << MRV_RECORDED_VST3_LIBRARY;
            auto setObserver = reinterpret_cast<MrvSetRestartObserver> (recorder.getFunction (MRV_SET_RESTART_OBSERVER_NAME));
            ASSERT_NE (setObserver, nullptr);
            setObserver (observeRestart);
        }

        void TearDown() override
        {
            const std::lock_guard<std::mutex> lock (offThreadRestartsLock);

            for (const auto& restart : offThreadRestarts)
                ADD_FAILURE() << "restartComponent (" << restart.flags << ") off the host's UI thread in " << restart.test;
        }

    private:
        juce::DynamicLibrary recorder;
    };
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceLifetime;
    testing::AddGlobalTestEnvironment (new RestartThreadCheck());
    return RUN_ALL_TESTS();
}
