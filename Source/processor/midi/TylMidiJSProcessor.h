#pragma once

#include "processor/midi/JavascriptTokeniser.h"
#include "processor/midi/MidiDirectiveTable.h"
#include "ui/SquareButton.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

// The JavaScript MIDI processor: rule scripts written against the script
// object "MRV" declare directives that turn incoming MIDI events into
// controller messages. The component is also the script editor the editor
// page "JAVASCRIPT MIDI PROCESSOR" shows: six buttons, one code tab per
// script, a console and a status line with the current script's location.
//
// Threads: everything here runs on the message thread except
// applyDirectives, which the audio thread calls. A script runs once per
// compileAndRun (stopped after one second); the audio thread only applies the
// table that run leaves behind, published whole through MidiDirectiveTable.
// Scripts placed in a tab by setScriptText (a download, say) never run until
// the user runs them.
//
// How the processor uses it:
// - construction: create it (it makes its first empty tab itself);
// - loadGlobalSettings, after reading "MidiProcessor_Enable" into
//   midiProcessorEnabled: midiProcessorEnabled = loadFromGlobalSettings
//   (settings, midiProcessorEnabled), which reads "lastScriptPath", loads and
//   runs the stored "MidiProcessor_Script" when enabled, and on failure
//   clears that key and sets "MidiProcessor_Enable" to "0";
// - handleIncomingMidi, after merging the MIDI file player's events and
//   before the monitor feed: `if (midiProcessorEnabled)
//   jsProcessor->applyDirectives (midi);` on a buffer whose room the
//   processor reserved (MidiDirectiveTable::reservedMidiBytes);
// - destruction: saveToGlobalSettings (settings) stores "lastScriptPath".
// The editor's switch calls compileAndRun and, after a true result, stores
// getLastRunScript().toString (false) under "MidiProcessor_Script".
class TylMidiJSProcessor : public juce::Component
{
public:
    // The nine lines the New button puts into its tab.
    static const char* const usageExampleText;

    static constexpr double maxScriptSeconds = 1.0;
    static constexpr int numButtons = 6;

    // What the processor's global settings offer this component: the
    // processor implements it with its getGlobalSetting and setGlobalSetting.
    struct GlobalSettings
    {
        virtual ~GlobalSettings() = default;
        virtual juce::String getGlobalSetting (const juce::String& key, const juce::String& defaultValue) = 0;
        virtual void setGlobalSetting (const juce::String& key, const juce::String& value) = 0;
    };

    // The tabbed part: calls onCurrentTabChanged (index, name) whenever the
    // current tab changes.
    class JSEditorTabbedComponent : public juce::TabbedComponent
    {
    public:
        JSEditorTabbedComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

        std::function<void (int, const juce::String&)> onCurrentTabChanged;

        void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override
        {
            if (onCurrentTabChanged)
                onCurrentTabChanged (newCurrentTabIndex, newCurrentTabName);
        }
    };

    TylMidiJSProcessor();
    ~TylMidiJSProcessor() override;

    // ---- Rules

    // Runs the current tab's script once and rebuilds the directive table,
    // reporting in the console. False when there is no script, when it
    // fails (the directives it created before the error stay active) or when
    // it created no directive.
    bool compileAndRun();

    // Audio thread: applies the last published directive table to the
    // block's MIDI (see MidiDirectiveTable::applyDirectives).
    void applyDirectives (juce::MidiBuffer& midi) noexcept { audioDirectives.applyDirectives (midi); }

    // The directive table as the last run left it (message thread).
    const std::vector<MidiProcessorDirective>& getDirectives() const noexcept { return directives; }

    // The script compileAndRun last ran, or loadScript last loaded.
    const juce::URL& getLastRunScript() const noexcept { return lastRunScript; }

    // ---- Script editor

    // Loads a local script file into the current tab when that is empty,
    // else into a new one, and runs it when `run` is set (its result is not
    // returned). False, changing nothing, for an empty or non-local URL, a
    // missing file, a folder or a file that cannot be opened.
    bool loadScript (const juce::URL& url, bool run);

    // Puts a text into the current tab when that is empty, else into a new
    // one. Nothing runs.
    void setScriptText (const juce::String& text);

    juce::String getCurrentScriptPath() const;
    juce::String getCurrentScriptText() const;

    void newScriptTab (bool withExample);
    void closeScriptTab (int index);
    void buttonClicked (const juce::String& buttonText);

    // What the Save Script chooser does with its result: the current tab
    // takes the location, name and folder of the file, then its text is
    // written there. False (reported in the console) when it could not be
    // written; the file that was there stays untouched.
    bool saveCurrentScriptAs (const juce::URL& url);

    const juce::String& getLastScriptPath() const noexcept { return lastScriptPath; }
    void setLastScriptPath (const juce::String& path) { lastScriptPath = path; }

    // ---- The processor's settings steps (see the class comment)

    // Returns the new value of the processor's midiProcessorEnabled.
    bool loadFromGlobalSettings (GlobalSettings& settings, bool midiProcessorEnabled);
    void saveToGlobalSettings (GlobalSettings& settings) const;

    // ---- Child components, for the editor page and tests

    int getNumScriptTabs() const noexcept { return (int) scriptTabs.size(); }
    JSEditorTabbedComponent& getTabs() noexcept { return *tabs; }
    juce::TextEditor& getConsole() noexcept { return console; }
    juce::TextEditor& getStatusLine() noexcept { return statusLine; }
    SquareButton& getButton (int index) noexcept { return *buttons[(size_t) index]; }

    // The current tab's document and editor; null when there is no tab.
    juce::CodeDocument* getCurrentDocument() const noexcept;
    juce::CodeEditorComponent* getCurrentEditor() const noexcept;

    void resized() override;

private:
    class JsMidiProcessor;

    // One script tab. Destroyed in reverse order: location, editor,
    // tokeniser, document (the editor goes before what it points to).
    struct ScriptTab
    {
        std::unique_ptr<juce::CodeDocument> document;
        std::unique_ptr<JavascriptTokeniser> tokeniser;
        std::unique_ptr<juce::CodeEditorComponent> editor;
        juce::URL location;
    };

    ScriptTab* getCurrentScriptTab() const noexcept;
    void tabChanged (int index, const juce::String& name);
    void launchLoadChooser();
    void launchSaveChooser();
    bool writeScriptFile (const ScriptTab& tab, const juce::File& file);
    void appendToConsole (const juce::String& text);
    static juce::String tabNameForPath (const juce::String& path);

    // Methods of the script object (message thread, while a script runs).
    juce::var scriptLog (const juce::var::NativeFunctionArgs&);
    juce::var scriptFromCC (const juce::var::NativeFunctionArgs&);
    juce::var scriptFromRPN (const juce::var::NativeFunctionArgs&);
    juce::var scriptFromSYX (const juce::var::NativeFunctionArgs&);
    juce::var scriptFromPB (const juce::var::NativeFunctionArgs&);
    juce::var scriptFromNote (const juce::var::NativeFunctionArgs&);
    juce::var scriptFromAft (const juce::var::NativeFunctionArgs&);
    juce::var scriptToCC (const juce::var::NativeFunctionArgs&);
    juce::var scriptFromChan (const juce::var::NativeFunctionArgs&);
    juce::var scriptToChan (const juce::var::NativeFunctionArgs&);
    juce::var scriptWithRange (const juce::var::NativeFunctionArgs&);
    juce::var scriptWithToggle (const juce::var::NativeFunctionArgs&);
    juce::var scriptGet (const juce::var::NativeFunctionArgs&);
    juce::var scriptAdd (const juce::var::NativeFunctionArgs&);
    // maxNumber -1: the number is not limited.
    juce::var choosePendingSource (const juce::var::NativeFunctionArgs&, std::int32_t sourceType, int maxNumber);

    // Declared in the reverse of their destruction order.
    juce::String lastScriptPath;
    juce::URL lastRunScript;

    // The table the scripts build (message thread) and the copy the audio
    // thread applies.
    std::vector<MidiProcessorDirective> directives;
    MidiDirectiveTable audioDirectives;

    // The source chosen by the last from... method and not yet consumed by
    // toCC or add; kept from one run to the next.
    std::int32_t pendingSourceType = MidiProcessorDirective::matchesNothing;
    std::int32_t pendingSourceNumber = -1;

    std::unique_ptr<JSEditorTabbedComponent> tabs;
    std::vector<std::unique_ptr<ScriptTab>> scriptTabs;   // entry i belongs to tab i
    juce::TextEditor console;
    juce::TextEditor statusLine;
    std::vector<std::unique_ptr<SquareButton>> buttons;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylMidiJSProcessor)
};
