/*
 * These tests check how the processor turns incoming MIDI into organ behaviour: which manual a
 * channel plays, key release, drawbar preset selection from the lowest octave, sustain-pedal
 * functions, controller learning and reception, channel pressure, All Notes Off, the on-screen
 * keyboard, file-player notes, program changes and machine control. Each test builds its own
 * PlayingFixture, so no key, parameter or setting carries over between tests. MIDI goes in through
 * play or playBytes, and each test reads back key state from the tone-wheel generator or a
 * parameter's normalized value. Effects that belong to the message thread are checked only after
 * runMessageThreadTasks or deliverMessages has run.
 */
#include "processor/playback/AudioFileFixtures.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using processorTest::MessageLog;
using processorTest::ProcessorFixture;
using processorTest::deliverMessages;

namespace
{
    // The manuals' key arrays start at this note, so note 60 reads index 24. Notes below it fall
    // in the octave that TheLowestOctaveSelectsDrawbarPresets uses for preset selection.
    constexpr int firstKey = 36;

    // A prepared processor past the fade that applies the switches sent by
    // prepare, so that keys stay down once played.
    struct PlayingFixture : public ProcessorFixture
    {
        PlayingFixture()
        {
            prepare (44100.0, 512);
            settle();
        }

        const ToneWheelGenerator& wheels() { return get().engine->getToneWheels(); }
        // The index is key minus firstKey, so callers pass only keys of 36 and above; a lower key
        // would index before the array.
        bool upperDown (int key) { return wheels().getUpperKeys().down[key - firstKey]; }
        bool lowerDown (int key) { return wheels().getLowerKeys().down[key - firstKey]; }
        bool pedalDown (int key) { return wheels().isPedalDown (key - firstKey); }

        // Builds the message from raw bytes so a test can send what the MidiMessage factories do
        // not make: a note-on with velocity 0, a two-byte note-on, or a SysEx without its 0xF7.
        // The event sits at sample 0 of a 16-sample block.
        void playBytes (std::initializer_list<std::uint8_t> bytes)
        {
            const std::vector<std::uint8_t> data (bytes);
            juce::MidiBuffer midi;
            midi.addEvent (data.data(), (int) data.size(), 0);
            render (16, midi);
        }

        // Pops until the queue is empty, so a second call returns only what was echoed after the
        // first.
        std::vector<QueuedMidiEvent> takeKeyboardEcho()
        {
            std::vector<QueuedMidiEvent> events;
            QueuedMidiEvent event;
            while (get().keyboardEchoMidi.pop (event))
                events.push_back (event);
            return events;
        }
    };

    // Maps a preset index onto the normalized parameter range, for example 5 gives 5/11 and 11
    // gives 1.0. The EXPECT_EQ comparisons rely on the processor producing the same float from the
    // same division.
    float presetValue (int preset) { return (float) preset / 11.0f; }
}

TEST (PluginProcessorMidi, ChannelsChooseTheManual)
{
    // In manual, 1 means upper, 2 lower and 3 pedals, while 0 means the note reaches no manual.
    struct Case { const char* upper; const char* lower; const char* pedal; int channel; int manual; };
    const Case cases[] = {
        { "1", "2", "3", 1, 1 }, { "1", "2", "3", 2, 2 }, { "1", "2", "3", 3, 3 }, { "1", "2", "3", 4, 0 },
        { "1", "2", "3", 16, 0 },
        { "5", "9", "16", 9, 2 }, { "5", "9", "16", 16, 3 }, { "5", "9", "16", 1, 0 },
        { "1", "1", "3", 1, 1 },   // two manuals on one channel: the upper wins
        { "2", "3", "3", 3, 2 },   // and the lower before the pedals
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("channel ") + juce::String (c.channel) + " with " + c.upper + "/" + c.lower + "/" + c.pedal);
        // A fresh fixture for each case, so a key pressed in one case cannot show up as down in
        // the next.
        PlayingFixture fixture;
        auto& processor = fixture.get();
        processor.setGlobalSetting ("MidiChannelUpper", c.upper);
        processor.setGlobalSetting ("MidiChannelLower", c.lower);
        processor.setGlobalSetting ("MidiChannelPedal", c.pedal);

        fixture.play (juce::MidiMessage::noteOn (c.channel, firstKey, (juce::uint8) 100));
        EXPECT_EQ (fixture.upperDown (firstKey), c.manual == 1);
        EXPECT_EQ (fixture.lowerDown (firstKey), c.manual == 2);
        EXPECT_EQ (fixture.pedalDown (firstKey), c.manual == 3);
        // One note-on leaves the receiving manual's activity counter at 3, and the other manual's
        // counter at 0.
        EXPECT_EQ (processor.upperMidiActivity.load(), c.manual == 1 ? 3 : 0);
        EXPECT_EQ (processor.lowerMidiActivity.load(), c.manual == 2 ? 3 : 0);
    }
}

TEST (PluginProcessorMidi, NoteOffsAndNoteOnsWithoutVelocityReleaseTheKey)
{
    PlayingFixture fixture;

    fixture.play (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    fixture.play (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
    ASSERT_TRUE (fixture.upperDown (60));
    ASSERT_TRUE (fixture.upperDown (64));

    // Note-on with velocity 0 releases only key 60; key 64 stays down.
    fixture.playBytes ({ 0x90, 60, 0 });
    EXPECT_FALSE (fixture.upperDown (60));
    EXPECT_TRUE (fixture.upperDown (64));

    // A note-off carrying a release velocity of 90 still releases the key.
    fixture.playBytes ({ 0x80, 64, 90 });
    EXPECT_FALSE (fixture.upperDown (64));

    // Keys outside the manual and truncated messages change nothing.
    fixture.play (juce::MidiMessage::noteOn (1, 20, (juce::uint8) 100));
    fixture.playBytes ({ 0x90, 61 });
    EXPECT_FALSE (fixture.upperDown (61));
}

TEST (PluginProcessorMidi, TheLowestOctaveSelectsDrawbarPresets)
{
    PlayingFixture fixture;
    auto& processor = fixture.get();
    // With the preset octave on, the selected preset is the note minus 24: note 24 selects preset
    // 0 and note 35 selects preset 11.
    processor.setGlobalSetting ("DbPresetOctave", "1");
    fixture.set ("cmb_UpperPreset", presetValue (5));
    fixture.set ("cmb_LowerPreset", presetValue (5));

    fixture.play (juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100));
    EXPECT_EQ (fixture.value ("cmb_UpperPreset"), presetValue (0));
    EXPECT_EQ (processor.engine->getUpperPreset(), 0);

    fixture.play (juce::MidiMessage::noteOn (1, 35, (juce::uint8) 100));
    EXPECT_EQ (fixture.value ("cmb_UpperPreset"), presetValue (11));

    // The next key plays and selects nothing.
    fixture.set ("cmb_UpperPreset", presetValue (5));
    fixture.play (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100));
    EXPECT_EQ (fixture.value ("cmb_UpperPreset"), presetValue (5));
    EXPECT_TRUE (fixture.upperDown (36));

    // Lower channel, note 30: 30 minus 24 gives preset 6, set on the lower preset parameter.
    fixture.play (juce::MidiMessage::noteOn (2, 30, (juce::uint8) 100));
    EXPECT_EQ (fixture.value ("cmb_LowerPreset"), presetValue (6));

    // Note 31 would give preset 7 on a manual, but on the pedal channel neither preset parameter
    // moves.
    fixture.play (juce::MidiMessage::noteOn (3, 31, (juce::uint8) 100));
    EXPECT_EQ (fixture.value ("cmb_LowerPreset"), presetValue (6)) << "the pedals select nothing";
    EXPECT_EQ (fixture.value ("cmb_UpperPreset"), presetValue (5));

    // With the setting off, note 24 is below the manual and selects nothing, so the upper preset
    // stays at 5.
    processor.setGlobalSetting ("DbPresetOctave", "0");
    fixture.play (juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100));
    EXPECT_EQ (fixture.value ("cmb_UpperPreset"), presetValue (5));
}

TEST (PluginProcessorMidi, SustainPedalSwitchesTheRotarySpeed)
{
    // rotarySwitch holds the expected slider value after each pedal value. 1.0 reads as fast, 0.0
    // as slow and 0.5 as stop, per the case notes.
    struct Case { const char* function; std::vector<int> pedal; std::vector<float> rotarySwitch; };
    const Case cases[] = {
        { "2", { 127, 0, 127, 0 }, { 1.0f, 1.0f, 0.0f, 0.0f } },     // latched slow/fast
        { "2", { 127, 127, 0, 127 }, { 1.0f, 1.0f, 1.0f, 0.0f } },   // a repeated press counts once
        { "3", { 127, 0, 127 }, { 1.0f, 0.0f, 1.0f } },              // momentary slow/fast
        { "7", { 127, 0, 127, 0, 127 }, { 1.0f, 1.0f, 0.5f, 0.5f, 1.0f } }, // latched stop/fast
        { "8", { 127, 0 }, { 1.0f, 0.5f } },                          // momentary stop/fast
        { "1", { 127, 0 }, { 0.0f, 0.0f } },                          // the pedal does nothing
        { "9", { 127, 0 }, { 0.0f, 0.0f } },                          // nor does an unknown function
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("function ") + c.function);
        PlayingFixture fixture;
        fixture.get().setGlobalSetting ("SustainPedalFunction", c.function);
        // Starting from 0.0 makes the first press visible as a change to 1.0. Traced for function
        // 2 with 127, 0, 127, 0: the press toggles to 1.0, the release keeps it, the next press
        // toggles back to 0.0.
        fixture.set ("sld_RotarySwitch", 0.0f);

        for (size_t i = 0; i < c.pedal.size(); ++i)
        {
            fixture.play (juce::MidiMessage::controllerEvent (1, 64, c.pedal[i]));
            EXPECT_EQ (fixture.value ("sld_RotarySwitch"), c.rotarySwitch[i]) << "after step " << i;
        }
    }
}

TEST (PluginProcessorMidi, SustainPedalHoldsTheChosenManuals)
{
    struct Case { const char* function; bool upperHeld; bool lowerHeld; };
    const Case cases[] = { { "4", true, false }, { "5", false, true }, { "6", true, true }, { "1", false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("function ") + c.function);
        PlayingFixture fixture;
        fixture.get().setGlobalSetting ("SustainPedalFunction", c.function);

        // The pedal is pressed before the notes, and the note on channel 2 goes to the lower
        // manual under the default channels.
        fixture.play (juce::MidiMessage::controllerEvent (1, 64, 127));
        fixture.play (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        fixture.play (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
        fixture.play (juce::MidiMessage::noteOff (1, 60));
        fixture.play (juce::MidiMessage::noteOff (2, 60));
        EXPECT_EQ (fixture.upperDown (60), c.upperHeld);
        EXPECT_EQ (fixture.lowerDown (60), c.lowerHeld);

        // Lifting the pedal releases every held key, whichever manuals the function held.
        fixture.play (juce::MidiMessage::controllerEvent (1, 64, 0));
        EXPECT_FALSE (fixture.upperDown (60));
        EXPECT_FALSE (fixture.lowerDown (60));
    }
}

TEST (PluginProcessorMidi, TheSustainPedalNeverReachesTheMidiMap)
{
    PlayingFixture fixture;
    auto& map = *fixture.get().midiMapManager;
    // indexOfEntry gives a negative value when no entry has that ID, hence the assertion before
    // the index is used.
    const int volumeEntry = map.indexOfEntry ("sld_Volume");
    ASSERT_GE (volumeEntry, 0);
    const float volume = fixture.value ("sld_Volume");

    // A learn in progress is not completed by the pedal, but by the next
    // controller.
    map.setLearnTarget (true, volumeEntry);
    fixture.play (juce::MidiMessage::controllerEvent (1, 64, 127));
    // CC 64 neither completes the learn nor replaces the entry's controller, which stays 7.
    EXPECT_EQ (map.getEntry (volumeEntry).defaultCC, 7);
    fixture.play (juce::MidiMessage::controllerEvent (1, 20, 127));
    EXPECT_EQ (map.getEntry (volumeEntry).defaultCC, 20);
    EXPECT_EQ (fixture.value ("sld_Volume"), volume) << "a learning controller drives nothing";

    // Mapped controllers drive their parameters, unless switched off.
    fixture.play (juce::MidiMessage::controllerEvent (1, 20, 0));
    EXPECT_EQ (fixture.value ("sld_Volume"), 0.0f);
    fixture.get().setGlobalSetting ("ReceiveMidiCC", "0");
    fixture.play (juce::MidiMessage::controllerEvent (1, 20, 127));
    EXPECT_EQ (fixture.value ("sld_Volume"), 0.0f);
}

TEST (PluginProcessorMidi, ChannelPressureSwitchesTheRotaryOnAnyChannelWhenAllowed)
{
    PlayingFixture fixture;
    // Channel 10 matches no manual, and with UseAftertouch off the pressure is ignored entirely.
    fixture.play (juce::MidiMessage::channelPressureChange (10, 100));
    EXPECT_EQ (fixture.value ("sld_RotarySwitch"), 0.0f) << "off by default";

    fixture.get().setGlobalSetting ("UseAftertouch", "1");
    // Pressure 64 switches to fast and 63 switches back to slow, so the threshold lies between the
    // two. The brake is not touched.
    fixture.play (juce::MidiMessage::channelPressureChange (10, 64));
    EXPECT_EQ (fixture.value ("sld_RotarySwitch"), 1.0f);
    EXPECT_EQ (fixture.value ("btn_RotaryBrake"), 0.0f);
    fixture.play (juce::MidiMessage::channelPressureChange (1, 63));
    EXPECT_EQ (fixture.value ("sld_RotarySwitch"), 0.0f);
}

TEST (PluginProcessorMidi, AllNotesOffSilencesEveryKeyAndTheKeyboardDisplay)
{
    PlayingFixture fixture;
    auto& processor = fixture.get();
    // Only with the window open are events queued on keyboardEchoMidi.
    processor.keyboardWindowOpen = true;

    fixture.play (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    fixture.play (juce::MidiMessage::noteOn (2, 48, (juce::uint8) 100));
    // CC 123 with a non-zero value is not treated as All Notes Off, and it is not echoed either
    // (the count below is 18).
    fixture.play (juce::MidiMessage::controllerEvent (1, 123, 5));
    EXPECT_TRUE (fixture.upperDown (60)) << "only value 0 silences";

    // Sent on channel 5, which is no manual's channel, it still releases the keys of both manuals.
    fixture.play (juce::MidiMessage::controllerEvent (5, 123, 0));
    EXPECT_FALSE (fixture.upperDown (60));
    EXPECT_FALSE (fixture.lowerDown (48));

    // The display saw both notes on their manual's channel, then All Notes
    // Off on each of the 16 channels in order.
    const auto echo = fixture.takeKeyboardEcho();
    // Two note-ons plus one All Notes Off per channel make 18 events.
    ASSERT_EQ (echo.size(), 18u);
    EXPECT_EQ (echo[0].bytes[0], 0x90);
    EXPECT_EQ (echo[0].bytes[1], 60);
    // The echo carries velocity 127, not the 100 that was played.
    EXPECT_EQ (echo[0].bytes[2], 127);
    // 0x91 is a note-on on channel 2, the lower manual's channel.
    EXPECT_EQ (echo[1].bytes[0], 0x91);
    for (int channel = 0; channel < 16; ++channel)
    {
        const auto& event = echo[(size_t) channel + 2];
        EXPECT_EQ (event.bytes[0], 0xB0 + channel);
        EXPECT_EQ (event.bytes[1], 123);
        EXPECT_EQ (event.bytes[2], 0);
    }

    // With the window closed nothing is echoed.
    processor.keyboardWindowOpen = false;
    fixture.play (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    fixture.play (juce::MidiMessage::controllerEvent (1, 123, 0));
    EXPECT_TRUE (fixture.takeKeyboardEcho().empty());
}

TEST (PluginProcessorMidi, TheOnScreenKeyboardPlaysAndFollowsTheNotes)
{
    PlayingFixture fixture;
    auto& processor = fixture.get();

    // Its messages are merged only while its window is open.
    processor.keyboardMidiIn.add (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
    fixture.render (64);
    EXPECT_FALSE (fixture.upperDown (67));

    processor.keyboardWindowOpen = true;
    fixture.render (64);
    EXPECT_TRUE (fixture.upperDown (67));
    EXPECT_TRUE (processor.chordDetector->heldNotes[67]);

    processor.keyboardMidiIn.add (juce::MidiMessage::noteOff (1, 67), 0);
    fixture.render (64);
    EXPECT_FALSE (fixture.upperDown (67));
    EXPECT_FALSE (processor.chordDetector->heldNotes[67]);

    const auto echo = fixture.takeKeyboardEcho();
    // One note-on and one note-off. The note-off is echoed as 0x80 with velocity 0.
    ASSERT_EQ (echo.size(), 2u);
    EXPECT_EQ (echo[1].bytes[0], 0x80);
    EXPECT_EQ (echo[1].bytes[2], 0);
}

TEST (PluginProcessorMidi, TheFilePlayersNotesPlayInTheNextBlockAndAreNotRecorded)
{
    PlayingFixture fixture;
    auto& processor = fixture.get();
    processor.sessionRecorderEnabled = true;
    processor.setSessionRecorderEnabled (true);

    // As the player emits during a block: heard from the next one on.
    const std::uint8_t playerNote[] = { 0x90, 62, 100 };
    // Emitted outside a block, the note is not yet heard.
    processor.midiFilePlayer->onMidiOut (playerNote, 3);
    EXPECT_FALSE (fixture.upperDown (62));

    // Rendering the next block merges the player's note along with the host's note.
    fixture.play (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_TRUE (fixture.upperDown (62));
    EXPECT_TRUE (fixture.upperDown (60));

    // The recording holds what came in, not what the player played.
    const auto& sequence = processor.sessionRecorder->getSequence();
    int hostNotes = 0, playerNotes = 0;
    // Counts note-ons by note number. 60 came from the host; 62 came only from the player.
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& message = sequence.getEventPointer (i)->message;
        hostNotes += message.isNoteOn() && message.getNoteNumber() == 60 ? 1 : 0;
        playerNotes += message.isNoteOn() && message.getNoteNumber() == 62 ? 1 : 0;
    }
    EXPECT_EQ (hostNotes, 1);
    EXPECT_EQ (playerNotes, 0);
}

TEST (PluginProcessorMidi, ProgramChangesOnTheUpperChannelSelectPrograms)
{
    PlayingFixture fixture;
    auto& processor = fixture.get();
    MessageLog log;
    processor.addActionListener (&log);

    ASSERT_TRUE (processor.programBank->setProgramChangeNumbers (true));
    // Programs 7 and 5 both carry number 40, and the lower index, 5, is selected.
    ASSERT_TRUE (processor.programBank->setProgramAttribute (7, "ProgramChange", "40"));
    ASSERT_TRUE (processor.programBank->setProgramAttribute (5, "ProgramChange", "40"));

    // The first program carrying the number.
    fixture.play (juce::MidiMessage::programChange (1, 40));
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    processor.runMessageThreadTasks();
    deliverMessages();
    // The listener sees exactly one ProgramChanged, and only after message-thread tasks have run
    // and messages have been delivered.
    EXPECT_EQ (log.count ("ProgramChanged"), 1);

    fixture.play (juce::MidiMessage::programChange (2, 3));
    EXPECT_EQ (processor.getCurrentProgram(), 5) << "other channels are ignored";
    fixture.play (juce::MidiMessage::programChange (1, 127));
    EXPECT_EQ (processor.getCurrentProgram(), 5) << "a number no program carries";

    processor.setGlobalSetting ("ReceiveMidiPC", "0");
    fixture.play (juce::MidiMessage::programChange (1, 3));
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    processor.setGlobalSetting ("ReceiveMidiPC", "1");

    // Refused like any program selection right after a state restore.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    fixture.play (juce::MidiMessage::programChange (1, 3));
    EXPECT_EQ (processor.getCurrentProgram(), 5);
}

TEST (PluginProcessorMidi, AProgramChangeActsAtOnceWhileTheMessageThreadIsBusyWithTheBank)
{
    PlayingFixture fixture;
    auto& processor = fixture.get();
    ASSERT_TRUE (processor.programBank->setProgramChangeNumbers (true));

    // The message thread holds the bank (reading its list) while a block
    // arrives: the audio thread neither waits for it nor leaves the change
    // for later.
    processor.programBank->readPrograms ([&] (const juce::Array<ProgramEntry>&)
    {
        // The block runs on its own thread while the bank is held by readPrograms. Joining before
        // the check means the change has finished on return.
        std::thread audio ([&fixture] { fixture.play (juce::MidiMessage::programChange (1, 6)); });
        audio.join();
        // Program change 6 selected index 6 even while the bank was held.
        EXPECT_EQ (processor.programBank->getCurrentProgramIndex(), 6);
    });

    // A bank changed on the message thread is what the next change selects from.
    ASSERT_TRUE (processor.programBank->setProgramChangeNumbers (false));

    // After the message thread turned change numbers off, program change 2 leaves program 6
    // selected.
    fixture.play (juce::MidiMessage::programChange (1, 2));
    EXPECT_EQ (processor.getCurrentProgram(), 6);
}

TEST (PluginProcessorMidi, MachineControlDrivesTheAudioPlayer)
{
    PlayingFixture fixture;
    auto& processor = fixture.get();
    MessageLog log;
    processor.addActionListener (&log);
    // Auto-play off keeps the player stopped after setPlaylist, so only machine-control messages
    // start it.
    processor.setGlobalSetting ("AudioPlayer_AutoPlay", "0");

    const auto song = juce::File (processor.settingsFolder).getChildFile ("song.wav");
    ASSERT_TRUE (audioFixture::writeConstantSong (song, 44100.0, 44100, 0.1f, 0.1f));
    processor.audioPlayer->setPlaylist ({ juce::URL (song) });
    ASSERT_TRUE (processor.audioPlayer->hasSong());
    ASSERT_FALSE (processor.audioPlayer->isPlaying());

    // Five bytes are too short to be a command.
    fixture.playBytes ({ 0xF0, 0x7F, 0x7F, 0x06, 0x02 });
    processor.runMessageThreadTasks();
    EXPECT_FALSE (processor.audioPlayer->isPlaying());

    // An MMC play command, terminated by 0xF7.
    fixture.playBytes ({ 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 });
    EXPECT_FALSE (processor.audioPlayer->isPlaying()) << "the message thread starts it";
    processor.runMessageThreadTasks();
    EXPECT_TRUE (processor.audioPlayer->isPlaying());

    // An MMC stop command.
    fixture.playBytes ({ 0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7 });
    processor.runMessageThreadTasks();
    EXPECT_FALSE (processor.audioPlayer->isPlaying());

    deliverMessages();
    // One notification for the start and one for the stop. The five-byte message sent none.
    EXPECT_EQ (log.count ("UpdateAudioPlayer"), 2);

    // With MMC reception off, the same play command leaves the player stopped.
    processor.setGlobalSetting ("AudioPlayer_MMC", "0");
    fixture.playBytes ({ 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 });
    processor.runMessageThreadTasks();
    EXPECT_FALSE (processor.audioPlayer->isPlaying());
}
