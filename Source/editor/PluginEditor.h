#pragma once

#include "editor/online/CloudManager.h"
#include "editor/online/UpdateCheck.h"
#include "editor/HostGestures.h"
#include "editor/pages/AudioPlayerPage.h"
#include "editor/pages/EditEffectsPage.h"
#include "editor/pages/EditOrganPage.h"
#include "editor/pages/FileChooserCommands.h"
#include "editor/pages/HelpPage.h"
#include "editor/pages/MainPage.h"
#include "editor/pages/MidiMapPage.h"
#include "editor/pages/PageContext.h"
#include "editor/pages/ProgramPage.h"
#include "editor/pages/ScriptsPage.h"
#include "editor/pages/SessionRecorderPage.h"
#include "editor/pages/SettingsPage.h"
#include "editor/views/ProcessorViews.h"
#include "editor/windows/TylAnimatedAboutScreen.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessorServices.h"
#include "ui/ComponentWithXMLContent.h"
#include "ui/OwnedDelayedCall.h"
#include "ui/PluginUI.h"
#include "ui/TylDialogWindow.h"
#include "ui/controls/MobileStyleTextEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ValueTexts { struct ValueTextRange; }

// The instrument's window. The processor creates it on request and whoever
// asked for it deletes it; one exists at a time. Its whole interface is built
// at run time from the embedded main layout "MRVII.xml", laid out in layout
// units (1024 x 768) and scaled as a whole to the window. It places the
// processor's own components (MIDI monitor, voice monitor, script processor,
// audio player) on its pages without owning them.
//
// Three entry points keep it going, all on the message thread:
// - handleControlClick: every change the user makes on a control;
// - actionListenerCallback: every action message of the processor, its map
//   manager, chord detector and audio player, and of the editor itself;
// - refreshMeters: every vertical blank while the window is on screen.
//
// Threads: message thread only. What the audio thread writes and the refresh
// reads (meters, activity counters, rotor positions, limiter value, keyboard
// echo) is kept by the processor and the engine as atomics and lock-free
// queues.
class PluginProjectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          public juce::KeyListener,
                                          public juce::Timer,
                                          public juce::ActionListener,
                                          public juce::ActionBroadcaster
{
public:
    static constexpr int baseWidth = 1024;
    static constexpr int baseHeight = 768;
    static constexpr int refreshesPerSecond = 30;

    explicit PluginProjectAudioProcessorEditor (PluginProjectAudioProcessor& processorToEdit);
    ~PluginProjectAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Keys typed into the window end here and go no further.
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

    // Never started; the refresh runs on vertical blanks.
    void timerCallback() override;

    // The message handler (PluginEditorMessages.cpp).
    void actionListenerCallback (const juce::String& message) override;

    // The display refresh, throttled to 30 a second (PluginEditorMessages.cpp).
    void refreshMeters();

    // The control dispatcher (PluginEditorDispatch.cpp): routes one user
    // change by control ID.
    void handleControlClick (const juce::String& controlId, double value);

    // Called once by the constructor.
    void buildUserInterface();

    // Index 1..5: 70 %, 85 %, 100 %, 115 %, 130 % of the base size; other
    // values change nothing.
    void setWindowSizeIndex (int index);

    // Where the main layout and the resources it names come from:
    // getNamedResource unless set (tests set it before creating an editor).
    static PluginUI::ResourceLookup layoutResources;

    //==============================================================================
    // State other parts of the editor share. Owned unless marked otherwise.

    PluginProjectAudioProcessor* processor = nullptr;   // not owned

    // What the pages ask of the processor, each call taking the locks it needs.
    ProcessorServices processorServices;

    // The one file chooser and the start folders, shared by the pages' file
    // commands.
    std::unique_ptr<FileChooserCommands> files;

    std::unique_ptr<PluginUI> pluginUI;
    std::unique_ptr<TylDialogWindow> dialog;
    std::unique_ptr<MobileStyleTextEditor> entryPopup;  // replaced by every entry
    std::unique_ptr<juce::BubbleMessageComponent> valueBubble;


    // The views of the processor's models (script editor, monitors, player,
    // bell), each made when its page first shows it.
    std::unique_ptr<ProcessorViews> processorViews;

    juce::Rectangle<int> lastClickedBounds;
    bool editShowsEffects = false;

    // Refresh throttle.
    double frameIntervalMs = 1000.0 / refreshesPerSecond - 1.0;
    double lastFrameTimeMs = 0.0;
    int frameCounter = 0;

    std::unique_ptr<ComponentWithXMLContent> keyboardWindow, networkWindow, welcomeWindow;
    std::unique_ptr<TylAnimatedAboutScreen> aboutScreen;

    // Fades of the small windows, cover masks and about screen. The editor's
    // own animator, not the desktop's: its timer and the pictures it fades
    // out end with the editor, even in the middle of a fade.
    juce::ComponentAnimator fadeAnimator;

    // What the pages share, made once the interface is built.
    std::unique_ptr<PageContext> pageContext;

    // The pages, each the one owner of its panel's controls.
    std::unique_ptr<MainPage> mainPageControls;   // the MAIN page around its program selector
    std::unique_ptr<ProgramPage> programPage;
    std::unique_ptr<MidiMapPage> midiMapPage;
    std::unique_ptr<HelpPage> helpPage;
    std::unique_ptr<SessionRecorderPage> sessionRecorderPage;
    std::unique_ptr<AudioPlayerPage> audioPlayerPage;
    std::unique_ptr<SettingsPage> settingsPage;
    std::unique_ptr<EditOrganPage> editOrganPage;
    std::unique_ptr<EditEffectsPage> editEffectsPage;
    std::unique_ptr<ScriptsPage> scriptsPage;

    //==============================================================================
    // Commands of the dispatcher and the message handler.

    // Help page: remembers the tab shown now for the help page's close button.
    void showHelpPage (const juce::String& pageName);

    //==============================================================================
    // The pages' file commands, kept on the editor under their old names:
    // each opens the one chooser asynchronously and finishes with the
    // chooser's results.

    using FileChooserRequest = FileChooserCommands::Request;
    using FileChooserCompletion = FileChooserCommands::Completion;

    void chooseProgramToImport (bool accessGranted = true)      { programPage->chooseProgramToImport (accessGranted); }
    void chooseProgramToExport (bool accessGranted = true)      { programPage->chooseProgramToExport (accessGranted); }
    void chooseBankToImport (bool accessGranted = true)         { programPage->chooseBankToImport (accessGranted); }
    void chooseBankToExport (bool accessGranted = true)         { programPage->chooseBankToExport (accessGranted); }
    void chooseV1ProgramToImport (bool accessGranted = true)    { programPage->chooseV1ProgramToImport (accessGranted); }
    void chooseV1ProgramToExport (bool accessGranted = true)    { programPage->chooseV1ProgramToExport (accessGranted); }
    void chooseV1BankToImport (bool accessGranted = true)       { programPage->chooseV1BankToImport (accessGranted); }
    void chooseV1BankToExport (bool accessGranted = true)       { programPage->chooseV1BankToExport (accessGranted); }

    void chooseMidiFileToLoad (bool accessGranted = true)       { sessionRecorderPage->chooseMidiFileToLoad (accessGranted); }
    void chooseMidiFileToSave (bool accessGranted = true)       { sessionRecorderPage->chooseMidiFileToSave (accessGranted); }
    void chooseWavRenderFile (bool accessGranted = true)        { sessionRecorderPage->chooseWavRenderFile (accessGranted); }
    void chooseAudioPlayerFiles (bool accessGranted = true)     { audioPlayerPage->chooseAudioPlayerFiles (accessGranted); }

    //==============================================================================
    // Online services (editor/pages/OnlineCommands.cpp): the cloud panel, the
    // notification bell and the update check.

    // The six cloud buttons and the program menu's cloud entries: a new panel
    // (deleting the one before) for the button's file type and direction.
    void openCloudPanel (const juce::String& buttonId);

    // What the panel hands back after a download, read on the download's
    // thread: each applies the file only when it was read whole as one of
    // its kind, and tells when it was not.
    void applyDownloadedProgram (const CloudDownload& file);
    void applyDownloadedMidiMap (const CloudDownload& file);
    void applyDownloadedScript (const CloudDownload& file);

    // This installation's identity at the sharing service, made once and
    // kept in the global settings; never shown.
    juce::String getCloudDeviceId();

    // "ShowNotifications": the processor's bell and its list on the MAIN
    // page, swinging, when there are unread notifications.
    void showNotificationBell();

    // Once, shortly after the interface is built; a newer version is told in
    // the dialog box (once it is free).
    void startUpdateCheck();
    void showUpdateResult (int state, const juce::String& message);

    std::unique_ptr<CloudManager> cloudManager;
    std::unique_ptr<UpdateCheckTask> updateCheck;
    OwnedDelayedCall updateCheckDelay;  // the check's start, then the notice's retries
    int updateCheckState = -1;      // the check's state once it answered

    //==============================================================================
    // Settings page: every global setting shown on its control, without
    // notification, and the drawbar view stored.
    void bindSettingsControls();

    // The cover mask of the edit page that parameter covers.
    void setCoverMaskVisible (const juce::String& parameterId, bool visible, bool takeNewPicture);

    // Welcome, keyboard and network windows (editor/windows/).
    void showWelcomeWindow();
    void welcomeWindowClicked (const juce::String& controlId, double value);
    void showKeyboardWindow (bool show);
    void keyboardWindowClicked (const juce::String& controlId, double value);
    void sendKeyboardWindowMidi (const juce::MidiMessage& message);
    void showRemoteInputWindow();
    void remoteInputWindowClicked (const juce::String& controlId, double value);
    void remotePortEntered (const juce::String& text);

    // The about screen (editor/windows/AboutScreen.cpp).
    void showAboutScreen();

    //==============================================================================
    // Value entry and value bubble (editor/pages/ValueEntry.cpp).

    // Long press (value entry) and right click (Quick MIDI Learn) on the
    // controls that have them; called once by the build.
    void attachValueEntryAndMidiLearn();
    void setupValueEntries();
    void showValueEntry (juce::Slider& slider);
    // The value of a control in its unit, for a second beside it.
    void showValueBubble (const juce::String& controlId, double value);

    // Gives the slider on the page its unit texts and its entry prompt;
    // a slider the layout does not hold there is left out.
    void attachValueTexts (PluginUI& root, const juce::String& sliderId, const ValueTexts::ValueTextRange& range,
                           const juce::String& prompt, const juce::String& pageId);

private:
    void handleParameterDisplay (int parameterIndex);
    void showParameterValue (const juce::String& parameterId, double displayValue);

    void routeEdit (const juce::String& id);
    void routeParameter (const juce::String& id, double value);

    // Runs one route of the routing table (settingsKey: the global key of a
    // settings control); false when the route continues with the later tests.
    bool runRoute (int route, const juce::String& id, double value, const char* settingsKey);

    juce::VBlankAttachment vblankAttachment;

    // Every parameter change the window makes goes to the host through here.
    HostGestures hostGestures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessorEditor)
};
