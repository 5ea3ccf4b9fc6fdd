#pragma once

#include "processor/PluginProcessor.h"
#include "ui/ComponentWithXMLContent.h"
#include "ui/PluginUI.h"
#include "ui/TylDialogWindow.h"
#include "ui/controls/MobileStyleTextEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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
    std::unique_ptr<juce::Component> aboutScreen;
    std::unique_ptr<juce::FileChooser> fileChooser;

    // The name of the last command whose page is not built yet (see
    // PluginEditorPendingCommands.cpp); empty until one is asked for.
    juce::String lastCommandNotBuiltYet;

    //==============================================================================
    // Commands of the dispatcher and the message handler.

    // Help page: remembers the tab shown now for the help page's close button.
    void showHelpPage (const juce::String& pageName);
    void selectTabIndex (int index);
    void setParameterThroughHost (const juce::String& parameterId, double valueInOwnUnits);

    // Octave and drawbar-preset buttons: the value an ID stands for, lighting
    // the matching button.
    int upperOctaveFromButton (const juce::String& id);
    int lowerOctaveFromButton (const juce::String& id);
    int upperPresetFromButton (const juce::String& id);
    int lowerPresetFromButton (const juce::String& id);
    int selectDrawbarView (const juce::String& id);

    void refreshProgramList();
    void deleteSelectedProgram();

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
    // Commands whose pages come later: each does nothing yet but record its
    // name in lastCommandNotBuiltYet (PluginEditorPendingCommands.cpp).

    void attachValueEntryAndMidiLearn();
    void showValueEntry (juce::Slider& slider);
    void showValueBubble (const juce::String& controlId, double value);
    void showQuickMidiLearnDialog (const juce::String& parameterId);
    void setupValueEntries();

    void refreshProgramTable();
    void openProgramMenu();
    void handleProgramMenu (int itemId);
    void showSaveProgramEntry();

    void bindSettingsControls();
    void refreshMidiMapTable();
    void resetMidiMap();
    void chooseMidiMapToExport();
    void chooseMidiMapToImport();

    void refreshDrawbarPresetIcons();
    void setUpperOctaveButtons (int octave);
    void setLowerOctaveButtons (int octave);
    void setUpperPresetButtons (int preset);
    void setLowerPresetButtons (int preset);
    void buildDrawbarView (int viewNumber);

    void createCoverMasks();
    void setCoverMaskVisible (const juce::String& parameterId, bool visible, bool takeNewPicture);

    void fillSubPresetCombos();
    void showSaveSubPresetEntry (const juce::String& buttonId);
    void subPresetDeleteConfirmed (const juce::String& name, int kind, bool confirmed);

    void chooseMidiFileToLoad();
    void chooseMidiFileToSave();
    void chooseWavRenderFile();
    void chooseAudioPlayerFiles();

    void showKeyboardWindow (bool show);
    void showRemoteInputWindow();
    void showWelcomeWindow();

    void randomizeSound();
    void openCloudPanel (const juce::String& buttonId);
    void showNotificationBell();
    void showAboutScreen();
    void advanceAboutScreenAnimation();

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
    void commandNotBuiltYet (const char* commandName);

    juce::VBlankAttachment vblankAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessorEditor)
};
