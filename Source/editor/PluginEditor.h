#pragma once

#include "processor/PluginProcessor.h"
#include "ui/ComponentWithXMLContent.h"
#include "ui/PluginUI.h"
#include "ui/TylDialogWindow.h"
#include "ui/controls/MobileStyleTextEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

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
    // Commands whose pages come later: each does nothing yet but record its
    // name in lastCommandNotBuiltYet (PluginEditorPendingCommands.cpp).

    void refreshProgramTable();
    void openProgramMenu();
    void handleProgramMenu (int itemId);
    void showSaveProgramEntry();

    void bindSettingsControls();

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

    void attachHelpViewer();
    void showHelpViewerPage (const juce::String& pageName);
    void helpGoBack();
    void showHelpSearchEntry();
    void searchHelpNext();
    void exportManual (int format);

    void randomizeSound();
    void openCloudPanel (const juce::String& buttonId);
    void showNotificationBell();
    void showAboutScreen();
    void advanceAboutScreenAnimation();

    //==============================================================================
    // MIDI-map page and Quick MIDI Learn (editor/pages/MidiMapPage.cpp).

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
    void commandNotBuiltYet (const char* commandName);

    juce::VBlankAttachment vblankAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessorEditor)
};
