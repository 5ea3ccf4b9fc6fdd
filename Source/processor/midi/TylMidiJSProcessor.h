#pragma once

#include "processor/midi/KeptScripts.h"
#include "processor/midi/MidiDirectiveTable.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// The JavaScript MIDI processor: rule scripts written against the script
// object "MRV" declare directives that turn incoming MIDI events into
// controller messages. It also keeps what the script editor shows: one
// script per tab, the current tab, the console and the status line with the
// current script's location. The editor page "JAVASCRIPT MIDI PROCESSOR"
// shows them through a TylMidiJSProcessorView, made when the page is first
// shown; without a view everything here works the same.
//
// Threads: everything here runs on the message thread except
// applyDirectives, which the audio thread calls. A script runs once per
// compileAndRun (stopped after one second); the audio thread only applies the
// table that run leaves behind, published whole through MidiDirectiveTable.
// Scripts placed in a tab by setScriptText (a download, say) never run until
// the user runs them.
//
// How the processor uses it:
// - construction: create it (it makes its first empty script itself);
// - loadGlobalSettings, after reading "MidiProcessor_Enable" into
//   midiProcessorEnabled: midiProcessorEnabled = loadFromGlobalSettings
//   (settings, midiProcessorEnabled), which reads "lastScriptPath", loads and
//   runs the stored "MidiProcessor_Script" when enabled, and on failure
//   clears that key and sets "MidiProcessor_Enable" to "0";
// - handleIncomingMidi, after merging the MIDI file player's events and
//   before the monitor feed: `if (midiProcessorEnabled)
//   jsProcessor->applyDirectives (midi);` on a buffer whose room the
//   processor reserved (MidiDirectiveTable::reservedMidiBytes);
// - getStateInformation and setStateInformation, on any thread: the scripts
//   with changes not saved go into the state (createKeptScriptsElement) and
//   come back from it (restoreKeptScripts); the message thread's task timer
//   calls restoreHandedOverScripts for a restore asked for elsewhere;
// - destruction: saveToGlobalSettings (settings) stores "lastScriptPath".
// The editor's switch calls compileAndRun and, after a true result, stores
// getLastRunScript().toString (false) under "MidiProcessor_Script".
class TylMidiJSProcessor
{
public:
    // The nine lines the New button puts into its tab.
    static const char* const usageExampleText;

    static constexpr double maxScriptSeconds = 1.0;

    // Far beyond any rule script (a few hundred lines take some kilobytes).
    static constexpr juce::int64 maximumScriptBytes = 4 * 1024 * 1024;
    static constexpr int numButtons = 6;

    // What the processor's global settings offer this component: the
    // processor implements it with its getGlobalSetting and setGlobalSetting.
    struct GlobalSettings
    {
        virtual ~GlobalSettings() = default;
        virtual juce::String getGlobalSetting (const juce::String& key, const juce::String& defaultValue) = 0;
        virtual void setGlobalSetting (const juce::String& key, const juce::String& value) = 0;
    };

    // What a view mirrors. Every call comes on the message thread, right
    // after the change, so the view never shows an older state.
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void scriptAdded (int index) = 0;            // also made current
        virtual void scriptRemoved (int index) = 0;
        // The text was replaced: as one undoable insert into an empty
        // script (setScriptText, New), or loaded from a file (no undo).
        virtual void scriptTextSet (int index, bool undoable) = 0;
        virtual void scriptNamed (int index) = 0; // tab name, location or changed mark
        virtual void currentScriptChanged (int index) = 0;
        virtual void consoleCleared() = 0;
        virtual void consoleAppended (const juce::String& text) = 0;
        virtual void statusLineChanged() = 0;
    };

    TylMidiJSProcessor();
    ~TylMidiJSProcessor();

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

    // ---- Scripts and what the script editor shows

    // Loads a local script file into the current tab when that is empty,
    // else into a new one, and runs it when `run` is set (its result is not
    // returned). False, changing nothing, for an empty or non-local URL;
    // false, saying why in the console, for a missing file, a folder,
    // anything but a regular file, one that cannot be read or one larger
    // than maximumScriptBytes.
    bool loadScript (const juce::URL& url, bool run);

    // Puts a text into the current tab when that is empty, else into a new
    // one. Nothing runs.
    void setScriptText (const juce::String& text);

    juce::String getCurrentScriptPath() const;
    juce::String getCurrentScriptText() const;

    void newScriptTab (bool withExample);
    void closeScriptTab (int index);
    void buttonClicked (const juce::String& buttonText);

    // What the Save Script chooser does with its result: the current tab's
    // text is written to the file, then the tab takes its location, name and
    // folder. False when it could not be written (reported in the console
    // and through onWriteFailed): the file that was there stays untouched,
    // and the tab keeps its name, its file and its changes.
    bool saveCurrentScriptAs (const juce::URL& url);

    // Save without a question: the current tab's text to the file it was
    // loaded from or saved to. False when it has no such file (any more),
    // for which Save asks as Save as does, or when the write failed.
    bool currentScriptHasFile() const;
    bool saveCurrentScript();

    // A script is changed from the moment its text differs from the text it
    // was last loaded or saved with (for a tab that never had a file: the
    // text it was made with, the usage example or a download) until it is
    // saved. An empty script without a file is never changed. A script
    // restored from the state is changed until it is saved.
    bool isScriptModified (int index) const;

    // What a line typed into the script ends with: the line end its text
    // had when it was loaded (the first one in it), a line feed for a new
    // script.
    juce::String getScriptLineEnd (int index) const;

    // ---- Scripts with changes not saved, kept in the instrument's state

    // Any thread: the state's element for the changed scripts (see
    // KeptScripts), or nullptr when none is changed.
    std::unique_ptr<juce::XmlElement> createKeptScriptsElement() const;

    // Any thread: brings back the changed scripts a state's document element
    // holds (nothing when it holds none). On the message thread (or holding
    // its lock) at once, elsewhere with the next restoreHandedOverScripts.
    // Each comes back changed, with its file and text: into the current tab
    // when that is an empty new one, else into a tab of its own at the end,
    // leaving the current tab current; one already open with the same file
    // and text is not opened twice. What could not be kept or taken is said
    // in the console.
    void restoreKeptScripts (const juce::XmlElement& stateDocument);
    void restoreHandedOverScripts();

    // A script restored with a file names the file the state gave: Save asks
    // (onConfirmSaveRequested) before it writes there the first time.
    bool currentScriptFileNeedsConfirming() const;

    const juce::String& getLastScriptPath() const noexcept { return lastScriptPath; }
    void setLastScriptPath (const juce::String& path) { lastScriptPath = path; }

    // ---- The processor's settings steps (see the class comment)

    // Returns the new value of the processor's midiProcessorEnabled.
    bool loadFromGlobalSettings (GlobalSettings& settings, bool midiProcessorEnabled);
    void saveToGlobalSettings (GlobalSettings& settings) const;

    // ---- For the view (message thread)

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    int getNumScriptTabs() const noexcept { return (int) scripts.size(); }
    int getCurrentScriptIndex() const noexcept { return currentScript; }
    juce::String getScriptName (int index) const;
    juce::String getScriptText (int index) const;

    // The location a script was loaded from or saved to (a file or its
    // folder), empty for a script never named.
    juce::String getScriptLocationText (int index) const;

    // The user chose another tab: the status line follows it.
    void setCurrentScript (int index);

    // The user edited a script in the view: the text the rules run and
    // save from. Listeners are not told (the view sent it).
    void scriptEdited (int index, const juce::String& text);

    // The console's text (script output and results) and the status line's.
    const juce::String& getConsoleText() const noexcept { return consoleText; }
    const juce::String& getStatusLineText() const noexcept { return statusLineText; }

    // What the Open and Save buttons ask for: a file chooser, which the
    // editor's script page opens and answers with loadScript or
    // saveCurrentScriptAs.
    std::function<void()> onOpenRequested;
    std::function<void()> onSaveAsRequested;

    // What Save asks for when the current script's file came with the state
    // (see currentScriptFileNeedsConfirming). Without it Save acts as Save as.
    std::function<void()> onConfirmSaveRequested;

    // What Close and Close All ask for when set: the editor's script page
    // asks before a changed script goes, then closes the tabs itself with
    // closeScriptTab. Without them the tabs close at once.
    std::function<void()> onCloseRequested;
    std::function<void()> onCloseAllRequested;

    // A script could not be written to the file (an empty File for a place
    // that is not a local file): the page tells the user why.
    std::function<void (const juce::File&)> onWriteFailed;

private:
    class JsMidiProcessor;

    struct Script
    {
        juce::String name;
        juce::String text;
        juce::URL location;
        juce::String locationText;   // the status line's text while this script is current
        juce::String savedText;      // as last loaded or saved: a different text is a change
        juce::String lineEnd { "\n" };
        bool restoredChanged = false; // came back from the state: changed until saved
        bool fileFromState = false;   // its location came from the state, not the user
        bool notKeptSaid = false;     // the console said it is beyond the state's bounds

        // Kept up to date by textChanged.
        bool modified = false;
        juce::int64 textBytes = 0;
    };

    Script* getCurrentScriptTab() noexcept;
    const Script* getCurrentScriptTab() const noexcept;
    const Script* scriptAt (int index) const noexcept;
    void setStatusLine (const juce::String& text);
    static void textChanged (Script& script);
    static juce::String lineEndOf (const juce::String& text);
    void publishKeptScripts();
    void restore (const KeptScripts::Restore& restore);
    void clearConsole();
    bool writeScriptFile (Script& script, const juce::File& file);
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

    std::vector<Script> scripts;   // entry i belongs to tab i
    int currentScript = -1;
    juce::String consoleText;
    juce::String statusLineText;
    juce::ListenerList<Listener> listeners;

    // The changed scripts as the state carries them, for any thread.
    KeptScripts keptScripts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylMidiJSProcessor)
};
