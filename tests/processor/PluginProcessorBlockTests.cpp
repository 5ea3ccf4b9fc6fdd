#include "processor/ProcessorTestSupport.h"
#include "engine/RotarySwitchValue.h"
#include "processor/remote/RemoteTestSender.h"

#include "support/AllocationCounter.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using processorTest::MessageLog;
using processorTest::ProcessorFixture;
using processorTest::deliverMessages;

namespace
{
    constexpr int noteA4 = 69;
    constexpr int highestKey = 96;   // its short period keeps a measured onset steady

    // Where a note begins on the dry organ: the first sample whose level
    // reaches a tenth of the peak the rendering reaches.
    int onsetOf (const juce::AudioBuffer<float>& rendered)
    {
        const float* dry = rendered.getReadPointer (2);
        const float peak = rendered.getMagnitude (2, 0, rendered.getNumSamples());

        for (int i = 0; i < rendered.getNumSamples(); ++i)
            if (peak > 0.0f && std::abs (dry[i]) >= 0.1f * peak)
                return i;

        return -1;
    }

    // The framework's parameter-listener lock, which setValueNotifyingHost
    // takes where MIDI sets a parameter, is the audio thread's one excused
    // lock; our listener under it answers for itself.
    void excuseTheFrameworksListenerLock()
    {
        static const bool excused = RealtimeCheck::excuse ({}, { "sendValueChangedMessageToListeners", "setValueNotifyingHost" })
                                 && RealtimeCheck::holdAccountableAllBut ({}, { "4juce", "_ZNSt", "_ZNKSt", "_ZSt", "9__gnu_cxx" });
        (void) excused;
    }

    // Blocks of these sizes, concatenated: odd sizes make hold runs straddle
    // block boundaries, and one block is longer than any host announced.
    const std::vector<int> varyingBlockSizes { 5, 3, 1, 7, 512, 2, 1000, 33, 64, 1, 4096, 9 };

    int total (const std::vector<int>& sizes)
    {
        int sum = 0;
        for (int size : sizes)
            sum += size;
        return sum;
    }

    // Plays A4 on the upper manual in the first block, then renders blocks
    // of the given sizes and returns them joined, channel by channel.
    juce::AudioBuffer<float> playAndRender (ProcessorFixture& fixture, const std::vector<int>& sizes)
    {
        fixture.settle();
        juce::AudioBuffer<float> joined (4, total (sizes));
        int position = 0;

        for (size_t b = 0; b < sizes.size(); ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100), 0);

            const auto block = fixture.render (sizes[b], midi);
            for (int channel = 0; channel < 4; ++channel)
                joined.copyFrom (channel, position, block, channel, 0, sizes[b]);
            position += sizes[b];
        }

        return joined;
    }

    // The same samples to within -120 dBFS: the engine's units rest once
    // their tails have died away, at block ends, so block sizes may move a
    // rest by a few samples.
    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (! (std::fabs (a.getSample (channel, i) - b.getSample (channel, i)) <= 1.0e-6f))
                    return false;

        return true;
    }
}

TEST (PluginProcessorBlock, EngineRateAndRepetitionsFollowTheHostRate)
{
    const struct { double hostRate; float engineRate; int holdLength; } cases[] = {
        { 22050.0, 44100.0f, -1 }, { 32000.0, 44100.0f, -1 }, { 44100.0, 44100.0f, 0 },
        { 50000.0, 44100.0f, 0 }, { 64000.0, 44100.0f, 0 }, { 48000.0, 48000.0f, 0 },
        { 88200.0, 44100.0f, 1 }, { 96000.0, 48000.0f, 1 }, { 176400.0, 44100.0f, 3 },
        { 192000.0, 48000.0f, 3 }, { 352800.0, 44100.0f, 7 }, { 384000.0, 48000.0f, 7 },
        { 0.0, 44100.0f, -1 }, { -96000.0, 44100.0f, -1 }, { std::nan (""), 44100.0f, -1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PluginProjectAudioProcessor::engineRateFor (c.hostRate), c.engineRate) << c.hostRate;
        EXPECT_EQ (PluginProjectAudioProcessor::holdLengthFor (c.hostRate), c.holdLength) << c.hostRate;
    }
}

TEST (PluginProcessorBlock, PrepareRebuildsTheEngineOnlyWhenItsRateChanges)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    MessageLog log;
    processor.addActionListener (&log);
    EXPECT_EQ (processor.engine, nullptr) << "nothing built at a guessed rate";

    processor.prepareToPlay (44100.0, 512);
    const auto* engineAt44100 = processor.engine.get();
    EXPECT_EQ (processor.engineSampleRate, 44100.0f);
    EXPECT_EQ (processor.holdLength, 0);

    fixture.set ("sld_db_up_b2", 0.25f);
    processor.runMessageThreadTasks();
    deliverMessages();
    log.messages.clear();

    // Every value reaches the new engine; the rotary switch reports twice,
    // once more through its brake.
    processor.prepareToPlay (48000.0, 512);
    processor.runMessageThreadTasks();
    deliverMessages();
    const auto* engineAt48000 = processor.engine.get();
    EXPECT_NE (engineAt48000, engineAt44100);
    EXPECT_EQ (processor.engineSampleRate, 48000.0f);
    EXPECT_EQ (log.countStartingWith ("UpdateParameter="), numParameters + 1);
    EXPECT_EQ (log.count ("UpdateParameter=" + juce::String (findParameterIndex ("sld_RotarySwitch"))), 2);
    EXPECT_EQ (processor.engine->getUpperDrawbar (1), 0.25f);

    // 96 kHz runs the same 48 kHz engine twice per sample: no rebuild, the
    // values are sent again.
    log.messages.clear();
    processor.prepareToPlay (96000.0, 256);
    processor.runMessageThreadTasks();
    deliverMessages();
    EXPECT_EQ (processor.engine.get(), engineAt48000);
    EXPECT_EQ (processor.holdLength, 1);
    EXPECT_EQ (log.countStartingWith ("UpdateParameter="), numParameters + 1);
}

TEST (PluginProcessorBlock, BlockSizesNeverChangeTheSound)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);

        // Announced blocks shorter than some of those played render in parts.
        ProcessorFixture varying;
        varying.prepare (rate, 64);
        varying.useSineRegistration();
        const auto pieces = playAndRender (varying, varyingBlockSizes);

        ProcessorFixture whole;
        whole.prepare (rate, 8192);
        whole.useSineRegistration();
        const auto single = playAndRender (whole, { total (varyingBlockSizes) });

        EXPECT_TRUE (sameSamples (pieces, single));
        EXPECT_GT (processorTest::rms (single.getReadPointer (2, 4000), 2000), 0.01);
        EXPECT_GT (varying.get().outputLevelLeft.load(), 0.0f);

        // At 96 kHz every engine sample is output twice, across every
        // boundary above, on every channel.
        if (rate == 96000.0)
        {
            for (int channel = 0; channel < 4; ++channel)
                for (int i = 0; i + 1 < pieces.getNumSamples(); i += 2)
                    ASSERT_EQ (pieces.getSample (channel, i), pieces.getSample (channel, i + 1)) << channel << " " << i;
        }
    }
}

TEST (PluginProcessorBlock, PitchIsRightAtEveryCommonHostRate)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ProcessorFixture fixture;
        fixture.prepare (rate, 512);
        fixture.useSineRegistration();

        const int samples = (int) rate;   // one second
        const auto rendered = playAndRender (fixture, std::vector<int> ((size_t) samples / 512, 512));
        const int start = rendered.getNumSamples() / 2;   // past the key's travel
        const double hz = processorTest::zeroCrossingFrequency (rendered.getReadPointer (2, start),
                                                                rendered.getNumSamples() - start, rate);
        EXPECT_NEAR (hz, 440.0, 440.0 * 0.003);
    }
}

TEST (PluginProcessorBlock, TheDryOrganGoesToTheThirdAndFourthChannel)
{
    using Set = juce::AudioChannelSet;

    for (const bool quadraphonicMain : { false, true })
    {
        SCOPED_TRACE (quadraphonicMain ? "4-channel main" : "main and dry buses");
        ProcessorFixture fixture;
        auto& processor = fixture.get();

        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (quadraphonicMain ? Set::quadraphonic() : Set::stereo());
        layout.outputBuses.add (quadraphonicMain ? Set::disabled() : Set::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout));
        ASSERT_EQ (processor.getTotalNumOutputChannels(), 4);

        fixture.prepare (44100.0, 512);
        fixture.useSineRegistration();
        fixture.set ("sld_Drive", 1.0f);
        fixture.set ("sld_Reverb", 1.0f);

        const auto rendered = playAndRender (fixture, std::vector<int> (80, 512));
        const int start = 20000;
        const int count = rendered.getNumSamples() - start;

        // A mono copy of the organ before the effects: a clean tone at the
        // key's pitch, while the main output carries the effects.
        EXPECT_EQ (std::memcmp (rendered.getReadPointer (2), rendered.getReadPointer (3), sizeof (float) * (size_t) rendered.getNumSamples()), 0);
        EXPECT_NEAR (processorTest::zeroCrossingFrequency (rendered.getReadPointer (2, start), count, 44100.0), 440.0, 1.5);
        EXPECT_GT (processorTest::rms (rendered.getReadPointer (2, start), count), 0.01);

        float largestDifference = 0.0f;
        for (int i = start; i < rendered.getNumSamples(); ++i)
            largestDifference = std::max (largestDifference, std::abs (rendered.getSample (0, i) - rendered.getSample (2, i)));
        EXPECT_GT (largestDifference, 0.01f);
    }

    // A 2-channel block plays the organ without a dry output.
    ProcessorFixture stereo;
    stereo.prepare (44100.0, 512);
    stereo.settle();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100), 0);
    stereo.render (512, midi, 2);
    EXPECT_GT (processorTest::rms (stereo.render (4096, 2).getReadPointer (0), 4096), 0.001);
}

TEST (PluginProcessorBlock, AnOfflineRenderSilencesTheBlockAndReturnsTheHostsMidi)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    processor.prepareToPlay (44100.0, 512);

    processor.renderingOffline.beginOfflineRender();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100), 3);
    juce::AudioBuffer<float> buffer (4, 512);
    buffer.setSample (0, 10, 0.5f);
    processor.processBlock (buffer, midi);
    processor.renderingOffline.endOfflineRender();

    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOn());
    EXPECT_FALSE (processor.engine->getToneWheels().getUpperKeys().down[noteA4 - 36]) << "the note never reached the engine";
}

TEST (PluginProcessorBlock, TheMidiOutputCarriesOnlyTheProcessorsControllers)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    processor.setGlobalSetting ("SendCCsnapshot", "1");

    int mapped = 0;
    for (int i = 0; i < numParameters; ++i)
    {
        juce::MidiMessage controller;
        mapped += processor.midiMapManager->createControllerForParameter (parameterDefinitions[i].parameterID, 0.5f, controller) ? 1 : 0;
    }
    ASSERT_GT (mapped, 0);

    processor.prepareToPlay (44100.0, 512);

    // The snapshot waits for the first block; host MIDI never passes through.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 99), 1);
    fixture.render (256, midi);
    EXPECT_EQ (midi.getNumEvents(), mapped);
    for (const auto event : midi)
        EXPECT_TRUE (event.getMessage().isController());

    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, noteA4), 0);
    fixture.render (256, midi);
    EXPECT_TRUE (midi.isEmpty());

    // The editor's changes go out the same way, from its own thread.
    processor.sendControllerForParameter ("sld_Volume", 1.0f);
    fixture.render (256, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).getMessage().getControllerNumber(), 7);
    EXPECT_EQ ((*midi.begin()).getMessage().getControllerValue(), 127);
}

TEST (PluginProcessorBlock, TheRotarySwitchAndBrakeMoveTogether)
{
    ProcessorFixture fixture;
    fixture.get().prepareToPlay (44100.0, 512);

    fixture.set ("sld_RotarySwitch", 1.0f);
    EXPECT_EQ (fixture.value ("btn_RotaryBrake"), 0.0f);

    fixture.set ("sld_RotarySwitch", 0.5f);
    EXPECT_EQ (fixture.value ("btn_RotaryBrake"), 1.0f);

    // Releasing the brake returns to the last end position: fast.
    fixture.set ("btn_RotaryBrake", 0.0f);
    EXPECT_EQ (fixture.value ("sld_RotarySwitch"), 1.0f);

    fixture.set ("sld_RotarySwitch", 0.0f);
    fixture.set ("btn_RotaryBrake", 1.0f);
    EXPECT_EQ (fixture.value ("sld_RotarySwitch"), 0.5f);
    fixture.set ("btn_RotaryBrake", 0.0f);
    EXPECT_EQ (fixture.value ("sld_RotarySwitch"), 0.0f);
}

TEST (PluginProcessorBlock, AContinuousRowPlaysTheValueItHolds)
{
    // Whatever value a host or a controller sends, the engine plays the one
    // the parameter holds, which the host reads back and the state stores.
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    fixture.prepare (44100.0, 512);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto midFrequency = [] (float x)
    { return 400.0f + 7600.0f * x * x * x; };

    struct Case
    {
        float sent;
        float held;
        RotarySwitchSpeed speed;
    };

    const Case cases[] {
        { 0.2497f, 0.2497f, RotarySwitchSpeed::slow },
        { 0.2503f, 0.2503f, RotarySwitchSpeed::stop },
        { 0.7497f, 0.7497f, RotarySwitchSpeed::stop },
        { 0.7503f, 0.7503f, RotarySwitchSpeed::fast },
        { 1.5f, 1.0f, RotarySwitchSpeed::fast },
        { nan, 0.0f, RotarySwitchSpeed::slow },
    };

    const int speedStates[] { RotarySpeaker::speedStop, RotarySpeaker::speedSlow, RotarySpeaker::speedFast };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("sent " + std::to_string (c.sent));

        // From the other end, so that each case is a change.
        fixture.set ("sld_MidFreq", c.held > 0.5f ? 0.0f : 1.0f);
        fixture.set ("sld_RotarySwitch", c.speed == RotarySwitchSpeed::stop ? 0.0f : 0.5f);
        fixture.render (16);

        fixture.set ("sld_MidFreq", c.sent);
        fixture.set ("sld_RotarySwitch", c.sent);
        fixture.render (16);

        EXPECT_EQ (fixture.value ("sld_MidFreq"), c.held);
        EXPECT_NEAR (processor.engine->getMidFrequency(), midFrequency (c.held), 0.01f);

        EXPECT_EQ (fixture.value ("sld_RotarySwitch"), c.held);
        EXPECT_EQ (processor.engine->getRotary().getSpeedState(), speedStates[(int) c.speed]);
        EXPECT_EQ (fixture.value ("btn_RotaryBrake"), c.speed == RotarySwitchSpeed::stop ? 1.0f : 0.0f);
    }
}

TEST (PluginProcessorBlock, TheBrakeIsReportedOnceWheneverTheSwitchMovesIt)
{
    // The brake follows the switch without a listener call of its own; the
    // editor and the host hear of it as of any change, from whichever thread
    // moved the switch, and only when the brake moved.
    struct HostLog final : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (index == brakeIndex)
                brakeValues.push_back (value);
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        int brakeIndex = findParameterIndex ("btn_RotaryBrake");
        std::vector<float> brakeValues;
    };

    ProcessorFixture fixture;
    auto& processor = fixture.get();
    fixture.prepare (44100.0, 512);
    fixture.set ("sld_RotarySwitch", 0.0f);
    processor.runMessageThreadTasks();
    MessageLog log;
    processor.addActionListener (&log);
    HostLog host;
    processor.addListener (&host);
    deliverMessages();
    const auto brakeUpdate = "UpdateParameter=" + juce::String (findParameterIndex ("btn_RotaryBrake"));

    struct Case
    {
        const char* what;
        bool byController; // controller 1 on the audio thread, else the host on this one
        float switchValue;
        bool braking;
        int reports;
    };

    const Case cases[] = {
        { "the switch to its middle", false, 0.5f, true, 1 },
        { "within the middle", false, 0.4f, true, 0 },
        { "to fast", false, 1.0f, false, 1 },
        { "from fast to slow", false, 0.0f, false, 0 },
        { "controller 1 to the middle", true, 0.5f, true, 1 },
        { "controller 1 to fast", true, 1.0f, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        log.messages.clear();
        host.brakeValues.clear();

        if (c.byController)
            fixture.play (juce::MidiMessage::controllerEvent (1, 1, juce::roundToInt (c.switchValue * 127.0f)));
        else
            fixture.set ("sld_RotarySwitch", c.switchValue);

        processor.runMessageThreadTasks();
        deliverMessages();
        EXPECT_EQ (fixture.value ("btn_RotaryBrake") > 0.5f, c.braking);
        EXPECT_EQ (log.count (brakeUpdate), c.reports);
        EXPECT_EQ (host.brakeValues, std::vector<float> ((size_t) c.reports, c.braking ? 1.0f : 0.0f));
    }

    processor.removeListener (&host);
}

TEST (PluginProcessorBlock, WhatAHostSetsWhileHearingTheSwitchTheBrakeMovedIsApplied)
{
    // The host hears the speed switch the brake moved from the message
    // thread. A host that sets a value from inside that call (of the same
    // instance or of another one) has it applied like any other.
    struct HostReaction : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (auto reaction = std::exchange (react, nullptr))
                reaction();
        }

        void parameterGestureChanged (int, bool) override {}

        std::function<void()> react;
    };

    ProcessorFixture instances[2];
    for (auto& instance : instances)
        instance.prepare (44100.0, 512);

    for (auto& target : instances)
    {
        SCOPED_TRACE (&target == &instances[0] ? "the same instance" : "another instance");
        auto& heard = instances[0];
        heard.set ("sld_RotarySwitch", 1.0f);
        target.set ("sld_db_up_b3", 0.0f);

        HostReaction host;
        heard.parameter ("sld_RotarySwitch").addListener (&host);
        heard.set ("btn_RotaryBrake", 1.0f);
        host.react = std::bind (&ProcessorFixture::set, &target, "sld_db_up_b3", 0.5f);
        heard.get().runMessageThreadTasks();
        heard.parameter ("sld_RotarySwitch").removeListener (&host);

        EXPECT_TRUE (host.react == nullptr) << "the host was not told the switch";
        target.render (1);
        EXPECT_EQ (target.get().engine->getUpperDrawbar (2), 0.5f);
    }
}

TEST (PluginProcessorBlock, ChangesOffTheMessageThreadReachTheEditorOnceInOrderOfFirstChange)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    MessageLog log;
    processor.addActionListener (&log);
    deliverMessages();

    std::thread automation ([&fixture]
    {
        fixture.set ("sld_Reverb", 0.1f);
        fixture.set ("sld_Drive", 0.2f);
        fixture.set ("sld_Reverb", 0.3f);
    });
    automation.join();

    // Taken by the message thread's timer, or here.
    processor.runMessageThreadTasks();
    deliverMessages();
    EXPECT_EQ (log.messages, juce::StringArray ("UpdateParameter=" + juce::String (findParameterIndex ("sld_Reverb")),
                                                "UpdateParameter=" + juce::String (findParameterIndex ("sld_Drive"))));

    // Taken: a later change is reported again.
    std::thread ([&fixture] { fixture.set ("sld_Reverb", 0.4f); }).join();
    processor.runMessageThreadTasks();
    deliverMessages();
    EXPECT_EQ (log.messages.size(), 3);
}

TEST (PluginProcessorBlock, TheListenerOnTheMessageThreadOnlyMarksWhatTheEditorShows)
{
    // The framework holds a parameter's listener lock, which the audio thread
    // takes too, for the whole listener call: there the listener does no
    // more than on the audio thread, and the message thread's timer posts
    // the updates, once each in order of first change.
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    fixture.prepare (44100.0, 512);
    fixture.set ("sld_RotarySwitch", 0.0f);
    MessageLog log;
    processor.addActionListener (&log);
    processor.runMessageThreadTasks();
    deliverMessages();
    log.messages.clear();
    excuseTheFrameworksListenerLock();
    auto& reverb = fixture.parameter ("sld_Reverb");
    auto& rotarySwitch = fixture.parameter ("sld_RotarySwitch");

    RealtimeCalls calls;
    std::string offences;
    {
        RealtimeCheck check;
        reverb.setValueNotifyingHost (0.3f);
        rotarySwitch.setValueNotifyingHost (0.5f); // brakes
        reverb.setValueNotifyingHost (0.4f);
        calls = check.calls();
        offences = RealtimeCheck::describeOffences();
    }

    EXPECT_EQ (calls.offences(), 0) << offences;

    processor.runMessageThreadTasks();
    deliverMessages();
    const auto update = [] (const char* id)
    { return "UpdateParameter=" + juce::String (findParameterIndex (id)); };
    EXPECT_EQ (log.messages, juce::StringArray (update ("sld_Reverb"), update ("btn_RotaryBrake"), update ("sld_RotarySwitch")));
}

TEST (PluginProcessorBlock, TheAudioThreadNeitherAllocatesNorPosts)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    processor.setGlobalSetting ("UseAftertouch", "1");
    processor.setGlobalSetting ("DbPresetOctave", "1");
    processor.setGlobalSetting ("SustainPedalFunction", "2");
    processor.setGlobalSetting ("SendCCsnapshot", "1");
    ASSERT_TRUE (processor.programBank->setProgramChangeNumbers (true));
    processor.keyboardWindowOpen = true;
    processor.prepareToPlay (44100.0, 512);

    MessageLog log;
    processor.addActionListener (&log);
    deliverMessages();

    // Every kind of event the handling acts on, with the host's buffers
    // made beforehand (their room included) as a host does.
    const std::uint8_t mmcPlay[] = { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 };
    std::vector<juce::MidiBuffer> blocks (8);
    blocks[0].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    blocks[0].addEvent (juce::MidiMessage::noteOn (3, 36, (juce::uint8) 100), 5);
    blocks[1].addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 0);
    blocks[1].addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 1);
    blocks[2].addEvent (juce::MidiMessage::channelPressureChange (1, 100), 0);
    blocks[2].addEvent (juce::MidiMessage::noteOn (1, 26, (juce::uint8) 100), 0);
    blocks[3].addEvent (juce::MidiMessage::programChange (1, 3), 0);
    blocks[4].addEvent (mmcPlay, sizeof (mmcPlay), 0);
    blocks[5].addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    blocks[6].addEvent (juce::MidiMessage::allNotesOff (1), 0);
    for (auto& block : blocks)
        block.ensureSize (8192);

    juce::AudioBuffer<float> buffer (4, 512);
    std::int64_t allocations = -1;
    RealtimeCalls calls;
    std::string offences;
    excuseTheFrameworksListenerLock();

    std::thread audio ([&]
    {
        ScopedAllocationCount count;
        RealtimeCheck check;
        for (auto& block : blocks)
            processor.processBlock (buffer, block);
        allocations = count.allocations();
        calls = check.calls();
        offences = RealtimeCheck::describeOffences();
    });
    audio.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (calls.offences(), 0) << offences;
    EXPECT_EQ (processor.programBank->getCurrentProgramIndex(), 3);
    EXPECT_EQ (processor.midiOut.getNumDropped(), 0u);

    // What the audio thread handed over arrives from the message thread.
    processor.runMessageThreadTasks();
    deliverMessages();
    EXPECT_EQ (log.count ("ProgramChanged"), 1);
    EXPECT_EQ (log.count ("UpdateAudioPlayer"), 1);
    EXPECT_GT (log.countStartingWith ("UpdateParameter="), 100);
}

TEST (PluginProcessorBlock, EveryNoteActsAtItsOwnSamplePosition)
{
    // Whole multiples of the engine rate, one that repeats engine samples,
    // and one that is resampled: a note 700 samples into a block sounds 700
    // samples after one at the block's start, in blocks of any size.
    struct Case
    {
        double rate;
        int blockSize;
    };

    for (const auto& c : { Case { 44100.0, 1024 }, Case { 96000.0, 1024 }, Case { 32000.0, 1024 }, Case { 48000.0, 4096 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, blocks of " + juce::String (c.blockSize));
        ProcessorFixture fixture;
        fixture.prepare (c.rate, c.blockSize);
        fixture.useSineRegistration();
        fixture.settle();

        auto onsetWhenPlayedAt = [&] (int position)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, highestKey, (juce::uint8) 100), position);
            const auto rendered = fixture.render (c.blockSize, midi);
            const auto more = fixture.render (c.blockSize);

            juce::AudioBuffer<float> joined (4, 2 * c.blockSize);
            for (int channel = 0; channel < 4; ++channel)
            {
                joined.copyFrom (channel, 0, rendered, channel, 0, c.blockSize);
                joined.copyFrom (channel, c.blockSize, more, channel, 0, c.blockSize);
            }

            fixture.play (juce::MidiMessage::noteOff (1, highestKey));
            fixture.settle();
            return onsetOf (joined);
        };

        const int atStart = onsetWhenPlayedAt (0);
        ASSERT_GE (atStart, 0);
        EXPECT_NEAR (onsetWhenPlayedAt (700) - atStart, 700, 32);
        EXPECT_NEAR (onsetWhenPlayedAt (c.blockSize - 1) - atStart, c.blockSize - 1, 32);
    }
}

TEST (PluginProcessorBlock, ValuesFromEveryThreadReachTheEngineWhileTheAudioThreadPlays)
{
    // Host automation on a thread of its own, the editor's changes, a tuning
    // and program selections on this one, MIDI on the audio thread: the
    // engine ends with every parameter's last value.
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    fixture.prepare (44100.0, 256);
    std::atomic<bool> playing { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (4, 256);

        for (int block = 0; playing; ++block)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, (juce::uint8) 100), block % 256);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (juce::uint8) (block % 128)), (block * 7) % 256);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (block + 6) % 12), (block * 13) % 256);
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    });

    std::thread automation ([&]
    {
        for (int round = 0; round < 400; ++round)
        {
            fixture.set ("sld_db_up_b3", (float) (round % 9) / 8.0f);
            fixture.set ("sld_Reverb", (float) (round % 5) / 4.0f);
            fixture.set ("btn_RingModOnOff", (float) (round / 50 % 2));
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        fixture.set ("sld_DelayLevel", (float) (round % 3) / 2.0f);
        processor.setGlobalSetting ("GlobalTuning", juce::String (round % 3 == 0 ? 11 : 13));

        if (round % 10 == 0)
            processor.setCurrentProgram (round / 10);

        float horn = 0.0f, bass = 0.0f;
        processor.engine->getRotorPositions (horn, bass);
        processor.runMessageThreadTasks();
    }

    automation.join();
    fixture.set ("sld_db_up_b3", 0.5f);
    fixture.set ("sld_DelayLevel", 1.0f);
    processor.setGlobalSetting ("GlobalTuning", "13");
    playing = false;
    audio.join();
    fixture.render (1);

    auto& engine = *processor.engine;
    EXPECT_EQ (engine.getUpperDrawbar (2), fixture.value ("sld_db_up_b3"));
    EXPECT_EQ (engine.getStereoDelay().levelTarget, 1.0f);
    EXPECT_NEAR (engine.getToneWheels().getNoteFrequency (69), 442.0f, 0.01f);
}

TEST (PluginProcessorBlock, ANoteRightAfterPrepareOrAProgramChangeKeepsSounding)
{
    // Every prepare sends all parameters again, and so does a program. A
    // switch sent again unchanged (the organ engine, the octaves, the split)
    // must neither fade the output nor release the keys: a host that renders
    // from bar 1 at once would lose its first notes.
    auto dryLevel = [] (const juce::AudioBuffer<float>& rendered, double rate, double fromSeconds, double toSeconds)
    {
        const int start = (int) (fromSeconds * rate);
        return processorTest::rms (rendered.getReadPointer (2, start), (int) ((toSeconds - fromSeconds) * rate));
    };

    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        ProcessorFixture fixture;
        fixture.useSineRegistration();
        fixture.prepare (rate, 512);

        // Played in the very first block.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, noteA4, (juce::uint8) 100), 0);
        juce::AudioBuffer<float> rendered (4, (int) (0.4 * rate));
        rendered.clear();
        fixture.get().processBlock (rendered, midi);

        EXPECT_GT (dryLevel (rendered, rate, 0.3, 0.4), 0.01) << "the note was cut";
        // A fade would dip the main output to silence inside 0.05..0.15 s
        // (its RMS there falls to about 0.58 of the steady level).
        const auto mainLevel = [&] (double fromSeconds)
        {
            return processorTest::rms (rendered.getReadPointer (0, (int) (fromSeconds * rate)), (int) (0.1 * rate));
        };
        EXPECT_GT (mainLevel (0.05), 0.8 * mainLevel (0.25)) << "the main output faded";
        EXPECT_EQ (fixture.get().engine->getChangeQueue().getGain(), 1.0f);

        // The same program chosen again while the key is held.
        fixture.get().setCurrentProgram (fixture.get().getCurrentProgram());
        rendered.clear();
        midi.clear();
        fixture.get().processBlock (rendered, midi);
        EXPECT_GT (dryLevel (rendered, rate, 0.3, 0.4), 0.001) << "the program change cut the note";
        EXPECT_FALSE (fixture.get().engine->getChangeQueue().isFadingOut());
    }
}

TEST (PluginProcessorBlock, EveryHostRatePlaysInTune)
{
    // A4 on the dry bus within 2 cents at every rate a host may ask for.
    // Whole multiples of the engine rate repeat engine samples and add no
    // delay; every other rate is resampled and reports its delay.
    const double rates[] { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 37800.0, 44100.0, 48000.0, 50000.0,
                           64000.0, 88200.0, 96000.0, 100000.0, 176400.0, 192000.0, 352800.0, 384000.0 };

    for (const double rate : rates)
    {
        for (const int blockSize : { 64, 1000 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            ProcessorFixture fixture;
            fixture.prepare (rate, blockSize);
            fixture.useSineRegistration();

            const bool wholeMultiple = std::fmod (rate, 44100.0) == 0.0 || std::fmod (rate, 48000.0) == 0.0;
            EXPECT_EQ (fixture.get().getLatencySamples() == 0, wholeMultiple);

            // Half a second, the last quarter measured.
            const auto rendered = playAndRender (fixture, std::vector<int> ((size_t) (rate * 0.5) / (size_t) blockSize, blockSize));
            const int start = rendered.getNumSamples() / 2;
            const double hz = processorTest::zeroCrossingFrequency (rendered.getReadPointer (2, start),
                                                                    rendered.getNumSamples() - start, rate);
            EXPECT_NEAR (1200.0 * std::log2 (hz / 440.0), 0.0, 2.0) << hz << " Hz";
            EXPECT_GT (processorTest::rms (rendered.getReadPointer (2, start), rendered.getNumSamples() - start), 0.01);
        }
    }
}

//==============================================================================
// The host's bypass, as the wrappers call it: processBlockBypassed instead of
// processBlock for as long as the host's bypass is on.

namespace
{
    constexpr int firstKey = 36;

    bool upperDown (PluginProjectAudioProcessor& processor, int key)
    {
        return processor.engine->getToneWheels().getUpperKeys().down[key - firstKey];
    }

    std::vector<QueuedMidiEvent> takeKeyboardEcho (PluginProjectAudioProcessor& processor)
    {
        std::vector<QueuedMidiEvent> events;
        QueuedMidiEvent event;
        while (processor.keyboardEchoMidi.pop (event))
            events.push_back (event);
        return events;
    }

    // Sixteen All Notes Off, one a channel, and nothing else.
    bool isAllNotesOffOnEveryChannel (const std::vector<QueuedMidiEvent>& echo)
    {
        if (echo.size() != 16)
            return false;

        for (size_t channel = 0; channel < echo.size(); ++channel)
            if (echo[channel].bytes[0] != 0xB0 + channel || echo[channel].bytes[1] != 123 || echo[channel].bytes[2] != 0)
                return false;

        return true;
    }
}

TEST (PluginProcessorBlock, TheHostsBypassLetsGoOnceAndTakesWhatIsPlayedMeanwhile)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    processor.setGlobalSetting ("SustainPedalFunction", "6");
    processor.keyboardWindowOpen = true;
    fixture.prepare (44100.0, 512);
    fixture.settle();

    // A sender streaming into the remote input.
    const int port = remotetest::findFreePort();
    processor.setGlobalSetting ("RemotePort", juce::String (port));
    ASSERT_TRUE (processor.setRemoteInputEnabled (true));
    remotetest::Sender sender;
    ASSERT_TRUE (sender.connect (port));
    const auto& receiver = *processor.remoteReceiver;
    ASSERT_TRUE (remotetest::waitUntil (std::bind (&IPCReceiverClass::isConnected, &receiver)));

    // Before the bypass: a host key under the held pedal, an on-screen key,
    // and a note the file player emitted in the last block.
    juce::MidiBuffer before;
    before.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    before.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.keyboardMidiIn.add (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    fixture.render (512, before);
    const std::uint8_t playerNote[] = { 0x90, 62, 100 };
    processor.midiFilePlayer->onMidiOut (playerNote, 3);
    ASSERT_TRUE (upperDown (processor, 60) && upperDown (processor, 64));
    takeKeyboardEcho (processor);

    // Remote input waiting when the bypass begins: a note and loud audio.
    const auto loud = std::vector<float> (512, 0.5f);
    ASSERT_TRUE (sender.send (remotetest::message ({ loud, loud }, remotetest::midiRecord (0, { 0x90, 74, 100 }))));
    ASSERT_TRUE (remotetest::waitUntil (std::bind (&IPCReceiverClass::getNumWaitingMessages, &receiver)));

    // The host's MIDI of the bypassed blocks: a release, a new key, the pedal
    // let up. The buffers and their room are made beforehand, as a host does.
    constexpr int bypassedBlocks = 160;
    std::vector<juce::MidiBuffer> hostMidi (bypassedBlocks);
    hostMidi[0].addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    hostMidi[0].addEvent (juce::MidiMessage::noteOn (1, 65, (juce::uint8) 100), 10);
    hostMidi[2].addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
    for (auto& midi : hostMidi)
        midi.ensureSize (8192);
    processor.sendControllerForParameter ("sld_Volume", 1.0f);

    // On the audio thread, while the on-screen keyboard is played between
    // the blocks: a key held over more events than its queue holds.
    juce::AudioBuffer<float> buffer (4, 512);
    float peak = 0.0f;
    std::int64_t allocations = -1;
    RealtimeCalls calls;
    std::string offences;

    const auto playBypassed = [&]
    {
        ScopedAllocationCount count;
        RealtimeCheck check;

        for (int b = 0; b < bypassedBlocks; ++b)
        {
            if (b == 0)
                processor.keyboardMidiIn.add (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
            else if (b == bypassedBlocks - 1)
                processor.keyboardMidiIn.add (juce::MidiMessage::noteOff (1, 72), 0);
            else
                for (const bool on : { true, false })
                    processor.keyboardMidiIn.add (on ? juce::MidiMessage::noteOn (1, 76, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, 76), 0);

            processor.processBlockBypassed (buffer, hostMidi[(size_t) b]);
            peak = std::max (peak, buffer.getMagnitude (0, buffer.getNumSamples()));
        }

        allocations = count.allocations();
        calls = check.calls();
        offences = RealtimeCheck::describeOffences();
    };

    std::thread (playBypassed).join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (calls.offences(), 0) << offences;
    EXPECT_EQ (peak, 0.0f);

    // The host's MIDI went on as it came, the processor's controller after
    // those at its position.
    juce::StringArray passedOn;
    for (const auto event : hostMidi[0])
        passedOn.add (event.getMessage().getDescription());
    EXPECT_EQ (passedOn, juce::StringArray (juce::MidiMessage::noteOff (1, 60).getDescription(),
                                            juce::MidiMessage::controllerEvent (1, 7, 127).getDescription(),
                                            juce::MidiMessage::noteOn (1, 65, (juce::uint8) 100).getDescription()));

    // Everything queued was taken, none of it refused; the keyboard's display
    // was told once, at the switch.
    EXPECT_EQ (processor.keyboardMidiIn.getNumDropped(), 0u);
    EXPECT_EQ (receiver.getNumWaitingMessages(), 0);
    EXPECT_TRUE (isAllNotesOffOnEveryChannel (takeKeyboardEcho (processor)));

    // Back from the bypass nothing sounds of what was held or played
    // meanwhile, and a key played now is not held by the pedal let up.
    fixture.render (512);
    for (const int key : { 60, 62, 64, 65, 72, 74, 76 })
        EXPECT_FALSE (upperDown (processor, key)) << "key " << key;

    fixture.play (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100));
    EXPECT_TRUE (upperDown (processor, 67));
    fixture.play (juce::MidiMessage::noteOff (1, 67));
    EXPECT_FALSE (upperDown (processor, 67)) << "the pedal still holds the keys";
}

// A momentary pedal that works the rotary switch (function 3 slow/fast,
// function 8 stop/fast) across the host's bypass: the bypass itself moves
// nothing, and the pedal, followed all along, moves the switch when it is
// pressed or let go, during the bypass or after it.
TEST (PluginProcessorBlock, AMomentaryRotaryPedalActsWhenLetGoDuringOrAfterTheBypass)
{
    enum When
    {
        before,
        during,
        after,
        never
    };

    const struct
    {
        When pressed, letGo;
    } cases[] = {
        { before, during },
        { before, after },
        { before, never },
        { during, during },
        { during, after },
    };

    const struct
    {
        const char* function;
        float letGoValue;
    } pedals[] = { { "3", 0.0f }, { "8", 0.5f } };

    constexpr float fast = 1.0f;
    const auto press = juce::MidiMessage::controllerEvent (1, 64, 127);
    const auto release = juce::MidiMessage::controllerEvent (1, 64, 0);

    for (const auto& pedal : pedals)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String ("function ") + pedal.function + ", pressed " + juce::String ((int) c.pressed)
                          + ", let go " + juce::String ((int) c.letGo));
            ProcessorFixture fixture;
            auto& processor = fixture.get();
            processor.setGlobalSetting ("SustainPedalFunction", pedal.function);
            fixture.prepare (44100.0, 512);

            if (c.pressed == before)
            {
                fixture.play (press);
                ASSERT_EQ (fixture.value ("sld_RotarySwitch"), fast);
            }

            // The host's MIDI of three bypassed blocks: the press in the first,
            // the release within the second.
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);

            for (int b = 0; b < 3; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 0 && c.pressed == during)
                    midi.addEvent (press, 0);
                if (b == 1 && c.letGo == during)
                    midi.addEvent (release, 100);

                processor.processBlockBypassed (buffer, midi);
            }

            const float whileHeld = c.letGo == during ? pedal.letGoValue : fast;
            EXPECT_EQ (fixture.value ("sld_RotarySwitch"), whileHeld) << "as the bypass ends";
            fixture.render (512);
            EXPECT_EQ (fixture.value ("sld_RotarySwitch"), whileHeld) << "back from the bypass";

            if (c.letGo == after)
                fixture.play (release);

            EXPECT_EQ (fixture.value ("sld_RotarySwitch"), c.letGo == never ? fast : pedal.letGoValue) << "at the end";
        }
    }
}

// A pedal that sustains goes up with the keys when the bypass begins: held
// through the bypass it holds nothing after it until pressed anew; pressed
// during the bypass it holds the keys played after it.
TEST (PluginProcessorBlock, ASustainPedalHoldsKeysAfterTheBypassOnceItIsPressedAgain)
{
    const auto press = juce::MidiMessage::controllerEvent (1, 64, 127);
    const auto release = juce::MidiMessage::controllerEvent (1, 64, 0);

    for (const bool pressedDuringTheBypass : { false, true })
    {
        SCOPED_TRACE (pressedDuringTheBypass ? "pressed during the bypass" : "held through the bypass");
        ProcessorFixture fixture;
        auto& processor = fixture.get();
        processor.setGlobalSetting ("SustainPedalFunction", "6");
        fixture.prepare (44100.0, 512);

        if (! pressedDuringTheBypass)
            fixture.play (press);

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);

        for (int b = 0; b < 2; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 1 && pressedDuringTheBypass)
                midi.addEvent (press, 0);

            processor.processBlockBypassed (buffer, midi);
        }

        fixture.render (512);
        fixture.play (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100));
        fixture.play (juce::MidiMessage::noteOff (1, 67));
        EXPECT_EQ (upperDown (processor, 67), pressedDuringTheBypass);

        // Let go, then pressed again: it sustains as ever.
        fixture.play (release);
        EXPECT_FALSE (upperDown (processor, 67));
        fixture.play (press);
        fixture.play (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100));
        fixture.play (juce::MidiMessage::noteOff (1, 67));
        EXPECT_TRUE (upperDown (processor, 67));
    }
}

// The file player's reset lets go of the keys a moment later, on the message
// thread: once for every reset, one made while another waits included. A
// reset still waiting when the processor goes goes with it.
TEST (PluginProcessorBlock, EachFilePlayerResetLetsGoOfTheKeysAMomentLater)
{
    auto fixture = std::make_unique<ProcessorFixture>();
    auto& processor = fixture->get();
    processor.keyboardWindowOpen = true;
    fixture->prepare (44100.0, 512);

    processor.midiFilePlayer->seek (0.0f);
    EXPECT_TRUE (takeKeyboardEcho (processor).empty()) << "not at once";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    processor.midiFilePlayer->seek (0.0f);

    std::vector<QueuedMidiEvent> echo;
    const auto patience = juce::Time::getMillisecondCounter() + 5000;

    while (echo.size() < 32 && juce::Time::getMillisecondCounter() < patience)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        const auto more = takeKeyboardEcho (processor);
        echo.insert (echo.end(), more.begin(), more.end());
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    const auto later = takeKeyboardEcho (processor);
    echo.insert (echo.end(), later.begin(), later.end());

    ASSERT_EQ (echo.size(), 32u);
    EXPECT_TRUE (isAllNotesOffOnEveryChannel ({ echo.begin(), echo.begin() + 16 }));
    EXPECT_TRUE (isAllNotesOffOnEveryChannel ({ echo.begin() + 16, echo.end() }));

    processor.midiFilePlayer->seek (0.0f);
    fixture.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

TEST (PluginProcessorBlock, TheHostsBypassStaysOutOfTheOfflineRender)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    processor.keyboardWindowOpen = true;
    fixture.prepare (44100.0, 512);
    fixture.settle();
    fixture.play (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    takeKeyboardEcho (processor);

    // The bypass begins while the render owns the engine: silence, the
    // host's MIDI back as it came, and nothing reaches the render's keys.
    processor.renderingOffline.beginOfflineRender();
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 65, (juce::uint8) 100), 3);
    processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (midi.getNumEvents(), 1);

    // As the render renders, on its own thread (here: this one).
    std::vector<float> left (64), right (64), dry (64);
    processor.engine->processBlock (left.data(), right.data(), dry.data(), 64);
    EXPECT_TRUE (upperDown (processor, 60)) << "the bypass let go of the render's keys";
    EXPECT_TRUE (takeKeyboardEcho (processor).empty());
    processor.renderingOffline.endOfflineRender();

    // The first bypassed block after the render makes the switch.
    midi.clear();
    processor.processBlockBypassed (buffer, midi);
    EXPECT_TRUE (isAllNotesOffOnEveryChannel (takeKeyboardEcho (processor)));
    fixture.render (64);
    EXPECT_FALSE (upperDown (processor, 60));
}
