/*
 * Tests the plugin editor through an EditorFixture that keeps one processor and opens, reopens and
 * closes editors on it. The tests cover the editor's size and scale for each stored WindowSize
 * setting, and where it places the processor's own views. They also cover how it fills its lists,
 * which chooser folders survive closing, how it behaves without a layout, and what its mouse, key,
 * paint and overlay code does. Most checks read state right after a call or after pending messages
 * are delivered, so the order of setting, opening and dispatching in each test is part of what it
 * checks.
 */
#include "editor/EditorTestSupport.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
// Returns the factor by which the editor draws layout units, taken from the top-left entry of the
// UI component's transform matrix. The tests compare it with the expected ratio within 1e-6.
float uiScale (PluginUI& ui)
{
    return ui.getTransform().mat00;   // a pure scale: x and y alike
}
}

TEST (EditorCore, OpensAtEveryWindowSizeAndDrawsEveryPage)
{
    // stored is the exact text written to the WindowSize global setting; it is a string because
    // values that are not numbers are cases too.
    struct Size { const char* stored; int width, height; };
    // Sizes 1 to 5 keep the base 4:3 shape within rounding. For size 1, 537 / 768 and 716 / 1024
    // both come to about 0.699, so the scale check below compares two nearly equal ratios.
    const Size sizes[] = {
        { "1", 716, 537 }, { "2", 870, 652 }, { "3", 1024, 768 }, { "4", 1177, 883 }, { "5", 1331, 998 },
        { "0", 1024, 768 }, { "big", 1024, 768 },   // not an index: the base size
    };

    // Uses the embedded main layout when the build has one, and the fixture layout otherwise.
    // layoutName records which, so snapshots from the two layouts are written under different
    // names.
    EditorFixture fixture (Layout::embeddedWhenPresent);
    const auto layoutName = editorTest::mainLayoutIsEmbedded() ? juce::String ("main") : juce::String ("fixture");

    // One fixture and processor serve every size. The setting is changed before each openEditor
    // call, so each new editor is made with that size.
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.stored);
        fixture.processor().setGlobalSetting ("WindowSize", size.stored);
        auto& editor = fixture.openEditor();

        EXPECT_EQ (editor.getWidth(), size.width);
        EXPECT_EQ (editor.getHeight(), size.height);

        // Drawn and hit-tested in layout units, scaled by the smaller ratio.
        auto& ui = fixture.ui();
        // At every window size the UI component keeps the layout's own 1024 by 768 bounds. Only
        // its transform changes, so children and hit-testing stay in layout units.
        EXPECT_EQ (ui.getBounds(), juce::Rectangle<int> (0, 0, 1024, 768));
        // The smaller ratio makes the whole layout fit. For 870 by 652 the ratios are 652 / 768 =
        // 0.849 and 870 / 1024 = 0.850, so the scale is 0.849.
        EXPECT_NEAR (uiScale (ui), juce::jmin (size.height / 768.0f, size.width / 1024.0f), 1.0e-6f);

        // Only the single-digit sizes 1 to 5 are drawn and saved; "0" and "big" give the base
        // size, whose pages size 3 already covers.
        if (juce::String (size.stored).containsOnly ("12345"))
        {
            // Each tab is made current in turn before its snapshot, so every page is drawn at
            // every numbered size.
            for (int tab = 0; tab < ui.tabs->getNumTabs(); ++tab)
            {
                ui.tabs->setCurrentTabIndex (tab);
                // Spaces become underscores for the file name. With the main layout, a tab named
                // "A B" at index 2 at size 3 is saved as editor_main_size3_2_A_B.
                const auto name = ui.tabs->getTabNames()[tab].replaceCharacter (' ', '_');
                const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds());

                EXPECT_EQ (snapshot.getWidth(), size.width);
                // More than one distinct colour shows that the page drew more than a flat fill;
                // the tab name is added to the failure text.
                EXPECT_GT (uiTest::countColours (snapshot), 1) << name;
                uiTest::writeSnapshot (editor, "editor_" + layoutName + "_size" + size.stored + "_" + juce::String (tab) + "_" + name);
            }
        }
    }

    // 130 %: 998 / 768 is the smaller ratio.
    fixture.processor().setGlobalSetting ("WindowSize", "5");
    // Reopened so that a fresh editor is made at size 5; the loop above last opened one with
    // "big".
    fixture.openEditor();
    // 1331 / 1024 is about 1.2998 and 998 / 768 is about 1.2995, so the height ratio is the one
    // that sets the scale.
    EXPECT_NEAR (uiScale (fixture.ui()), 998.0f / 768.0f, 1.0e-6f);

    // A host resize rescales by the smaller ratio again.
    fixture.get().setSize (2048, 900);
    // For 2048 by 900 the ratios are 2048 / 1024 = 2.0 and 900 / 768 = 1.172, so the scale follows
    // the height. setSize alone triggers this, with no reopening.
    EXPECT_NEAR (uiScale (fixture.ui()), 900.0f / 768.0f, 1.0e-6f);
}

TEST (EditorCore, PlacesTheProcessorsComponentsAndFillsItsLists)
{
    EditorFixture fixture;

    // Two openings on one fixture. The second shows that a new editor finds and places the same
    // processor-owned views again.
    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening);
        fixture.openEditor();
        auto& processor = fixture.processor();
        auto& ui = fixture.ui();

        // Placed on the pages of the editor now open, never owned by it.
        auto* monitor = fixture.get().processorViews->getMidiMonitorView();
        ASSERT_NE (monitor, nullptr);
        EXPECT_EQ (monitor->getParentComponent(), ui.findPanelById ("panel_settings"));
        // Bounds are in layout units, inside the 1024 by 768 UI, not window pixels.
        EXPECT_EQ (monitor->getBounds(), juce::Rectangle<int> (300, 100, 700, 640));
        EXPECT_FALSE (monitor->isVisible());

        auto* auditionView = fixture.get().processorViews->getVoiceMonitorView();
        ASSERT_NE (auditionView, nullptr);
        // The pointer comparison proves that the view shows the processor's own voice monitor
        // object.
        EXPECT_EQ (&auditionView->getModel(), processor.voiceMonitor.get());
        EXPECT_EQ (auditionView->getParentComponent(), ui.getTabContentByName ("AUDITION"));
        EXPECT_EQ (auditionView->getBounds(), juce::Rectangle<int> (4, 180, 1016, 400));
        EXPECT_TRUE (auditionView->isVisible());

        // The script editor is made when its page is first shown.
        const auto shownTab = fixture.currentTabName();
        ui.selectPanelById ("panel_midi_processor");
        ui.selectTabByName (shownTab);
        auto* scriptView = fixture.get().processorViews->getScriptView();
        ASSERT_NE (scriptView, nullptr);
        EXPECT_EQ (scriptView->getParentComponent(), ui.findPanelById ("panel_midi_processor"));
        EXPECT_EQ (scriptView->getBounds(), juce::Rectangle<int> (5, 50, 1014, 713));

        auto* playerPanel = ui.findPanelById ("panel_audioplayer");
        auto* playerView = fixture.get().processorViews->getAudioPlayerView();
        ASSERT_NE (playerView, nullptr);
        EXPECT_EQ (&playerView->getPlayer(), processor.audioPlayer.get());
        EXPECT_EQ (playerView->getParentComponent(), playerPanel);
        // Child index 0 is painted first, so the player view lies under the page's other children.
        EXPECT_EQ (playerPanel->getIndexOfChildComponent (playerView), 0) << "behind the page's controls";

        auto* splitNote = fixture.control<TylCustomComboBox> ("cmb_SplitNote");
        ASSERT_NE (splitNote, nullptr);
        // 37 entries cover notes 48 to 84 inclusive (84 - 48 + 1). Each item ID is the note number
        // plus one, so note 48 has ID 49 and note 84 has ID 85, keeping every ID non-zero as JUCE
        // combo boxes require.
        ASSERT_EQ (splitNote->getNumItems(), 37);
        EXPECT_EQ (splitNote->getItemText (0), "48 (C4)");
        EXPECT_EQ (splitNote->getItemId (0), 49);
        EXPECT_EQ (splitNote->getItemText (36), "84 (C7)");
        EXPECT_EQ (splitNote->getItemId (36), 85);

        auto* generator = fixture.control<TylCustomComboBox> ("cmb_Generator");
        ASSERT_NE (generator, nullptr);
        // 23 generator entries are named from the engine's tone-wheel models and numbered from 1,
        // so index 22 has ID 23.
        ASSERT_EQ (generator->getNumItems(), 23);
        EXPECT_EQ (generator->getItemText (0), juce::String (processor.engine->getToneWheels().getModelName (0)));
        EXPECT_EQ (generator->getItemId (22), 23);

        EXPECT_EQ (ui.findLabelById ("lbl_VersionInfo")->getText(), "v.2.3.1");

        // The program selector lists the bank and shows the current program.
        auto* programs = fixture.get().programPage->programCombo;
        ASSERT_NE (programs, nullptr);
        EXPECT_EQ (programs->getNumItems(), processor.programBank->getPrograms().size());
        EXPECT_EQ (programs->getItemText (0), processor.programBank->getPrograms().getReference (0).name);
        // The selector's current choice arrives through a posted message. Messages are delivered
        // before checking that the selected ID is the current program index plus one.
        processorTest::deliverMessages();
        EXPECT_EQ (programs->selectedId, processor.getCurrentProgram() + 1);

        EXPECT_EQ (fixture.currentTabName(), "MAIN");
    }

    // Closing the editor leaves the processor's components to the processor.
    fixture.closeEditor();
    // After closing, the processor's MIDI monitor is not recording and its audio player still
    // exists.
    EXPECT_FALSE (fixture.processor().midiMonitor->isRecording());
    EXPECT_NE (fixture.processor().audioPlayer, nullptr);
}

TEST (EditorCore, KeepsTheStartFoldersOfItsFileChoosers)
{
    EditorFixture fixture;
    // Stored before the editor opens, so the editor reads it while it is made.
    fixture.processor().setGlobalSetting ("lastMidiFileDirectory", "/music/midi");

    auto& editor = fixture.openEditor();
    EXPECT_EQ (editor.files->lastMidiFileDirectory, "/music/midi");
    // None remembered: their choosers start in their kind's folder.
    EXPECT_EQ (editor.files->lastUserDirectory, "");
    EXPECT_EQ (editor.files->lastAudioFileDirectory, "");

    // Changed while the editor is open and checked after closing. Closing writes the chooser
    // folders back to the processor's global settings, and a folder left alone keeps its stored
    // value.
    editor.files->lastUserDirectory = "/banks";
    fixture.closeEditor();
    EXPECT_EQ (fixture.processor().getGlobalSetting ("lastUserDirectory", {}), "/banks");
    EXPECT_EQ (fixture.processor().getGlobalSetting ("lastMidiFileDirectory", {}), "/music/midi");
}

TEST (EditorCore, WithoutTheMainLayoutOpensEmptyAndIgnoresEverything)
{
    // Layout::missing gives the editor no layout to load, so the UI has no panels and there is no
    // program selector.
    EditorFixture fixture (Layout::missing);
    auto& editor = fixture.openEditor();

    // Even without a layout the editor takes the base width.
    EXPECT_EQ (editor.getWidth(), 1024);
    EXPECT_EQ (fixture.ui().getPanels().size(), 0);
    EXPECT_EQ (editor.programPage->programCombo, nullptr);

    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds());
    // The middle of the window is opaque black, the fill painted behind the layout.
    EXPECT_EQ (snapshot.getPixelAt (500, 400), juce::Colour (0xFF000000));

    // Every message kind the editor handles is sent once while no panel or control exists. The
    // test gets past these calls only if none of the handlers touches a missing component.
    for (auto* message : { "UpdateParameter=3", "UpdateUI", "UpdateCoverMask", "ProgramChanged", "CloseDialog",
                           "AuditionMidiFile", "PlayExternalMidifile", "UpdateSequencer", "UpdateAudioPlayer",
                           "ShowNotifications", "CHORD=Cmaj" })
        editor.actionListenerCallback (message);

    // Clicks by control ID on page buttons, preset controls, close buttons and a slider, all with
    // nothing in the layout to act on.
    for (auto* id : { "btn_Settings", "btn_Edit", "btn_SubPreset_Del_Rotary", "cmb_SubPreset_Reverb", "btn_Help_close",
                      "btn_AudioPlayer", "btn_Audition_close", "sld_Volume" })
        editor.handleControlClick (id, 1.0);

    fixture.refreshNow();
    processorTest::deliverMessages();
    // The slider click with value 1.0 still sets the processor's parameter. It only reads 1.0
    // after the refresh and the message delivery.
    EXPECT_FLOAT_EQ (fixture.parameterValue ("sld_Volume"), 1.0f) << "parameters still reach the processor";
}

TEST (EditorCore, PressesMoveTheBubbleAnchorAndHideTheNetworkWindowForParameterControls)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();

    // The network window belongs to a later page; stand one in.
    editor.networkWindow = std::make_unique<ComponentWithXMLContent> ("NoSuchWindow.xml");
    // Made visible, so the test can see whether a press hides it.
    editor.networkWindow->setVisible (true);

    auto* pageButton = fixture.control ("btn_Settings");
    // lastClickedBounds records the pressed control's bounds in layout units, which the value
    // bubble uses as its anchor.
    editor.mouseDown (uiTest::mouseEventFor (*pageButton));
    EXPECT_EQ (editor.lastClickedBounds, pageButton->getBounds());
    EXPECT_TRUE (editor.networkWindow->isVisible()) << "a page button leaves it open";

    auto* knob = fixture.control<juce::Slider> ("sld_Volume");
    editor.mouseDown (uiTest::mouseEventFor (*knob));
    EXPECT_EQ (editor.lastClickedBounds, knob->getBounds());
    // Pressing a parameter control gives the value bubble the component ID "BubbleFor=" followed
    // by that control's ID.
    EXPECT_EQ (editor.valueBubble->getComponentID(), "BubbleFor=sld_Volume");
    EXPECT_FALSE (editor.networkWindow->isVisible());
}

TEST (EditorCore, SwallowsKeysAndPaintsBlackBehindTheLayout)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();

    // Returning true for the space key means the editor consumes it instead of passing it on.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), &editor));

    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    editor.paint (g);
    // A cleared 4 by 4 image painted by the editor alone is opaque black at its centre, the
    // background colour.
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xFF000000));
}

// What the editor lays over a page is read on its own: the message box over
// the welcome page, and the search entry over the help page, look the same
// whatever lies under them.
TEST (EditorCore, MessagesAndEntriesHideWhatLiesUnderThem)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    // "0" makes the welcome window show when the editor opens.
    fixture.processor().setGlobalSetting ("HideWelcome", "0");
    auto& editor = fixture.openEditor();
    ASSERT_NE (editor.welcomeWindow, nullptr);

    // Ends every running fade at once, both the editor's own and the desktop animator's, so
    // snapshots show final states rather than half-faded frames.
    auto settle = [&]
    {
        editor.fadeAnimator.cancelAllAnimations (true);
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    };

    settle();
    ASSERT_TRUE (editor.welcomeWindow->isVisible());
    editor.dialog->show (TylDialogWindow::information, "NEW VERSION", "Version 2.4.0 is available.", nullptr);
    settle();

    // The dialog's area in UI coordinates, shrunk by 8 on each side so that only its inside is
    // compared.
    const auto box = fixture.ui().getLocalArea (editor.dialog.get(), editor.dialog->getLocalBounds()).reduced (8);
    const auto overWelcome = editor.createComponentSnapshot (editor.getLocalBounds());
    editor.welcomeWindow->setVisible (false);
    fixture.ui().selectTabByName ("SETTINGS");
    const auto overSettings = editor.createComponentSnapshot (editor.getLocalBounds());
    // Inside the box no pixel may differ, tolerance 0, between the two pages. Over the whole
    // window more than 30 % must differ, which proves that the page underneath really changed.
    EXPECT_EQ (uiTest::changedShare (overWelcome, overSettings, box, 0), 0.0f) << box.toString();
    EXPECT_GT (uiTest::changedShare (overWelcome, overSettings, editor.getLocalBounds(), 0), 0.3f);
    editor.dialog->close();
    settle();

    // The help search's entry covers the whole interface.
    editor.handleControlClick ("btn_Help", 0.0);
    // Opening help and then its search creates the entry popup.
    editor.handleControlClick ("btn_Help_search", 0.0);
    ASSERT_NE (editor.entryPopup, nullptr);
    settle();
    const auto overHelp = editor.createComponentSnapshot (editor.getLocalBounds());
    fixture.ui().selectTabByName ("MAIN");
    const auto overMain = editor.createComponentSnapshot (editor.getLocalBounds());
    // With the entry open, switching from the help page to the main page may change less than 0.1
    // % of the window.
    EXPECT_LT (uiTest::changedShare (overHelp, overMain, editor.getLocalBounds(), 0), 0.001f);
}

// Buttons that are only a picture tell what they do when the mouse rests on
// them: the interface's tooltip window shows each one's title.
TEST (EditorCore, PictureButtonsTellWhatTheyDoOnHover)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);

    // Compares the real layout's buttons, so the test is skipped when only the fixture layout is
    // built.
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    auto& editor = fixture.openEditor();
    auto& ui = fixture.ui();

    int buttons = 0;

    // Single-image buttons need a non-empty tooltip equal to their title. The other image buttons
    // must only match their title, so an empty title with an empty tooltip passes for them.
    for (auto* button : ui.singleImgButtons)
    {
        EXPECT_TRUE (button->getTooltip().isNotEmpty()) << button->getComponentID();
        EXPECT_EQ (button->getTooltip(), button->getTitle()) << button->getComponentID();
        ++buttons;
    }

    for (auto* button : ui.imgButtons)
    {
        EXPECT_EQ (button->getTooltip(), button->getTitle()) << button->getComponentID();
        ++buttons;
    }

    // More than 80 buttons checked shows that the loops ran over the whole layout, not an empty
    // list.
    EXPECT_GT (buttons, 80);
    EXPECT_EQ (fixture.control<SingleFrameImgButton> ("btn_Randomize")->getTooltip(), "Randomize Program");

    // The cloud panel's own icons too.
    editor.handleControlClick ("btn_Cloud_Program_Download", 1.0);
    ASSERT_NE (editor.cloudManager, nullptr);
    auto& list = editor.cloudManager->downloadList;

    for (auto* icon : { list.downloadButton.get(), list.deleteButton.get(), list.closeButton.get(),
                        editor.cloudManager->uploadForm.sendButton.get() })
        EXPECT_TRUE (icon->getTooltip().isNotEmpty()) << icon->getComponentID();

    // The panel is destroyed here, while the editor that shows it is still open.
    editor.cloudManager.reset();
}
