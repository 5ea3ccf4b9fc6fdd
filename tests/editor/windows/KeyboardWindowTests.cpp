#include "editor/EditorTestSupport.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
// Everything the keyboard window queued for the audio thread, in order.
juce::Array<juce::MidiMessage> takeQueued (PluginProjectAudioProcessor& processor)
{
    juce::Array<juce::MidiMessage> messages;
    QueuedMidiEvent event;

    while (processor.keyboardMidiIn.pop (event))
        messages.add (juce::MidiMessage (event.bytes, event.size));

    return messages;
}

juce::MidiKeyboardComponent* keyboardOf (PluginProjectAudioProcessorEditor& editor, const char* id)
{
    return editor.keyboardWindow->ui->findKeyboardById (id);
}
}

TEST (KeyboardWindow, OpensOnTheMainPageAndTheButtonsChooseTheKeyboards)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    EXPECT_EQ (editor.keyboardWindow, nullptr) << "closed until asked for";

    editor.handleControlClick ("btn_KeyboardShow", 0.0);
    ASSERT_NE (editor.keyboardWindow, nullptr);
    auto& window = *editor.keyboardWindow;
    EXPECT_TRUE (processor.keyboardWindowOpen.load());
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (38, 185, 950, 365));
    EXPECT_EQ (window.getParentComponent(), fixture.ui().findPanelById ("panel_main"));
    EXPECT_FALSE (keyboardOf (editor, "kbd_Small")->isVisible());
    EXPECT_TRUE (keyboardOf (editor, "kbd_Upper")->isVisible());

    auto* small = keyboardOf (editor, "kbd_Small");
    editor.keyboardWindowClicked ("btn_Keyboard_ShowSmall", 0.0);
    EXPECT_TRUE (small->isVisible());
    EXPECT_TRUE (processor.keyboardWindowSmall.load());

    // LOWER: the three octaves play and show the lower manual's channel.
    editor.keyboardWindowClicked ("btn_Keyboard_Select", 1.0);
    EXPECT_EQ (small->getMidiChannel(), 2);
    editor.keyboardWindowClicked ("btn_Keyboard_Select", 0.0);
    EXPECT_EQ (small->getMidiChannel(), 1);

    editor.keyboardWindowClicked ("btn_Keyboard_ShowAll", 0.0);
    EXPECT_FALSE (small->isVisible());
    EXPECT_FALSE (processor.keyboardWindowSmall.load());

    editor.keyboardWindowClicked ("btn_Keyboard_ShowSmall", 0.0);
    editor.keyboardWindowClicked ("btn_Keyboard_close", 0.0);
    EXPECT_FALSE (window.isVisible());
    EXPECT_FALSE (processor.keyboardWindowOpen.load());

    // The processor keeps both flags: the next editor opens the window as it was.
    processor.keyboardWindowOpen = true;
    auto& next = fixture.openEditor();
    ASSERT_NE (next.keyboardWindow, nullptr);
    EXPECT_TRUE (next.keyboardWindow->isVisible());
    EXPECT_TRUE (keyboardOf (next, "kbd_Small")->isVisible());
}

TEST (KeyboardWindow, KeysPlayOnTheManualsChannelsAndNotWhenTheirChannelIsOff)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    editor.showKeyboardWindow (true);
    auto& keys = editor.keyboardWindow->ui->keyboardState;

    processor.setGlobalSetting ("MidiChannelUpper", "5");
    processor.setGlobalSetting ("MidiChannelLower", "12");

    keys.noteOn (1, 60, 0.8f);    // kbd_Upper
    keys.noteOff (1, 60, 0.0f);
    keys.noteOn (2, 48, 1.0f);    // kbd_Lower

    auto queued = takeQueued (processor);
    ASSERT_EQ (queued.size(), 3);
    EXPECT_TRUE (queued[0].isNoteOn());
    EXPECT_EQ (queued[0].getChannel(), 5);
    EXPECT_EQ (queued[0].getNoteNumber(), 60);
    EXPECT_TRUE (queued[1].isNoteOff());
    EXPECT_EQ (queued[1].getChannel(), 5);
    EXPECT_EQ (queued[2].getChannel(), 12);
    EXPECT_EQ (queued[2].getNoteNumber(), 48);

    // The lower manual switched off (17): its keys are dropped, not sent on
    // channel 17 or 0; the upper manual still plays.
    processor.setGlobalSetting ("MidiChannelLower", "17");
    keys.noteOff (2, 48, 0.0f);
    keys.noteOn (2, 50, 1.0f);
    keys.noteOn (1, 62, 1.0f);

    queued = takeQueued (processor);
    ASSERT_EQ (queued.size(), 1);
    EXPECT_EQ (queued[0].getChannel(), 5);
    EXPECT_EQ (queued[0].getNoteNumber(), 62);

    // Messages of other channels pass as they are.
    editor.sendKeyboardWindowMidi (juce::MidiMessage::noteOn (9, 40, (juce::uint8) 100));
    queued = takeQueued (processor);
    ASSERT_EQ (queued.size(), 1);
    EXPECT_EQ (queued[0].getChannel(), 9);
}

TEST (KeyboardWindow, ANotePlayedReachesTheOrganAndEchoesOnTheKeyboard)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& side = fixture.processorSide();
    side.prepare (44100.0, 256);
    auto& editor = fixture.openEditor();
    editor.showKeyboardWindow (true);
    auto& windowUi = *editor.keyboardWindow->ui;

    // A note played on the upper manual's channel by the host shows on the
    // keyboard, and only there.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    side.render (256, midi);
    fixture.refreshNow();
    EXPECT_TRUE (windowUi.keyboardState.isNoteOn (1, 64));
    EXPECT_TRUE (takeQueued (fixture.processor()).isEmpty()) << "an echo is not played back";

    // A key of the window goes through the next block: the upper MIDI light
    // turns on.
    fixture.processor().upperMidiActivity = 0;
    windowUi.keyboardState.noteOn (1, 67, 1.0f);
    side.render (256);
    EXPECT_EQ (fixture.processor().upperMidiActivity.load(), 3);
}

// One name per note everywhere: the keyboard's C labels, the split-note list
// of EDIT ORGAN and the MIDI monitor's lines (octave = note / 12: 60 is C5).
TEST (KeyboardWindow, NotesAreNamedAsTheSplitListAndTheMidiMonitorNameThem)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& side = fixture.processorSide();
    side.prepare (44100.0, 256);
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    editor.handleControlClick ("btn_KeyboardShow", 0.0);
    ASSERT_NE (editor.keyboardWindow, nullptr);
    auto* keyboard = keyboardOf (editor, "kbd_Upper");
    auto* small = keyboardOf (editor, "kbd_Small");
    auto* splitList = fixture.control<TylCustomComboBox> ("cmb_SplitNote");
    ASSERT_NE (keyboard, nullptr);
    ASSERT_NE (splitList, nullptr);

    // The monitor, shown from SETTINGS, lists what the host plays.
    editor.handleControlClick ("btn_Show_MidiMonitor", 0.0);
    ASSERT_TRUE (processor.midiMonitor->isRecording());

    const struct { int note; const char* name; } notes[] = {
        { 36, "C3" }, { 48, "C4" }, { 60, "C5" }, { 61, "C#5" }, { 72, "C6" }, { 84, "C7" }, { 96, "C8" },
    };

    for (const auto& n : notes)
    {
        SCOPED_TRACE (n.note);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) 100), 0);
        side.render (256, midi);
        editor.processorViews->getMidiMonitorView()->drainQueue();

        juce::StringArray lines;
        lines.addTokens (editor.processorViews->getMidiMonitorView()->getLogText(), "\n", {});
        lines.removeEmptyStrings();
        ASSERT_FALSE (lines.isEmpty());
        EXPECT_EQ (lines[lines.size() - 1].fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false).trim(),
                   n.name) << lines[lines.size() - 1];

        // The keyboards label every C.
        if (n.note % 12 == 0)
        {
            EXPECT_EQ (keyboard->getWhiteNoteText (n.note), n.name);
            EXPECT_EQ (small->getWhiteNoteText (n.note), n.name);
        }

        // The split list holds notes 48 to 84, each as "60 (C5)".
        if (n.note >= 48 && n.note <= 84)
        {
            const int index = n.note - 48;
            EXPECT_EQ (splitList->getItemId (index), n.note + 1);
            EXPECT_EQ (splitList->getItemText (index), juce::String (n.note) + " (" + n.name + ")");
        }
    }
}

TEST (KeyboardWindow, Snapshot)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    fixture.processor().setGlobalSetting ("HideWelcome", "1");
    auto& editor = fixture.openEditor();
    editor.showKeyboardWindow (true);
    editor.keyboardWindow->ui->keyboardState.noteOn (1, 60, 1.0f);
    editor.keyboardWindow->ui->keyboardState.noteOn (2, 55, 1.0f);
    editor.actionListenerCallback ("CHORD=Cmaj7");
    editor.fadeAnimator.cancelAllAnimations (true);   // the end of the fade

    auto file = uiTest::writeSnapshot (*editor.keyboardWindow, "window_keyboard");
    EXPECT_TRUE (file.existsAsFile());

    editor.keyboardWindowClicked ("btn_Keyboard_ShowSmall", 0.0);
    const auto small = juce::ImageFileFormat::loadFrom (uiTest::writeSnapshot (*editor.keyboardWindow, "window_keyboard_3_octaves"));
    ASSERT_TRUE (small.isValid());
    uiTest::writeSnapshot (editor, "window_keyboard_on_main_page");
    editorTest::expectHidesThePageUnderIt (editor, *editor.keyboardWindow);

    // The three octaves open at middle C, its key whole beside the scroll
    // button and drawn down (held above), the top C whole at the right.
    auto* keyboard = static_cast<MidiKeyboardWithOverlays*> (keyboardOf (editor, "kbd_Small"));
    ASSERT_EQ (keyboard->getLowestVisibleKey(), 60);
    auto* scrollDown = keyboard->getChildComponent (0);
    ASSERT_TRUE (scrollDown->isVisible());

    const auto origin = keyboard->getPosition();
    for (int note : { 60, 96 })
    {
        auto key = keyboard->getDrawnRectangleForKey (note).toNearestInt();
        EXPECT_FALSE (key.intersects (scrollDown->getBounds())) << note;
        EXPECT_GE (key.getX(), 0) << note;
        EXPECT_LE (key.getRight(), keyboard->getWidth()) << note;

        const auto front = (key + origin).reduced (4, 0).withTop (key.getBottom() + origin.y - 24).withHeight (8);
        EXPECT_GT (uiTest::shareNear (small, front, small.getPixelAt (front.getCentreX(), front.getCentreY()), 8), 0.97f) << note;
    }

    const auto middleC = keyboard->getDrawnRectangleForKey (60).toNearestInt() + origin;
    const auto nextC = keyboard->getDrawnRectangleForKey (72).toNearestInt() + origin;
    EXPECT_LT (small.getPixelAt (middleC.getCentreX(), middleC.getBottom() - 20).getBrightness(),
               small.getPixelAt (nextC.getCentreX(), nextC.getBottom() - 20).getBrightness()) << "the held C is drawn down";
}
