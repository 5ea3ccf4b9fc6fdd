/*
 * Tests how the editor turns processor messages and periodic refreshes into what its controls
 * show. Most tests change a parameter or processor field, then either call actionListenerCallback
 * with a message string or let the fixture pump messages, and read back controls found by
 * component ID. setSilently changes a parameter without telling any listener, so only the message
 * under test can move a control. The refresh tests call refreshNow or refreshMeters and check
 * meters, MIDI lights, rotors, the CPU label and the keyboard echo. Tests that need the embedded
 * main layout or a real window skip themselves when it is absent.
 */
#include "editor/EditorTestSupport.h"
#include "ui/UiTestHelpers.h"
#include "engine/effects/Limiter.h"
#include "ui/controls/ImgToggleButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
// As the audio thread or a host sets it, without telling anyone.
void setSilently (PluginProjectAudioProcessor& processor, const char* id, float normalised)
{
    // Calls the parameter's plain setValue rather than setValueNotifyingHost, so no listener hears
    // of the change; findParameterIndex maps the ID to the index used in getParameters().
    processor.getParameters()[findParameterIndex (id)]->setValue (normalised);
}
}

TEST (EditorMessages, UpdateParameterShowsTheDisplayValueInEveryControlWithThatId)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    // message is what the editor receives; id and normalised are set silently first; control is
    // read back, and shown is its slider value, its toggle (shown > 0) or its combo item ID.
    struct Case { const char* message; const char* id; float normalised; const char* control; double shown; };
    const Case cases[] = {
        { "UpdateParameter=0", "sld_Volume", 0.25f, "sld_Volume", 0.25 },
        { "UpdateParameter=8", "sld_db_up_b1", 0.0f, "sld_db_up_b1", 0.0 },
        { "UpdateParameter=49", "btn_TabPercussion", 0.0f, "btn_TabPercussion", 0.0 },
        // A choice shows item ID = value + 1: ratio 1 of 0..4 is item 2.
        { "UpdateParameter=137", "cmb_LimiterRatio", 0.25f, "cmb_LimiterRatio", 2.0 },
        // Model 7 of 0..22 is item 8, though 7 / 22 in float times 22 lies
        // a hair below 7.
        { "UpdateParameter=63", "cmb_Generator", 7.0f / 22.0f, "cmb_Generator", 8.0 },
        // Between two steps the lower one, which plays: octave -1 is item 0.
        { "UpdateParameter=59", "cmb_UpperOctave", 0.3f, "cmb_UpperOctave", 0.0 },
        // Octave -1..1 at its maximum: value 1, item 2.
        { "UpdateParameter=59", "cmb_UpperOctave", 1.0f, "cmb_UpperOctave", 2.0 },
        // Not a number reads as 0, the volume.
        { "UpdateParameter=x", "sld_Volume", 0.75f, "sld_Volume", 0.75 },
    };

    // The number in each message is a parameter row, not a value, so what a control shows can only
    // come from the value set silently just before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        setSilently (processor, c.id, c.normalised);
        editor.actionListenerCallback (c.message);

        // The first type that matches decides the comparison: slider, then button, then combo box.
        // The octave control is found as a slider, so its expected item numbers are compared as
        // slider values.
        if (auto* slider = fixture.control<juce::Slider> (c.control))
            EXPECT_NEAR (slider->getValue(), c.shown, 1.0e-6);
        else if (auto* button = fixture.control<juce::Button> (c.control))
            EXPECT_EQ (button->getToggleState(), c.shown > 0.0);
        else if (auto* box = fixture.control<TylCustomComboBox> (c.control))
            EXPECT_EQ (box->selectedId, (int) c.shown);
        else
            ADD_FAILURE() << "no control " << c.control;
    }

    // Both octave controls (main and organ page) follow, and the octave
    // buttons are told the octave.
    int octaveControls = 0;
    // The last octave case left the upper octave at 1.0, so every slider with that ID must read
    // 2.0, and exactly two such sliders must exist.
    for (auto* slider : fixture.ui().sliders)
        if (slider->getComponentID() == "cmb_UpperOctave")
        {
            EXPECT_DOUBLE_EQ (slider->getValue(), 2.0);
            ++octaveControls;
        }
    EXPECT_EQ (octaveControls, 2);

    // Rows outside the table are ignored.
    setSilently (processor, "sld_Volume", 0.5f);
    // Rows 147 and -1 are outside the table, so neither message may apply the 0.5 set silently
    // just before.
    editor.actionListenerCallback ("UpdateParameter=147");
    editor.actionListenerCallback ("UpdateParameter=-1");
    // 0.75 is what the "x" case put on the volume slider; it must still be shown because neither
    // out-of-range message was applied.
    EXPECT_NEAR (fixture.control<juce::Slider> ("sld_Volume")->getValue(), 0.75, 1.0e-6);
}

TEST (EditorMessages, TheSpeedSwitchKnobShowsThePositionWhoseSpeedPlays)
{
    // The speed-switch positions checked below exist only in the embedded main layout.
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout, whose speed switch stops at three positions";

    EditorFixture fixture { Layout::embeddedWhenPresent };
    auto& editor = fixture.openEditor();
    auto* knob = fixture.control<juce::Slider> ("sld_RotarySwitch");
    ASSERT_NE (knob, nullptr);

    // Slow below 0.25, stop from 0.25 to 0.75, fast above.
    const std::pair<float, double> cases[] {
        { 0.2497f, 0.0 },
        { 0.25f, 0.5 },
        { 0.2503f, 0.5 },
        { 0.7497f, 0.5 },
        { 0.75f, 0.5 },
        { 0.7503f, 1.0 },
    };

    // Each value is set silently and its row announced; the knob must land exactly on a position,
    // for example 0.2497 shows 0.0 and 0.25 already shows 0.5.
    for (const auto& [value, shown] : cases)
    {
        SCOPED_TRACE (std::to_string (value));
        setSilently (fixture.processor(), "sld_RotarySwitch", value);
        editor.actionListenerCallback ("UpdateParameter=" + juce::String (findParameterIndex ("sld_RotarySwitch")));
        EXPECT_EQ (knob->getValue(), shown);
    }
}

// The limiter's range 0..4 holds four ratios: its top plays 12:1, and the
// window, the host's text and the engine name the same ratio for every
// value, also once the state has been stored and opened again.
TEST (EditorMessages, TheLimiterRatioShownIsTheRatioThatPlaysAsTheHostShowsIt)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout, whose ratio list names the four ratios";

    // Upper bound for dispatchUntil, which pumps messages until its predicate holds or the time
    // runs out.
    constexpr int deadlineMs = 60000;

    // Finds which ratio the engine's limiter plays by matching its ratio against each entry of
    // limiterRatioTable and returning the name at the same index; "none" if no entry matches
    // exactly.
    const auto ratioPlayed = [] (PluginProjectAudioProcessor& processor) -> juce::String
    {
        for (size_t i = 0; i < limiterRatioTable.size(); ++i)
            if (processor.engine->getLimiter().ratio == limiterRatioTable[i])
                return limiterRatioNames[i];

        return "none";
    };

    // Values between steps play and show the lower step: 0.1 gives 2:1, 0.6 gives 8:1, and 0.9 and
    // 1.0 both give 12:1.
    const std::pair<float, const char*> cases[] {
        { 0.0f, "2:1" },
        { 0.1f, "2:1" },
        { 0.25f, "4:1" },
        { 0.5f, "8:1" },
        { 0.6f, "8:1" },
        { 0.75f, "12:1" },
        { 0.9f, "12:1" },
        { 1.0f, "12:1" },
    };

    // Filled with the state of the first fixture so it can be opened again below.
    juce::MemoryBlock stored;

    {
        EditorFixture fixture { Layout::embeddedWhenPresent };
        // Prepared before any render, so render can run the engine and the limiter takes up each
        // new ratio.
        fixture.processorSide().prepare (44100.0, 512);
        fixture.openEditor();
        auto* box = fixture.control<TylCustomComboBox> ("cmb_LimiterRatio");
        ASSERT_NE (box, nullptr);
        auto& parameter = fixture.processorSide().parameter ("cmb_LimiterRatio");

        // For each value: set it as a host would, render 16 samples, then check that the window,
        // the host's text and the engine agree on one ratio.
        for (const auto& [value, ratio] : cases)
        {
            SCOPED_TRACE (std::to_string (value));
            fixture.processorSide().set ("cmb_LimiterRatio", value);
            fixture.processorSide().render (16);

            EXPECT_TRUE (uiTest::dispatchUntil ([&]
                                                { return box->getText() == ratio; },
                                                deadlineMs))
                << "the window shows " << box->getText();
            // getText with the value the host sent checks the host's text for that value,
            // independently of what the parameter now holds.
            EXPECT_EQ (parameter.getText (value, 0), ratio) << "the host's text for the value it sent";
            EXPECT_EQ (parameter.getCurrentValueAsText(), ratio);
            EXPECT_EQ (ratioPlayed (fixture.processor()), ratio);
        }

        // The top is stored as the 12:1 step.
        EXPECT_EQ (parameter.getValue(), 0.75f);
        // The loop ended at 1.0, which the parameter holds as 0.75, so the state is stored with
        // the ratio at its top step.
        fixture.processor().getStateInformation (stored);
    }

    // Stored by this version, and as an earlier one stored a lane at 1.
    juce::MemoryBlock earlier;
    // A hand-written state with the ratio at 1.0; copyXmlToBinary puts it in the same binary form
    // setStateInformation reads from the stored block.
    const auto earlierState = juce::parseXML ("<MRVII><Program ID=\"0\" Name=\"\" Description=\"\" Favorite=\"0\" ProgramChange=\"-1\" "
                                              "ProgramIndex=\"-1\"><Parameter ID=\"cmb_LimiterRatio\" Value=\"1.0\"/></Program></MRVII>");
    ASSERT_NE (earlierState, nullptr);
    juce::AudioProcessor::copyXmlToBinary (*earlierState, earlier);

    // Both states, the stored one and the one at 1.0, must open as 0.75 and show and play 12:1.
    for (const auto* state : { &stored, &earlier })
    {
        EditorFixture fixture { Layout::embeddedWhenPresent };
        fixture.processorSide().prepare (44100.0, 512);
        // The state is applied before the editor opens; delivering messages and rendering lets the
        // processor and engine take it up first.
        fixture.processor().setStateInformation (state->getData(), (int) state->getSize());
        processorTest::deliverMessages();
        fixture.processorSide().render (16);
        fixture.openEditor();
        auto* box = fixture.control<TylCustomComboBox> ("cmb_LimiterRatio");
        ASSERT_NE (box, nullptr);

        EXPECT_TRUE (uiTest::dispatchUntil ([&]
                                            { return box->getText() == "12:1"; },
                                            deadlineMs))
            << "the window shows " << box->getText();
        EXPECT_EQ (fixture.processorSide().value ("cmb_LimiterRatio"), 0.75f);
        EXPECT_EQ (fixture.processorSide().parameter ("cmb_LimiterRatio").getCurrentValueAsText(), "12:1");
        EXPECT_EQ (ratioPlayed (fixture.processor()), "12:1");
    }
}

TEST (EditorMessages, AHostChangeReachesTheControlThroughTheProcessor)
{
    EditorFixture fixture;
    fixture.openEditor();

    // From the processor's timer: the listener itself posts nothing.
    fixture.processorSide().set ("sld_db_up_b1", 0.375f);
    auto* drawbar = fixture.control<juce::Slider> ("sld_db_up_b1");
    // No deadline is given, so dispatchUntil uses its default; the value reaches the drawbar only
    // through messages the processor posts.
    EXPECT_TRUE (uiTest::dispatchUntil ([&]
                                        { return std::abs (drawbar->getValue() - 0.375) < 1.0e-6; }));

    // A program restores its values the same way, and the selector follows.
    fixture.processor().setCurrentProgram (1);
    // Delivering messages lets the program change reach the selector: program 1 is item ID 2, as
    // item IDs are index + 1.
    processorTest::deliverMessages();
    EXPECT_EQ (fixture.get().programPage->programCombo->selectedId, 2);
}

TEST (EditorMessages, ProgramChangedSelectsTheCurrentProgramOrSaysEmpty)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    auto& combo = *editor.programPage->programCombo;
    const int programCount = processor.programBank->getPrograms().size();
    ASSERT_GE (programCount, 3);

    // Program index 2 selects item ID 3.
    processor.programBank->applyProgram (2);
    editor.actionListenerCallback ("ProgramChanged");
    EXPECT_EQ (combo.selectedId, 3);

    // A program deleted before the current one: the selection follows the
    // current program to its new place.
    processor.programBank->deleteProgram (0);
    // Deleting index 0 moves the current program from index 2 to 1, so the selection becomes item
    // ID 2.
    editor.actionListenerCallback ("ProgramChanged");
    EXPECT_EQ (combo.selectedId, 2);

    // The current program deleted from the bank: the sound keeps its name ...
    const auto deletedName = processor.getProgramName (1);
    processor.programBank->deleteProgram (1);
    editor.actionListenerCallback ("ProgramChanged");
    EXPECT_EQ (combo.getText(), deletedName);

    // ... also when host state saved meanwhile brings the sound back.
    processor.programBank->applyStateXml (processor.programBank->getStateAsXml());
    // The state round trip must not move the shown name to another program.
    editor.actionListenerCallback ("ProgramChanged");
    EXPECT_EQ (combo.getText(), deletedName);
}

TEST (EditorMessages, UpdateUiShowsEveryParameterAndThePlayers)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    // Each value set here differs from what its control shows; the Solo L button is switched on by
    // hand so UpdateUI has to switch it off again.
    setSilently (processor, "sld_Volume", 0.125f);
    setSilently (processor, "btn_OrganVersion1", 1.0f);
    processor.audioPlayer->soloRight = true;
    processor.audioPlayer->soloLeft = false;
    fixture.control<juce::Button> ("btn_AudioPlayer_Solo_L")->setToggleState (true, juce::dontSendNotification);

    editor.actionListenerCallback ("UpdateUI");

    EXPECT_DOUBLE_EQ (fixture.control<juce::Slider> ("sld_Volume")->getValue(), 0.125);
    EXPECT_TRUE (fixture.control<juce::Button> ("btn_OrganVersion1")->getToggleState());
    EXPECT_TRUE (fixture.control<juce::Button> ("btn_AudioPlayer_Solo_R")->getToggleState());
    EXPECT_FALSE (fixture.control<juce::Button> ("btn_AudioPlayer_Solo_L")->getToggleState());
    // Nothing is playing, so the player's play button must show off.
    EXPECT_FALSE (fixture.control<juce::Button> ("btn_AudioPlayer_Play")->getToggleState());
}

TEST (EditorMessages, AuditionOfAnEmptyRecordingOnlyStopsItAndShowsThePage)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    // The flag is set and the recorder started, with nothing recorded yet.
    processor.sessionRecorderEnabled = true;
    processor.setSessionRecorderEnabled (true);
    ASSERT_TRUE (processor.sessionRecorder->isRecording());

    // An audition of the empty recording stops the recorder but loads and plays nothing, and the
    // AUDITION page is still shown.
    editor.actionListenerCallback ("AuditionMidiFile");

    EXPECT_FALSE (processor.sessionRecorder->isRecording());
    EXPECT_FALSE (processor.midiFilePlayer->isLoaded());
    EXPECT_FALSE (processor.midiFilePlayer->isPlaying());
    EXPECT_FALSE (processor.voiceMonitor->auditionMode);
    EXPECT_EQ (fixture.currentTabName(), "AUDITION");

    // A recorded session is loaded, drawn and played.
    processor.setSessionRecorderEnabled (true);
    // One note on and off within a single recorded block of 512 samples gives the recorder
    // something to hand over.
    juce::MidiBuffer played;
    played.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    played.addEvent (juce::MidiMessage::noteOff (1, 60), 300);
    processor.sessionRecorder->recordBlock (played, 512);

    editor.actionListenerCallback ("AuditionMidiFile");
    EXPECT_TRUE (processor.midiFilePlayer->isLoaded());
    EXPECT_TRUE (processor.midiFilePlayer->isPlaying());
    EXPECT_TRUE (processor.voiceMonitor->auditionMode);
    // Playback is stopped so the test does not end with the file player running.
    processor.midiFilePlayer->setPlaying (false);
}

TEST (EditorMessages, UpdateAudioPlayerListsTheSongsAndShowsPlayState)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& player = *fixture.processor().audioPlayer;
    // Untyped lookup: only visibility and alpha are read from this control.
    auto* auxPlay = fixture.control ("btn_AudioPlayer_AuxPlay");

    editor.actionListenerCallback ("UpdateAudioPlayer");
    EXPECT_FALSE (auxPlay->isVisible()) << "no songs, no play button on the main page";

    // Two songs with the second current: its item ID is 2 (index + 1), and items show file names
    // without their folder.
    player.playlist = { juce::URL (juce::File ("/songs/first take.wav")), juce::URL (juce::File ("/songs/Second.flac")) };
    player.currentIndex = 1;
    editor.actionListenerCallback ("UpdateAudioPlayer");

    auto* songs = fixture.control<TylCustomComboBox> ("cmb_AudioPlayer_SongList");
    ASSERT_EQ (songs->getNumItems(), 2);
    EXPECT_EQ (songs->getItemText (0), "first take.wav");
    EXPECT_EQ (songs->getItemId (1), 2);
    EXPECT_EQ (songs->selectedId, 2);
    EXPECT_EQ (songs->getText(), "Second.flac");
    EXPECT_TRUE (auxPlay->isVisible());
    // The alpha values asserted here are those the editor sets while no song is playing.
    EXPECT_FLOAT_EQ (auxPlay->getAlpha(), 0.2f);
    EXPECT_FLOAT_EQ (fixture.control ("btn_AudioPlayer")->getAlpha(), 0.4f);
}

TEST (EditorMessages, ChordNamesNeedTheKeyboardWindow)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();

    // With no keyboard window the message has nowhere to go; it must simply be dropped.
    editor.actionListenerCallback ("CHORD=Cmaj7");   // window closed: nothing

    // Creates the keyboard window, whose layout holds the chord label.
    editor.showKeyboardWindow (true);
    ASSERT_NE (editor.keyboardWindow, nullptr);
    auto& windowUi = *editor.keyboardWindow->ui;
    ASSERT_NE (windowUi.findLabelById ("lbl_Chord"), nullptr);

    editor.actionListenerCallback ("CHORD=Cmaj7");
    EXPECT_EQ (windowUi.findLabelById ("lbl_Chord")->getText(), "Cmaj7");
    // An empty chord name clears the label.
    editor.actionListenerCallback ("CHORD=");
    EXPECT_EQ (windowUi.findLabelById ("lbl_Chord")->getText(), "");
}

TEST (EditorRefresh, MidiLightsStayOnForTwoRefreshes)
{
    EditorFixture fixture;
    fixture.openEditor();
    auto& processor = fixture.processor();
    auto* upper = fixture.control<TylRealisticLED> ("led_MidiUpper");
    auto* lower = fixture.control<TylRealisticLED> ("led_MidiLower");
    ASSERT_NE (upper, nullptr);
    ASSERT_NE (lower, nullptr);

    // With activity 3 the light is full for two refreshes and at 0.4 on the third; by then the
    // counter reads 0.
    processor.upperMidiActivity = 3;
    const double expected[] = { 1.0, 1.0, 0.4 };   // a lamp glows at 0.4 when off

    for (double brightness : expected)
    {
        // Each refresh is forced at once, with no wait for the frame timer.
        fixture.refreshNow();
        EXPECT_NEAR (upper->getBrightness(), brightness, 1.0e-6);
    }

    EXPECT_EQ (processor.upperMidiActivity.load(), 0);
    EXPECT_EQ (processor.lowerMidiActivity.load(), 0);
    // Lower activity was never set, so its light stays at minimumBrightness.
    EXPECT_FLOAT_EQ (lower->getBrightness(), TylRealisticLED::minimumBrightness) << "an idle manual's light is left alone";
}

TEST (EditorRefresh, RefreshesAtMostThirtyTimesASecond)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    // A first refresh fixes the frame count to compare against.
    fixture.refreshNow();
    const int frames = editor.frameCounter;

    // 20 ms after the last refresh: nothing moves.
    processor.outputLevelLeft = 0.5f;
    // The last frame is put 20 ms back, too recent, so refreshMeters returns without counting a
    // frame or moving the meter to 0.5.
    editor.lastFrameTimeMs = juce::Time::getMillisecondCounterHiRes() - 20.0;
    editor.refreshMeters();
    EXPECT_EQ (editor.frameCounter, frames);
    EXPECT_FLOAT_EQ (fixture.control<TylVuMeter3> ("vuMasterL")->getLevel(), 0.0f);

    // At 33 ms, about one thirtieth of a second, the refresh runs and the meter takes the level.
    editor.lastFrameTimeMs = juce::Time::getMillisecondCounterHiRes() - 33.0;
    editor.refreshMeters();
    EXPECT_EQ (editor.frameCounter, frames + 1);
    EXPECT_FLOAT_EQ (fixture.control<TylVuMeter3> ("vuMasterL")->getLevel(), 0.5f);
}

TEST (EditorRefresh, MetersRotorsAndTheCpuLabel)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    processor.outputLevelRight = 0.25f;
    fixture.refreshNow();
    EXPECT_FLOAT_EQ (fixture.control<TylVuMeter3> ("vuMasterR")->getLevel(), 0.25f);

    float horn = 0.0f, bass = 0.0f;
    processor.engine->getRotorPositions (horn, bass);
    auto* lowerRotor = fixture.control<ImgAnimation> ("anim_RotorLo");
    // The rotor frame is the position scaled to the last frame and truncated: with 36 frames and
    // position 0.5, (35 * 0.5) gives frame 17.
    EXPECT_EQ (lowerRotor->getFrame(), (int) ((lowerRotor->getFilmStrip().getFrameCount() - 1) * bass));
    EXPECT_EQ (lowerRotor->getLastValue(), bass);
    // The meter shows the limiter's gain reduction clamped to 0..1.
    EXPECT_FLOAT_EQ (fixture.control<TylVuMeter3> ("vuLimiterGR")->getLevel(),
                      juce::jlimit (0.0f, 1.0f, processor.engine->getLimiterGainReduction()));

    // Once every 31 refreshes; a plug-in shows no load.
    auto* cpu = fixture.ui().findLabelById ("lbl_CPU");
    // At 30 the next refresh updates the CPU label and starts the count again at 0.
    editor.frameCounter = 30;
    fixture.refreshNow();
    EXPECT_EQ (cpu->getText(), "DSP: 0.0%");
    EXPECT_EQ (editor.frameCounter, 0);
}

// The limiter's gain-reduction meter on the effects page stays dark while
// the limiter is off and the instrument silent, and while it is on but has
// nothing to hold down.
TEST (EditorRefresh, TheLimiterMeterIsDarkWhileTheLimiterDoesNothing)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    fixture.openEditor();
    auto* meter = fixture.control<juce::Component> ("vuLimiterGR");
    ASSERT_NE (meter, nullptr);

    // Reads the level from either meter type the layout may use; -1 for any other type, so the
    // check fails.
    auto shownLevel = [meter]
    {
        if (auto* segments = dynamic_cast<TylVuMeter2*> (meter))
            return segments->getLevel();
        if (auto* bar = dynamic_cast<TylVuMeter3*> (meter))
            return bar->getLevel();
        return -1.0f;
    };

    // Limiter off, then on: each time the engine is prepared and settled before the meter is
    // refreshed and must read 0.
    for (float limiterOn : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (limiterOn);
        fixture.processorSide().set ("btn_LimiterOnOff", limiterOn);
        fixture.processorSide().prepare (44100.0, 512);
        fixture.processorSide().settle();
        fixture.refreshNow();
        EXPECT_EQ (shownLevel(), 0.0f);
    }
}

TEST (EditorRefresh, RemoteInputMeterRisesAtOnceAndFallsToOnePercentInThirtyRefreshes)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    auto* meter = fixture.control<TylVuMeter3> ("vuRemoteIn");
    ASSERT_NE (meter, nullptr);

    // No receiver: the meter is left alone.
    processor.remoteInputLevel = 1.0f;
    // No receiver exists yet, so even an input level of 1.0 must leave the meter at 0.
    fixture.refreshNow();
    EXPECT_FLOAT_EQ (meter->getLevel(), 0.0f);

    // A receiver, listening or not (a port that is not free still makes one).
    processor.setGlobalSetting ("RemotePort", "0");
    // Port 0 is set first; the receiver must exist whether or not it listens.
    processor.setRemoteInputEnabled (true);
    ASSERT_NE (processor.remoteReceiver, nullptr);

    // An input of -1 gives a meter level of 1.0 after a single refresh.
    processor.remoteInputLevel = -1.0f;
    fixture.refreshNow();
    EXPECT_FLOAT_EQ (editor.editEffectsPage->remoteMeterLevel, 1.0f);

    // With silence the level falls by the same factor each refresh: 1.0 becomes 0.8577, then
    // 0.8577 squared, about 0.7356; 0.8577 to the 30th power is about 0.01.
    processor.remoteInputLevel = 0.0f;
    fixture.refreshNow();
    EXPECT_NEAR (editor.editEffectsPage->remoteMeterLevel, 0.8577f, 1.0e-4f);
    fixture.refreshNow();
    EXPECT_NEAR (editor.editEffectsPage->remoteMeterLevel, 0.7356f, 1.0e-4f);

    // Refreshes 2 to 29 complete the 30 counted from the first fall.
    for (int refresh = 2; refresh < 30; ++refresh)
        fixture.refreshNow();

    EXPECT_NEAR (editor.editEffectsPage->remoteMeterLevel, 0.01f, 1.0e-4f);
    EXPECT_NEAR (meter->getLevel(), 0.01, 1.0e-4);
    processor.setRemoteInputEnabled (false);
}

TEST (EditorRefresh, TheKeyboardEchoIsTakenInOrderEveryRefresh)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    // The window is built straight from its layout file, so its keyboard state can be read
    // directly.
    editor.keyboardWindow = std::make_unique<ComponentWithXMLContent> ("KeyboardWindow.xml");
    auto& keyboardState = editor.keyboardWindow->ui->keyboardState;
    // With the flag set, the refresh hands the echo to the window's keyboard.
    processor.keyboardWindowOpen = true;

    // Two blocks: the later note-off sits at an earlier sample position than
    // the note-on, and must still come after it.
    processor.keyboardEchoMidi.add (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 127), 300);
    // Added after the note-on though at an earlier sample, so only the order of adding can put it
    // last.
    processor.keyboardEchoMidi.add (juce::MidiMessage::noteOff (1, 64), 10);
    processor.keyboardEchoMidi.add (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 127), 20);
    fixture.refreshNow();

    // Note 64 ends off because its note-off was handled after its note-on; note 67 stays on.
    EXPECT_FALSE (keyboardState.isNoteOn (1, 64));
    EXPECT_TRUE (keyboardState.isNoteOn (1, 67));

    QueuedMidiEvent left;
    // pop returning false shows the queue is empty after one refresh.
    EXPECT_FALSE (processor.keyboardEchoMidi.pop (left)) << "each refresh leaves the echo empty";
    EXPECT_FALSE (editor.keyboardWindow->ui->suppressKeyboardMidi);
    // Reset so no later code sees the window as open.
    processor.keyboardWindowOpen = false;
}

// The BRAKE lamp shows the brake as it stands, whatever moved it: a click on
// it, the next program (which moves the speed switch and with it the brake,
// without a report of the brake's own), controller 1 from a MIDI device on
// the switch, and the host setting the switch.
TEST (EditorMessages, TheBrakeLampFollowsTheBrakeHoweverItChanged)
{
    // whyNot returns an empty reason when a window can be opened; otherwise the test skips with
    // that reason.
    editorTest::EditorInWindow page;

    if (const auto reason = page.whyNot(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    page.open();
    auto& fixture = page.fixture;
    auto& window = *page.window;

    auto* lamp = fixture.control<ImgToggleButton> ("btn_RotaryBrake");
    auto* next = fixture.control ("btn_Next");
    ASSERT_NE (lamp, nullptr);
    ASSERT_NE (next, nullptr);

    // The lamp's area in window coordinates, rounded to whole pixels for clipping pictures.
    const auto lampArea = window.areaOf (*lamp).toNearestInt();
    const auto lampPicture = [&]
    { return window.paintWindow().getClippedImage (lampArea).createCopy(); };
    // Taken before any change; every later picture of the lamp is compared with it.
    const auto darkPicture = lampPicture();
    const auto braking = [&]
    { return fixture.parameterValue ("btn_RotaryBrake") > 0.5f; };

    // What the window shows once the messages of the change have arrived:
    // the button's state and its picture agree with the brake.
    const auto expectLampShowsBrake = [&] (const char* after)
    {
        SCOPED_TRACE (after);
        // Processor messages first, then 30 units of window dispatch, so repaints arrive before
        // the picture is taken.
        processorTest::deliverMessages();
        uiTest::dispatchFor (30);
        EXPECT_EQ (lamp->getToggleState(), braking());
        // The lamp counts as lit when more than 5 percent of its area differs from the first
        // picture.
        EXPECT_EQ (uiTest::changedShare (lampPicture(), darkPicture, lampPicture().getBounds()) > 0.05f, braking());
    };

    // A real click at the lamp's centre, as a user would make it.
    window.click (window.centreOf (*lamp));
    EXPECT_TRUE (braking());
    expectLampShowsBrake ("a click on BRAKE");

    window.click (window.centreOf (*next));
    EXPECT_FALSE (braking()) << "the next program's switch stands at an end";
    expectLampShowsBrake ("the next program");

    // Controller 1 at 64 on channel 1 moves the speed switch to its middle, where the brake is on.
    fixture.processorSide().play (juce::MidiMessage::controllerEvent (1, 1, 64));
    EXPECT_TRUE (braking()) << "controller 1 at 64: the switch's middle";
    expectLampShowsBrake ("controller 1 at 64");

    fixture.processorSide().play (juce::MidiMessage::controllerEvent (1, 1, 127));
    EXPECT_FALSE (braking());
    expectLampShowsBrake ("controller 1 at 127");

    // The host sets the switch to its middle; the lamp must follow with no click and no MIDI.
    fixture.processorSide().set ("sld_RotarySwitch", 0.5f);
    EXPECT_TRUE (braking());
    expectLampShowsBrake ("the host's switch in the middle");

    fixture.processorSide().set ("sld_RotarySwitch", 0.0f);
    EXPECT_FALSE (braking());
    expectLampShowsBrake ("the host's switch at slow");
}
