#pragma once

#include "editor/online/CloudManager.h"
#include "editor/online/UpdateCheck.h"
#include "editor/HostGestures.h"
#include "editor/pages/CoverMaskComponent.h"
#include "editor/pages/DrawbarRegistrationView.h"
#include "editor/windows/TylAnimatedAboutScreen.h"
#include "processor/PluginProcessor.h"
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
class HelpViewer;
namespace ManualExport { struct ChooserSettings; }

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

    std::unique_ptr<PluginUI> pluginUI;
    std::unique_ptr<TylDialogWindow> dialog;
    std::unique_ptr<MobileStyleTextEditor> entryPopup;  // replaced by every entry
    std::unique_ptr<juce::BubbleMessageComponent> valueBubble;

    TylCustomComboBox* programCombo = nullptr;          // cmb_SelectProgram, not owned
    TylTableList* midiMapTable = nullptr;               // table_MidiMap, not owned
    juce::Component* programMenu = nullptr;             // menu_ProgramMenu, not owned
    juce::Component* audioPlayerButton = nullptr;       // btn_AudioPlayer, not owned
    juce::Component* auditionViewButton = nullptr;      // btn_AuditionView, not owned
    juce::Component* helpView = nullptr;                // text_Help, not owned
    std::unique_ptr<HelpViewer> helpViewer;             // pages of text_Help, when the layout has it

    juce::Rectangle<int> lastClickedBounds;
    int selectedProgramRow = -1;
    int selectedMapRow = -1;
    bool editShowsEffects = false;
    juce::String lastSubPresetName;
    int helpReturnTab = 0;
    int deviceSettingsReturnTab = -1;   // -1: the SETTINGS page, where its button lies
    juce::StringArray helpPages;

    juce::String lastUserDirectory, lastMidiFileDirectory, lastAudioFileDirectory;

    // Remote-input meter: shown level and its fall per refresh (1 % in 30).
    float remoteMeterLevel = 0.0f;
    float remoteMeterDecay = 0.0f;

    // Refresh throttle.
    double frameIntervalMs = 1000.0 / refreshesPerSecond - 1.0;
    double lastFrameTimeMs = 0.0;
    int frameCounter = 0;

    std::unique_ptr<ComponentWithXMLContent> keyboardWindow, networkWindow, welcomeWindow;
    std::unique_ptr<TylAnimatedAboutScreen> aboutScreen;
    std::unique_ptr<juce::FileChooser> fileChooser;

    // Cover masks of the two edit pages and the icons under the drawbar
    // preset buttons (editor/pages/).
    std::unique_ptr<CoverMaskComponent> organCoverMask, effectsCoverMask;
    juce::OwnedArray<DrawbarRegistrationView> upperPresetIcons, lowerPresetIcons;

    // Fades of the small windows, cover masks and about screen. The editor's
    // own animator, not the desktop's: its timer and the pictures it fades
    // out end with the editor, even in the middle of a fade.
    juce::ComponentAnimator fadeAnimator;

    //==============================================================================
    // Commands of the dispatcher and the message handler.

    // Help page: remembers the tab shown now for the help page's close button.
    void showHelpPage (const juce::String& pageName);
    void selectTabIndex (int index);
    // One change of the parameter as a click makes it (one gesture).
    void setParameterThroughHost (const juce::String& parameterId, double valueInOwnUnits);

    // Octave and drawbar-preset buttons: the value an ID stands for, lighting
    // the matching button.
    int upperOctaveFromButton (const juce::String& id);
    int lowerOctaveFromButton (const juce::String& id);
    int upperPresetFromButton (const juce::String& id);
    int lowerPresetFromButton (const juce::String& id);
    int selectDrawbarView (const juce::String& id);

    //==============================================================================
    // Program page and program menu (editor/pages/ProgramPage.cpp).

    // What the program table shows of each program, copied from the bank at
    // every refresh; the table's callbacks read the copy, never the bank.
    struct ProgramRow
    {
        int programID = 0;
        juce::String name, description;
        bool favorite = false;
        int programChange = -1;
    };

    using ProgramRows = std::vector<ProgramRow>;

    // Rebuilds the main page's list and the table from the bank. The table
    // then selects rowToSelect (the place a moved program went to), else the
    // current program's row.
    void refreshProgramList (int rowToSelect = -1);
    void refreshProgramTable (const ProgramRows& programs, int rowToSelect = -1);
    juce::String getProgramCellText (const ProgramRows& programs, int column, int row) const;
    void programCellEdited (int column, int row, const juce::String& text);
    juce::Component* createFavoriteStar (int row);
    void refreshFavoriteStar (const ProgramRows& programs, juce::Component*, int column, int row);
    void favoriteClicked (juce::Button& star);
    void moveProgramRow (int fromRow, int toRow);
    void deleteSelectedProgram();
    // The program with that ID, wherever it stands by now (nothing when it is gone).
    void deleteProgramWithId (int programID);

    // The sound is a program the bank does not hold (imported or downloaded):
    // the main page names it, and Write offers that name, until a program is
    // applied. The bank keeps the name, so a reopened window shows it too.
    void holdProgramName (const juce::String& name);
    // The held name, else the current program's, else "Empty Program".
    void showProgramName();
    juce::String getHeldProgramName() const;

    // The row the last refresh selected in the table (-1: the current
    // program's), until a program is applied after it.
    int programRowToSelect = -1;
    juce::uint32 programApplicationsAtRefresh = 0;
    void showSaveProgramEntry();
    void saveProgramAs (const juce::String& name);
    void openProgramMenu();
    void handleProgramMenu (int itemId);
    void restoreFactoryBank();

    //==============================================================================
    // File commands (editor/pages/FileChooserCommands.cpp, ProgramFileCommands.cpp,
    // SessionFileCommands.cpp). Each opens the one chooser asynchronously and
    // finishes in its completion function with the chooser's results (empty
    // when the user cancelled).

    struct FileChooserRequest
    {
        juce::String title;
        juce::File initialLocation;
        juce::String pattern;           // "*.xml"; empty means "*"
        bool saving = false;            // save mode with an overwrite warning, else open mode
        bool multipleFiles = false;     // open mode: more than one file may be chosen
    };

    using FileChooserCompletion = std::function<void (const juce::Array<juce::URL>& results)>;

    // Opens the chooser, replacing one still open. Tests set fileChooserLauncher
    // to see the request and answer it themselves.
    void openFileChooser (const FileChooserRequest&, FileChooserCompletion);
    static std::function<void (const FileChooserRequest&, FileChooserCompletion)> fileChooserLauncher;

    // Runs a chooser command after the storage-access request (granted at once
    // on desktop systems).
    void requestAccessThen (void (PluginProjectAudioProcessorEditor::*chooserCommand) (bool accessGranted));

    // The folder a chooser starts in: the remembered one, else the fallback
    // (a desktop or music folder), else the home folder.
    static juce::File chooserStartFolder (const juce::String& remembered, const juce::String& fallback);

    // "*.xml" -> ".xml"; nothing for a pattern without one extension.
    static juce::String patternExtension (const juce::String& pattern);

    // "MRV-II Bank 5 Mar 2025 907" for the prefix "MRV-II Bank": an export's
    // default name, the date and time without seconds, the colon dropped as
    // file names cannot hold it everywhere.
    static juce::String datedFileName (const juce::String& prefix);

    void chooseProgramToImport (bool accessGranted = true);
    void chooseProgramToExport (bool accessGranted = true);
    void chooseBankToImport (bool accessGranted = true);
    void chooseBankToExport (bool accessGranted = true);
    void chooseV1ProgramToImport (bool accessGranted = true);
    void chooseV1ProgramToExport (bool accessGranted = true);
    void chooseV1BankToImport (bool accessGranted = true);
    void chooseV1BankToExport (bool accessGranted = true);

    void importProgramChosen (const juce::Array<juce::URL>& results);
    void exportProgramChosen (const juce::Array<juce::URL>& results);
    void importBankChosen (const juce::Array<juce::URL>& results);
    void exportBankChosen (const juce::Array<juce::URL>& results);
    void importV1ProgramChosen (const juce::Array<juce::URL>& results);
    void exportV1ProgramChosen (const juce::Array<juce::URL>& results);
    void importV1BankChosen (const juce::Array<juce::URL>& results);
    void exportV1BankChosen (const juce::Array<juce::URL>& results);

    void chooseMidiFileToLoad (bool accessGranted = true);
    void chooseMidiFileToSave (bool accessGranted = true);
    void chooseWavRenderFile (bool accessGranted = true);
    void midiFileToLoadChosen (const juce::Array<juce::URL>& results);
    void midiFileToSaveChosen (const juce::Array<juce::URL>& results);
    void wavRenderFileChosen (const juce::Array<juce::URL>& results);

    //==============================================================================
    // Online services (editor/pages/OnlineCommands.cpp): the cloud panel, the
    // notification bell and the update check.

    // The six cloud buttons and the program menu's cloud entries: a new panel
    // (deleting the one before) for the button's file type and direction.
    void openCloudPanel (const juce::String& buttonId);

    // What the panel hands back after a download (Base64 data): each checks
    // the whole file before it replaces anything, and tells when it cannot.
    void applyDownloadedProgram (int fileType, const juce::String& data);
    void applyDownloadedMidiMap (int fileType, const juce::String& data);
    void applyDownloadedScript (int fileType, const juce::String& data);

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
    // Help page and manual export (editor/pages/HelpPageCommands.cpp).

    void attachHelpViewer();
    void showHelpViewerPage (const juce::String& pageName);
    void helpGoBack();
    void showHelpSearchEntry();
    void searchHelpNext();

    // Shows the first page after the page named `after` (from the first page
    // when it is empty) whose text holds text, with the text highlighted;
    // false when no later page holds it.
    bool searchHelpPages (const juce::String& text, const juce::String& after);

    // Format 0: one HTML file, any other: one PNG image. Opens the chooser,
    // which finishes in writeManualHtml or writeManualPng with its results
    // (empty when the user cancelled).
    void exportManual (int format);
    void chooseManualFile (int format);
    void writeManualHtml (const juce::Array<juce::URL>& results);
    void writeManualPng (const juce::Array<juce::URL>& results);
    void writeManualPngTo (const juce::File& target);

    // Tests answer the manual's chooser here in place of the user.
    static std::function<void (const ManualExport::ChooserSettings&,
                               std::function<void (const juce::Array<juce::URL>&)>)> manualChooserLauncher;

    //==============================================================================
    // Settings page (editor/pages/SettingsPage.cpp): every global setting
    // shown on its control, without notification.
    void bindSettingsControls();

    // Randomize (editor/pages/RandomizeSound.cpp): a new sound from a freshly
    // seeded source; applyRandomSound draws from the source it is given.
    void randomizeSound();
    void applyRandomSound (juce::Random& source);

    // Drawbar views, preset icons, preset and octave buttons
    // (editor/pages/DrawbarViews.cpp).
    void buildDrawbarView (int viewNumber);
    void refreshDrawbarPresetIcons();
    void confirmStoreUpperPreset (int presetNumber);
    void confirmStoreLowerPreset (int presetNumber);
    void setUpperOctaveButtons (int octave);
    void setLowerOctaveButtons (int octave);
    void setUpperPresetButtons (int preset);
    void setLowerPresetButtons (int preset);

    // Cover masks of the two edit pages (editor/pages/CoverMasks.cpp).
    void createCoverMasks();
    void setCoverMaskVisible (const juce::String& parameterId, bool visible, bool takeNewPicture);

    // Rotary and reverb sub-presets (editor/pages/SubPresetControls.cpp).
    void fillSubPresetCombos();
    void showSaveSubPresetEntry (const juce::String& buttonId);
    void subPresetNameEntered (const juce::String& buttonId, const juce::String& name);
    void subPresetDeleteConfirmed (const juce::String& name, int kind, bool confirmed);

    // The audio player's file chooser (editor/pages/AudioPlayerFiles.cpp).
    // audioPlayerFilesChosen takes the chooser's results (empty: cancelled).
    void chooseAudioPlayerFiles (bool accessGranted = true);
    void audioPlayerFilesChosen (const juce::Array<juce::URL>& results);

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

    // Fades of windows and overlays through `fadeAnimator`: fade in shows a hidden
    // component; fade out (when it is showing) leaves a fading picture and
    // hides the component at once.
    void fadeIn (juce::Component& component, int milliseconds);
    void fadeOut (juce::Component& component, int milliseconds);

    // Opens a new entry popup over the whole interface, replacing the one
    // before (maximumLength 0: no limit; allowedCharacters empty: any).
    void showEntryPopup (int maximumLength, const juce::String& allowedCharacters, juce::Colour backdrop,
                         const juce::String& title, const juce::String& text, int width, int height,
                         std::function<void (const juce::String&)> onResult);

    //==============================================================================
    // MIDI-map page and Quick MIDI Learn (editor/pages/MidiMapPage.cpp), the
    // map's import and export (editor/pages/MidiMapFiles.cpp).

    // (Re)binds table_MidiMap to the map: at the build, on "RefreshMidiMap"
    // and after an import.
    void refreshMidiMapTable();
    void resetMidiMap();
    void chooseMidiMapToExport (bool accessGranted = true);
    void chooseMidiMapToImport (bool accessGranted = true);
    void showQuickMidiLearnDialog (const juce::String& parameterId);

    juce::String getMidiMapCellText (int column, int row) const;
    void midiMapCellEdited (int column, int row, const juce::String& text);
    juce::Component* createMidiMapCheckBox (int column, int row);
    void refreshMidiMapCheckBox (juce::Component*, int column, int row, bool selected);
    void midiMapCheckBoxClicked (juce::Button& checkBox, int column);
    void assignLastControllerToRow (int row);
    void midiMapImportChosen (const juce::Array<juce::URL>& results);
    void midiMapExportChosen (const juce::Array<juce::URL>& results);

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
    void handleAudition (bool externalFile);
    void handleAudioPlayerUpdate();
    void handleProgramChanged();

    void routeEdit (const juce::String& id);
    void routeHelpButton (const juce::String& id);
    void routeScriptSwitch (double value);
    bool routeProgramButton (const juce::String& id);
    bool routeAuditionButton (const juce::String& id, double value);
    void routeAudioPlayerButton (const juce::String& id, double value);
    void routeSubPresetDelete (const juce::String& id);
    void routeSubPresetSelect (const juce::String& id);
    void routeParameter (const juce::String& id, double value);

    // Runs one route of the routing table (settingsKey: the global key of a
    // settings control); false when the route continues with the later tests.
    bool runRoute (int route, const juce::String& id, double value, const char* settingsKey);

    juce::Component* findOnPanel (const juce::String& panelId, const juce::String& controlId) const;
    juce::Component* findAnywhere (const juce::String& controlId) const;

    // Shared steps of the file commands (editor/pages/FileChooserCommands.cpp).
    bool takeChosenFile (const juce::Array<juce::URL>& results, juce::String& folder, const char* folderKey,
                         juce::File& chosen);
    void confirmSaveTarget (juce::File chosen, const juce::String& pattern, std::function<void (const juce::File&)> save);
    bool writeExportFile (const juce::File& target, const juce::MemoryBlock& content, const juce::String& failureText);
    // Why a write into target failed, as far as the file system tells, in
    // words for the user.
    static juce::String describeWriteFailure (const juce::File& target);
    // The whole chosen file, or why it cannot be had (for the dialog).
    static juce::Result readChosenFile (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& content);
    void applyImportedProgram (const juce::String& programXml);

    juce::VBlankAttachment vblankAttachment;

    // Every parameter change the window makes goes to the host through here.
    HostGestures hostGestures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessorEditor)
};
