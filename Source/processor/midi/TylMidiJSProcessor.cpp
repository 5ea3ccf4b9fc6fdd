/*
 * Runs rule scripts in a JUCE JavascriptEngine through a native object whose chained methods build
 * MidiProcessorDirective entries, then hands the finished vector to the audio-side
 * MidiDirectiveTable. The class also keeps the script tabs as a vector of Script records indexed
 * like the view's tabs, with currentScript choosing one or holding -1. Every change to a tab's
 * text goes through textChanged, which refreshes its modified flag, and ends with
 * publishKeptScripts, so the copy of changed scripts kept for the host state follows the tabs.
 * Loading, saving and restoring tell listeners in a fixed order (added, text set, named), so a
 * view builds each tab whole.
 */
#include "processor/midi/TylMidiJSProcessor.h"

#include "parameters/StoredFiles.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace
{

// Name of a tab with no file; restore also gives it to restored entries that have no file.
const char* const newTabName = "New Script";
// Added to the tab name in the status line when the tab being run has no local file.
const char* const unsavedSuffix = " (unsaved)";
// The global name scripts call their methods on; a fresh object is registered under it on each
// run.
const char* const scriptObjectName = "MRV";

// Clamp for source controller and note numbers and for the target CC.
constexpr int maxControllerNumber = 127;
// Passed as maxNumber to leave the source number unclamped, as for a SysEx byte index.
constexpr int unlimitedNumber = -1;
// The largest 14-bit number, (127 << 7) + 127, which matches the (msb << 7) + lsb form that
// fromRPN takes.
constexpr int maxParameterNumber = 16383;
// Upper clamp for both ends given to withRange.
constexpr int maxDataValue = 127;
constexpr int firstChannel = 1;
constexpr int lastChannel = 16;

// scriptKey holds the URL text of the script to load at start; enableKey is set to "0" when that
// script fails to load.
const char* const lastScriptPathKey = "lastScriptPath";
const char* const scriptKey = "MidiProcessor_Script";
const char* const enableKey = "MidiProcessor_Enable";

// Maps add's first argument to a source type. The match is exact, so "cc" or "Aft" gives
// matchesNothing, and add still pushes a directive with that type.
std::int32_t sourceTypeFromText (const juce::String& text)
{
    struct Named { const char* text; std::int32_t type; };
    const Named types[] { { "CC", MidiProcessorDirective::controller }, { "RPN", MidiProcessorDirective::parameterNumber },
                          { "SYX", MidiProcessorDirective::sysExByte }, { "PB", MidiProcessorDirective::pitchBend },
                          { "NOTE", MidiProcessorDirective::note }, { "AFT", MidiProcessorDirective::channelPressure } };

    for (const auto& named : types)
        if (text == named.text)   // case-sensitive
            return named.type;

    return MidiProcessorDirective::matchesNothing;
}
}

// Every line of the example starts with "//", so running it unchanged creates no directive and
// compileAndRun reports that the code has none.
const char* const TylMidiJSProcessor::usageExampleText =
    "// MRV Javascript Midi Processor - Usage Examples:\n"
    "// MRV.fromCC(7).toCC(11); // Transforms incoming CC 7 to CC 11 on the same channel\n"
    "// MRV.fromCC(7).toCC(11).fromChan(4).toChan(5); // Same as above but listens on channel 4 and sets channel 5\n"
    "// MRV.fromRPN((20 << 7) + 8).toCC(1); // Transforms RPN (or NRPN) with MSB=20 and LSB=8 to CC n. 1\n"
    "// MRV.fromSYX(4).toCC(10).toChan(1); // Transforms byte n. 4 of a SysEx string to CC 10 on channel 1\n"
    "// Add one line for every event or create groups using 'for' loops. For example:\n"
    "// Add 9 directives transforming RPN with MSB 20 and LSB from 0 to 8 to CC numbers from 12 to 20.\n"
    "// for (i = 12; i <= 20; i++) { MRV.fromRPN((20 << 7) + i - 12).toCC(i); }\n"
    "// More details in the User Manual\n";

// The script object "MRV". A new one is made for every run and released with
// its script engine; its methods act only when called on the object itself.
class TylMidiJSProcessor::JsMidiProcessor : public juce::DynamicObject
{
public:
    // Registers each script method under its JavaScript name as a lambda that holds only a
    // member-function pointer.
    explicit JsMidiProcessor (TylMidiJSProcessor& processorToUse) : owner (processorToUse)
    {
        using Method = juce::var (TylMidiJSProcessor::*) (const juce::var::NativeFunctionArgs&);
        struct Named { const char* name; Method method; };

        // Names are case-sensitive in scripts: the chained form is MRV.fromAft, while add spells
        // the same source "AFT".
        const Named methods[] {
            { "log", &TylMidiJSProcessor::scriptLog },           { "fromCC", &TylMidiJSProcessor::scriptFromCC },
            { "fromRPN", &TylMidiJSProcessor::scriptFromRPN },   { "fromSYX", &TylMidiJSProcessor::scriptFromSYX },
            { "fromPB", &TylMidiJSProcessor::scriptFromPB },     { "fromNote", &TylMidiJSProcessor::scriptFromNote },
            { "fromAft", &TylMidiJSProcessor::scriptFromAft },   { "toCC", &TylMidiJSProcessor::scriptToCC },
            { "fromChan", &TylMidiJSProcessor::scriptFromChan }, { "toChan", &TylMidiJSProcessor::scriptToChan },
            { "withRange", &TylMidiJSProcessor::scriptWithRange }, { "withToggle", &TylMidiJSProcessor::scriptWithToggle },
            { "get", &TylMidiJSProcessor::scriptGet },           { "add", &TylMidiJSProcessor::scriptAdd }
        };

        for (const auto& named : methods)
        {
            // Copied out of the table, which is local to this constructor, so the lambda keeps no
            // reference into it after the constructor returns.
            const auto method = named.method;

            setMethod (named.name, [method] (const juce::var::NativeFunctionArgs& args) -> juce::var
            {
                // The object is found through thisObject rather than a captured pointer; when a
                // method is called with any other `this`, the cast yields null.
                auto* self = dynamic_cast<JsMidiProcessor*> (args.thisObject.getDynamicObject());

                if (self == nullptr)
                    return juce::var::undefined();

                // Forwards to the processor through the member pointer. The engine lives only
                // inside compileAndRun, so the processor outlives this object.
                return (self->owner.*method) (args);
            });
        }
    }

private:
    TylMidiJSProcessor& owner;
};

// Starts with one empty tab and no example, so currentScript is 0 from the start; no listener can
// be registered yet, so the calls reach nobody.
TylMidiJSProcessor::TylMidiJSProcessor()
{
    newScriptTab (false);
}

TylMidiJSProcessor::~TylMidiJSProcessor() = default;

// ---- Rules

bool TylMidiJSProcessor::compileAndRun()
{
    auto* tab = getCurrentScriptTab();

    if (tab == nullptr)
        return false;

    const auto script = tab->text;

    // An empty tab returns at once: the console, the status line and the published table stay as
    // they were.
    if (script.isEmpty())
        return false;

    // For a tab never saved this is an empty URL, which is what the editor then stores as the
    // script to load.
    lastRunScript = tab->location;
    // Swapping with an empty vector also frees its capacity, so each run builds its table from
    // nothing. The pending source is not reset here.
    std::vector<MidiProcessorDirective>().swap (directives);

    // The status line names what runs: the tab's file, or the tab itself
    // when it was never saved.
    setStatusLine (tab->location.isLocalFile() ? tab->location.getLocalFile().getFullPathName() : tab->name + unsavedSuffix);

    juce::Result result = juce::Result::ok();

    {
        // The engine is scoped to this block, so it and the native object it owns are gone before
        // the table is published.
        juce::JavascriptEngine engine;
        // A script still running after maxScriptSeconds is stopped with a failed result; the
        // directives it made before that are still published below.
        engine.maximumExecutionTime = juce::RelativeTime::seconds (maxScriptSeconds);
        engine.registerNativeObject (scriptObjectName, new JsMidiProcessor (*this));
        // Cleared just before execute, so log output from this run lands in an empty console.
        clearConsole();
        result = engine.execute (script);
    }

    // The audio thread keeps the previous rules until the new table is
    // complete: what the script created, also when it stopped on an error.
    audioDirectives.publish (directives);

    if (result.failed())
    {
        appendToConsole (result.getErrorMessage() + "\n");
        return false;
    }

    if (! directives.empty())
    {
        // For example, a script with three toCC calls prints "Directives created: 3".
        appendToConsole ("Execution terminated. Directives created: " + juce::String ((int) directives.size()) + "\n\n");
        return true;
    }

    appendToConsole ("Your code doesn't contain any Midi Processor directives.\n");
    return false;
}

juce::var TylMidiJSProcessor::scriptLog (const juce::var::NativeFunctionArgs& args)
{
    // A call with no argument logs an empty line; appendToConsole turns the "\r\n" into "\n".
    const auto text = args.numArguments > 0 ? args.arguments[0].toString() : juce::String();
    appendToConsole (text + "\r\n");
    return juce::var::undefined();
}

// Sets the pending source for a later toCC. Any argument count other than one returns undefined
// instead of the object and leaves the pending source unchanged.
juce::var TylMidiJSProcessor::choosePendingSource (const juce::var::NativeFunctionArgs& args, std::int32_t sourceType, int maxNumber)
{
    if (args.numArguments != 1)
        return juce::var::undefined();

    const int number = (int) args.arguments[0];
    pendingSourceType = sourceType;
    // fromCC(200) gives 127 and fromCC(-5) gives 0. With no limit, fromSYX(-5) stays -5, and toCC
    // then refuses it because the number is negative.
    pendingSourceNumber = maxNumber == unlimitedNumber ? number : juce::jlimit (0, maxNumber, number);
    // Returning the object lets the next method chain onto it.
    return args.thisObject;
}

juce::var TylMidiJSProcessor::scriptFromCC (const juce::var::NativeFunctionArgs& args)
{
    return choosePendingSource (args, MidiProcessorDirective::controller, maxControllerNumber);
}

juce::var TylMidiJSProcessor::scriptFromRPN (const juce::var::NativeFunctionArgs& args)
{
    return choosePendingSource (args, MidiProcessorDirective::parameterNumber, maxParameterNumber);
}

juce::var TylMidiJSProcessor::scriptFromSYX (const juce::var::NativeFunctionArgs& args)
{
    return choosePendingSource (args, MidiProcessorDirective::sysExByte, unlimitedNumber);
}

juce::var TylMidiJSProcessor::scriptFromNote (const juce::var::NativeFunctionArgs& args)
{
    return choosePendingSource (args, MidiProcessorDirective::note, maxControllerNumber);
}

// Takes no number: any arguments are ignored and the number is always 0. Aftertouch below works
// the same way.
juce::var TylMidiJSProcessor::scriptFromPB (const juce::var::NativeFunctionArgs& args)
{
    pendingSourceType = MidiProcessorDirective::pitchBend;
    pendingSourceNumber = 0;
    return args.thisObject;
}

juce::var TylMidiJSProcessor::scriptFromAft (const juce::var::NativeFunctionArgs& args)
{
    pendingSourceType = MidiProcessorDirective::channelPressure;
    pendingSourceNumber = 0;
    return args.thisObject;
}

// Consumes the pending source into a new directive. Fields not set here keep
// MidiProcessorDirective's own initial values.
juce::var TylMidiJSProcessor::scriptToCC (const juce::var::NativeFunctionArgs& args)
{
    if (args.numArguments != 1)
        return juce::var::undefined();

    // Returns false, not the object. For example, in fromCC(7).toCC(11).toCC(12) the second toCC
    // finds the type already reset to matchesNothing.
    if (pendingSourceNumber < 0 || pendingSourceType == MidiProcessorDirective::matchesNothing)
        return false;

    MidiProcessorDirective directive;
    directive.sourceType = pendingSourceType;
    directive.sourceNumber = pendingSourceNumber;
    directive.targetCC = juce::jlimit (0, maxControllerNumber, (int) args.arguments[0]);
    directives.push_back (directive);

    // Only the type is reset; the number stays, which is what get still returns afterwards.
    pendingSourceType = MidiProcessorDirective::matchesNothing;
    return args.thisObject;
}

// Acts on the most recently created directive, so it must come after toCC. Called before any
// directive exists in this run, it returns undefined. fromChan(0) gives 1 and fromChan(20) gives
// 16.
juce::var TylMidiJSProcessor::scriptFromChan (const juce::var::NativeFunctionArgs& args)
{
    if (args.numArguments != 1 || directives.empty())
        return juce::var::undefined();

    directives.back().fromChannel = juce::jlimit (firstChannel, lastChannel, (int) args.arguments[0]);
    return args.thisObject;
}

// Same rules as fromChan, applied to the output channel.
juce::var TylMidiJSProcessor::scriptToChan (const juce::var::NativeFunctionArgs& args)
{
    if (args.numArguments != 1 || directives.empty())
        return juce::var::undefined();

    directives.back().toChannel = juce::jlimit (firstChannel, lastChannel, (int) args.arguments[0]);
    return args.thisObject;
}

// Both values are clamped on their own: withRange(200, -3) gives low 127 and high 0.
juce::var TylMidiJSProcessor::scriptWithRange (const juce::var::NativeFunctionArgs& args)
{
    if (args.numArguments != 2 || directives.empty())
        return juce::var::undefined();

    // A low end above the high end is allowed: it reverses the range.
    directives.back().low = juce::jlimit (0, maxDataValue, (int) args.arguments[0]);
    directives.back().high = juce::jlimit (0, maxDataValue, (int) args.arguments[1]);
    return args.thisObject;
}

// The mode is stored as given, with no clamp.
juce::var TylMidiJSProcessor::scriptWithToggle (const juce::var::NativeFunctionArgs& args)
{
    if (args.numArguments != 1 || directives.empty())
        return juce::var::undefined();

    directives.back().mode = (int) args.arguments[0];
    return args.thisObject;
}

// Returns -1 before any from... call has ever been made, and the last number chosen after that,
// also in later runs.
juce::var TylMidiJSProcessor::scriptGet (const juce::var::NativeFunctionArgs&)
{
    return (int) pendingSourceNumber;
}

// One-call form: add(type, number, target[, fromChan[, toChan]]). Values are stored without
// clamping, and missing channels are 0. For example, add("CC", 7, 11, 4) makes controller 7 to CC
// 11 with fromChannel 4 and toChannel 0. It returns undefined, so nothing chains onto it.
juce::var TylMidiJSProcessor::scriptAdd (const juce::var::NativeFunctionArgs& args)
{
    constexpr int minArguments = 3;
    constexpr int maxArguments = 5;

    if (args.numArguments < minArguments || args.numArguments > maxArguments)
        return juce::var::undefined();

    MidiProcessorDirective directive;
    directive.sourceType = sourceTypeFromText (args.arguments[0].toString());
    directive.sourceNumber = (int) args.arguments[1];
    directive.targetCC = (int) args.arguments[2];
    directive.fromChannel = args.numArguments > 3 ? (int) args.arguments[3] : 0;
    directive.toChannel = args.numArguments > 4 ? (int) args.arguments[4] : 0;
    directives.push_back (directive);

    // Clears any pending source left by an unfinished from..., so that a later toCC cannot use it.
    pendingSourceType = MidiProcessorDirective::matchesNothing;
    return juce::var::undefined();
}

// ---- Scripts and what the script editor shows

const TylMidiJSProcessor::Script* TylMidiJSProcessor::scriptAt (int index) const noexcept
{
    // A negative or past-the-end index, including a currentScript of -1, gives nullptr.
    return juce::isPositiveAndBelow (index, (int) scripts.size()) ? &scripts[(size_t) index] : nullptr;
}

const TylMidiJSProcessor::Script* TylMidiJSProcessor::getCurrentScriptTab() const noexcept
{
    return scriptAt (currentScript);
}

TylMidiJSProcessor::Script* TylMidiJSProcessor::getCurrentScriptTab() noexcept
{
    // Reuses the const lookup. The const_cast only removes the const that lookup added, because
    // scripts is not const in this overload.
    return const_cast<Script*> (scriptAt (currentScript));
}

juce::String TylMidiJSProcessor::getScriptName (int index) const
{
    auto* script = scriptAt (index);
    // Out-of-range indexes give an empty string here and in the next two getters.
    return script != nullptr ? script->name : juce::String();
}

juce::String TylMidiJSProcessor::getScriptText (int index) const
{
    auto* script = scriptAt (index);
    return script != nullptr ? script->text : juce::String();
}

juce::String TylMidiJSProcessor::getScriptLocationText (int index) const
{
    auto* script = scriptAt (index);
    return script != nullptr ? script->locationText : juce::String();
}

bool TylMidiJSProcessor::isScriptModified (int index) const
{
    auto* script = scriptAt (index);
    return script != nullptr && script->modified;
}

// A tab from New has text equal to savedText, so it is not modified. If the user deletes all of
// its text while it has no file, it is still not modified, even though savedText holds the
// example.
void TylMidiJSProcessor::textChanged (Script& script)
{
    // An empty script that has no file holds nothing to lose.
    script.textBytes = (juce::int64) script.text.getNumBytesAsUTF8();
    script.modified = script.restoredChanged
                      || (script.text != script.savedText && ! (script.text.isEmpty() && script.location.isEmpty()));
}

juce::String TylMidiJSProcessor::getScriptLineEnd (int index) const
{
    auto* script = scriptAt (index);
    // A bad index still gives a line feed.
    return script != nullptr ? script->lineEnd : juce::String ("\n");
}

// "a\r\nb\n" gives "\r\n" and "a\rb" gives "\r". At the end of the text p[1] reads the terminator,
// so a final lone '\r' gives "\r".
juce::String TylMidiJSProcessor::lineEndOf (const juce::String& text)
{
    // The first line end tells; a text without one gets line feeds.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == '\n')
            return "\n";

        if (*p == '\r')
            return p[1] == '\n' ? "\r\n" : "\r";
    }

    return "\n";
}

// A bad index is ignored. The kept copy is republished on every edit, but listeners hear from here
// only when the modified flag flips.
void TylMidiJSProcessor::scriptEdited (int index, const juce::String& text)
{
    if (! juce::isPositiveAndBelow (index, (int) scripts.size()))
        return;

    auto& script = scripts[(size_t) index];
    const bool wasModified = script.modified;
    script.text = text;
    textChanged (script);

    // The tab's changed mark follows: set by the first edit, gone when the
    // edits are undone.
    if (script.modified != wasModified)
        listeners.call ([index] (Listener& l)
                        { l.scriptNamed (index); });

    publishKeptScripts();
}

void TylMidiJSProcessor::newScriptTab (bool withExample)
{
    // The braces fill name, text, location, locationText and savedText in that order; the last
    // four start empty.
    scripts.push_back ({ newTabName, {}, {}, {}, {} });
    const int index = (int) scripts.size() - 1;
    // scriptAdded comes before setCurrentScript, so a view has the tab before it is told to select
    // it.
    listeners.call ([index] (Listener& l) { l.scriptAdded (index); });
    setCurrentScript (index);

    if (withExample)
    {
        // The example is where the tab starts, not a change of the user's.
        scripts.back().text = usageExampleText;
        scripts.back().savedText = usageExampleText;
        textChanged (scripts.back());
        listeners.call ([index] (Listener& l) { l.scriptTextSet (index, true); });
    }
}

// When the current tab closes, the first tab becomes current. A bad index removes nothing but
// still selects tab 0.
void TylMidiJSProcessor::closeScriptTab (int index)
{
    const bool removed = juce::isPositiveAndBelow (index, (int) scripts.size());

    if (removed)
    {
        scripts.erase (scripts.begin() + index);
        // With -1 here, setCurrentScript(0) counts as a change whenever a tab remains, so the view
        // is told and the status line follows tab 0.
        currentScript = -1;
        listeners.call ([index] (Listener& l) { l.scriptRemoved (index); });
    }

    setCurrentScript (0);

    // The status line never names a script that is gone: it shows the
    // current tab's place, or nothing for a tab that has none.
    if (auto* current = getCurrentScriptTab(); removed && (current == nullptr || current->locationText.isEmpty()))
        setStatusLine ({});

    publishKeptScripts();
}

// An out-of-range index selects no tab (-1).
void TylMidiJSProcessor::setCurrentScript (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) scripts.size()))
        index = -1;

    const bool changed = index != currentScript;

    if (changed)
    {
        currentScript = index;
        listeners.call ([index] (Listener& l) { l.currentScriptChanged (index); });
    }

    // Scripts are named after their file when loaded or saved; the status
    // line follows the current tab and never names another tab's file: a
    // tab never named (New) shows nothing until it runs or is saved.
    const auto* script = scriptAt (index);

    // Choosing the same tab again updates the status line only when the tab has a location, so a
    // run's "(unsaved)" text survives re-selecting its tab.
    if (changed)
        setStatusLine (script != nullptr ? script->locationText : juce::String());
    else if (script != nullptr && script->locationText.isNotEmpty())
        setStatusLine (script->locationText);

    publishKeptScripts();
}

// Listeners are told only when the text really changes.
void TylMidiJSProcessor::setStatusLine (const juce::String& text)
{
    if (text == statusLineText)
        return;

    statusLineText = text;
    listeners.call ([] (Listener& l) { l.statusLineChanged(); });
}

// Dispatches on the button's label; an unknown label does nothing.
void TylMidiJSProcessor::buttonClicked (const juce::String& buttonText)
{
    if (buttonText == "New")
    {
        newScriptTab (true);
    }
    else if (buttonText == "Open")
    {
        if (onOpenRequested)
            onOpenRequested();
    }
    else if (buttonText == "Save")
    {
        if (getCurrentScriptTab() != nullptr)
        {
            // If the file exists and came from the user, write it. If the file came from the
            // state, ask first when a handler is set. Otherwise (no file, a deleted file, or no
            // confirm handler) ask as Save as does.
            if (currentScriptHasFile() && ! currentScriptFileNeedsConfirming())
                saveCurrentScript();
            else if (currentScriptHasFile() && onConfirmSaveRequested)
                onConfirmSaveRequested();
            else if (onSaveAsRequested)
                onSaveAsRequested();
        }
    }
    else if (buttonText == "Save as")
    {
        if (getCurrentScriptTab() != nullptr && onSaveAsRequested)
            onSaveAsRequested();
    }
    else if (buttonText == "Close")
    {
        // A set handler replaces the direct close; the page then closes the tab itself.
        if (onCloseRequested)
            onCloseRequested();
        else
            closeScriptTab (currentScript);
    }
    else if (buttonText == "Close All")
    {
        if (onCloseAllRequested)
        {
            onCloseAllRequested();
        }
        else
        {
            // Closing index 0 until the vector is empty notifies for each tab and ends with
            // currentScript -1.
            while (! scripts.empty())
                closeScriptTab (0);
        }
    }
}

// Takes the last path component and drops its final extension: "/a/b/rules.v2.js" gives "rules.v2"
// and "/a/README" stays "README".
juce::String TylMidiJSProcessor::tabNameForPath (const juce::String& path)
{
    const auto fileName = path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    return fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName;
}

bool TylMidiJSProcessor::saveCurrentScriptAs (const juce::URL& url)
{
    // The tab may have been closed while the chooser was open.
    auto* tab = getCurrentScriptTab();
    if (tab == nullptr)
        return false;

    // A URL that is not a local file gives an empty File, which writeScriptFile refuses and
    // reports.
    const auto file = url.isLocalFile() ? url.getLocalFile() : juce::File();
    const auto path = file.getFullPathName();

    // Named after the file only once the file holds the script: a tab named
    // after a file it could not write would seem saved there.
    if (! writeScriptFile (*tab, file))
        return false;

    // Only the folder is kept: "/x/y/r.js" gives "/x/y". The tab's location text is that folder
    // too, while loadScript stores the full path.
    lastScriptPath = path.upToLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    tab->location = url;
    tab->locationText = lastScriptPath;
    tab->name = tabNameForPath (path);
    setStatusLine (lastScriptPath);

    const int index = currentScript;
    listeners.call ([index] (Listener& l) { l.scriptNamed (index); });
    publishKeptScripts();
    return true;
}

bool TylMidiJSProcessor::currentScriptHasFile() const
{
    auto* tab = getCurrentScriptTab();
    // False also when the file was deleted after it was loaded or saved.
    return tab != nullptr && tab->location.isLocalFile() && tab->location.getLocalFile().existsAsFile();
}

bool TylMidiJSProcessor::saveCurrentScript()
{
    if (! currentScriptHasFile())
        return false;

    // Not null here, because currentScriptHasFile already found the tab.
    auto* tab = getCurrentScriptTab();

    if (! writeScriptFile (*tab, tab->location.getLocalFile()))
        return false;

    // The write cleared the changed mark, so the view is told to redraw the tab.
    const int index = currentScript;
    listeners.call ([index] (Listener& l)
                    { l.scriptNamed (index); });
    publishKeptScripts();
    return true;
}

bool TylMidiJSProcessor::currentScriptFileNeedsConfirming() const
{
    auto* tab = getCurrentScriptTab();
    return tab != nullptr && tab->fileFromState;
}

bool TylMidiJSProcessor::writeScriptFile (Script& script, const juce::File& file)
{
    // The old file is replaced only once the new text is completely on disk
    // beside it (a linked script is written where its link leads, its mode
    // kept); a failure leaves it as it was and is reported. The text is in
    // UTF-8, ended by one NUL byte.
    juce::MemoryBlock bytes (script.text.toRawUTF8(), script.text.getNumBytesAsUTF8());
    // The terminating NUL that loadScript later cuts the text at.
    bytes.append ("", 1);

    // An empty File is refused before StoredFiles is called.
    const bool written = file != juce::File() && StoredFiles::replaceChosenFile (file, bytes.getData(), bytes.getSize());

    if (! written)
    {
        appendToConsole ("SAVE ERROR: the script could not be written to " + file.getFullPathName() + "\n");

        if (onWriteFailed)
            onWriteFailed (file);

        return false;
    }

    // savedText now equals text, so textChanged below clears the modified flag.
    script.savedText = script.text;
    script.restoredChanged = false;
    script.fileFromState = false;
    textChanged (script);
    return true;
}

void TylMidiJSProcessor::clearConsole()
{
    consoleText.clear();
    listeners.call ([] (Listener& l) { l.consoleCleared(); });
}

void TylMidiJSProcessor::appendToConsole (const juce::String& text)
{
    // Line ends as the console's multi-line text keeps them.
    const auto added = text.replace ("\r\n", "\n");
    consoleText << added;
    // Listeners run during this call, so the local string they get by reference is still alive.
    listeners.call ([&added] (Listener& l) { l.consoleAppended (added); });
}

bool TylMidiJSProcessor::loadScript (const juce::URL& url, bool run)
{
    if (url.isEmpty() || ! url.isLocalFile())
        return false;

    const auto file = url.getLocalFile();
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    juce::MemoryBlock content;
    // Reads at most maximumScriptBytes; StoredFiles reports the failures that are then shown in
    // the console.
    const auto read = StoredFiles::readChosenFile (file, maximumScriptBytes, content);

    if (read.failed())
    {
        appendToConsole ("LOAD ERROR: " + read.getErrorMessage() + "\n");
        return false;
    }

    auto* tab = getCurrentScriptTab();
    // A tab whose text is empty is reused, even when it already has a location.
    if (tab == nullptr || tab->text.isNotEmpty())
    {
        newScriptTab (false);
        tab = getCurrentScriptTab();
    }

    tab->location = url;
    lastRunScript = url;
    // Unlike saveCurrentScriptAs, this stores the full file path.
    lastScriptPath = path;
    setStatusLine (path);

    // A NUL byte that ends a saved script ends the text.
    tab->text = juce::String (juce::String::createStringFromData (content.getData(), (int) content.getSize()).toRawUTF8());
    tab->savedText = tab->text;
    tab->name = tabNameForPath (path);
    tab->locationText = path;
    tab->lineEnd = lineEndOf (tab->text);
    tab->restoredChanged = false;
    tab->fileFromState = false;
    textChanged (*tab);

    const int index = currentScript;
    listeners.call ([index] (Listener& l) { l.scriptTextSet (index, false); });
    listeners.call ([index] (Listener& l) { l.scriptNamed (index); });
    publishKeptScripts();

    // The run's result is not checked: a loaded script that fails still returns true.
    if (run)
        compileAndRun();

    return true;
}

void TylMidiJSProcessor::setScriptText (const juce::String& text)
{
    // An empty text is ignored, so it never opens a tab.
    if (text.isEmpty())
        return;

    auto* tab = getCurrentScriptTab();
    if (tab == nullptr || tab->text.isNotEmpty())
    {
        newScriptTab (false);
        tab = getCurrentScriptTab();
    }

    tab->text = text;

    // A tab made for the text starts with it; in a tab that has a file the
    // text is a change to that file, whose line ends stay.
    if (tab->location.isEmpty())
    {
        tab->savedText = text;
        tab->lineEnd = lineEndOf (text);
    }

    textChanged (*tab);

    const int index = currentScript;
    listeners.call ([index] (Listener& l) { l.scriptTextSet (index, true); });
    listeners.call ([index] (Listener& l)
                    { l.scriptNamed (index); });
    publishKeptScripts();
}

juce::String TylMidiJSProcessor::getCurrentScriptPath() const
{
    auto* tab = getCurrentScriptTab();
    // A tab with no location, or a location that is not a local file, gives an empty path.
    if (tab == nullptr || tab->location.isEmpty() || ! tab->location.isLocalFile())
        return {};

    return tab->location.getLocalFile().getFullPathName();
}

juce::String TylMidiJSProcessor::getCurrentScriptText() const
{
    auto* tab = getCurrentScriptTab();
    return tab != nullptr ? tab->text : juce::String();
}

// ---- Scripts with changes not saved, kept in the instrument's state

void TylMidiJSProcessor::publishKeptScripts()
{
    // Collects only the modified tabs. scriptOfEntry[e] records which tab entries[e] came from.
    std::vector<KeptScripts::Entry> entries;
    std::vector<size_t> scriptOfEntry;

    for (size_t i = 0; i < scripts.size(); ++i)
    {
        const auto& script = scripts[i];

        if (! script.modified)
            continue;

        KeptScripts::Entry entry;
        entry.file = script.location.isLocalFile() ? script.location.getLocalFile().getFullPathName() : juce::String();
        entry.text = script.text;
        entry.textBytes = script.textBytes;
        // Only the entry of the current tab is flagged, so a restore can make it current again.
        entry.current = (int) i == currentScript;
        entries.push_back (entry);
        scriptOfEntry.push_back (i);
    }

    // applyBounds decides each entry's textKept, which is read below.
    KeptScripts::applyBounds (entries);

    // Said once, when a script's changes go beyond what the state keeps,
    // so that the user can save them before the program ends.
    for (auto& script : scripts)
        if (! script.modified)
            script.notKeptSaid = false;

    for (size_t e = 0; e < entries.size(); ++e)
    {
        auto& script = scripts[scriptOfEntry[e]];

        if (entries[e].textKept)
        {
            script.notKeptSaid = false;
        }
        else if (! script.notKeptSaid)
        {
            script.notKeptSaid = true;
            // Integer division: a bound under 1 MB would be printed as 0.
            appendToConsole ("NOT KEPT: the changes to " + script.name + " go beyond what the instrument keeps of unsaved scripts ("
                             + juce::String (KeptScripts::maximumTextBytes / (1024 * 1024)) + " MB and "
                             + juce::String (KeptScripts::maximumScripts)
                             + " scripts in all): save the script, or they are lost when the program ends.\n");
        }
    }

    // Published by move, so entries is empty afterwards.
    keptScripts.publish (std::move (entries));
}

std::unique_ptr<juce::XmlElement> TylMidiJSProcessor::createKeptScriptsElement() const
{
    return keptScripts.createElement();
}

// Nothing happens when the element holds no entries and no problems.
void TylMidiJSProcessor::restoreKeptScripts (const juce::XmlElement& stateDocument)
{
    KeptScripts::Restore restored;
    restored.entries = KeptScripts::read (stateDocument, restored.problems);

    if (restored.entries.empty() && restored.problems.isEmpty())
        return;

    // On the message thread, or while holding its lock, the tabs change now; otherwise the restore
    // waits for restoreHandedOverScripts.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        restore (restored);
    else
        keptScripts.handOver (std::move (restored));
}

// Called from the message thread's task timer.
void TylMidiJSProcessor::restoreHandedOverScripts()
{
    if (! keptScripts.hasHandedOver())
        return;

    // Restored while still in the state, then dropped from it: a state asked
    // for meanwhile holds them either way.
    const auto waiting = keptScripts.handedOver();

    for (const auto& restored : waiting)
        restore (restored);

    // Drops by count only what was copied, so a restore handed over after the copy is still there
    // for the next call.
    keptScripts.dropHandedOver (waiting.size());
}

void TylMidiJSProcessor::restore (const KeptScripts::Restore& restored)
{
    for (const auto& problem : restored.problems)
        appendToConsole ("RESTORE: " + problem + "\n");

    // Only an empty new tab gives way; every other tab keeps its work and
    // stays current.
    const auto* current = getCurrentScriptTab();
    // The current tab gives way only when it has no text and no location, or when there is no
    // current tab.
    const bool currentGivesWay = current == nullptr || (current->text.isEmpty() && current->location.isEmpty());
    // Only the first restored entry may take the empty tab's place; it is set to -1 once used.
    int emptyTab = current != nullptr && currentGivesWay ? currentScript : -1;
    int firstRestored = -1, restoredCurrent = -1;

    for (const auto& entry : restored.entries)
    {
        const auto name = entry.file.isEmpty() ? juce::String (newTabName) : tabNameForPath (entry.file);

        // Entries whose text was not kept are only reported, never opened.
        if (! entry.textKept)
        {
            appendToConsole ("RESTORE: the changes to " + name + (entry.file.isEmpty() ? juce::String() : " (" + entry.file + ")")
                             + " were not kept: at " + juce::String (entry.textBytes) + " bytes they went beyond what the "
                             + "instrument keeps of unsaved scripts." + (entry.file.isEmpty() ? "" : " The file holds what was last saved.")
                             + "\n");
            continue;
        }

        // An entry with neither file nor text would add nothing, so it is skipped.
        if (entry.file.isEmpty() && entry.text.isEmpty())
            continue;

        // A host that restores the same state twice opens it once.
        const auto isTheEntry = [&entry] (const Script& script)
        {
            const auto file = script.location.isLocalFile() ? script.location.getLocalFile().getFullPathName() : juce::String();
            return script.modified && file == entry.file && script.text == entry.text;
        };

        const bool alreadyOpen = std::any_of (scripts.begin(), scripts.end(), isTheEntry);

        if (alreadyOpen)
            continue;

        Script script;
        script.name = name;
        script.location = entry.file.isEmpty() ? juce::URL() : juce::URL (juce::File (entry.file));
        script.locationText = entry.file;
        script.text = entry.text;
        script.savedText = entry.text;
        script.lineEnd = lineEndOf (entry.text);
        // restoredChanged keeps the tab modified until it is saved; fileFromState makes Save ask
        // before it writes the file the state named.
        script.restoredChanged = true;
        script.fileFromState = entry.file.isNotEmpty();
        textChanged (script);

        // Reuses the empty tab once; every later entry is appended.
        int index = emptyTab;
        emptyTab = -1;

        // Whole before a view sees it (a tab needs its name).
        if (index >= 0)
        {
            // Moved into the existing slot with no scriptAdded, because the view already has that
            // tab.
            scripts[(size_t) index] = std::move (script);
        }
        else
        {
            scripts.push_back (std::move (script));
            index = (int) scripts.size() - 1;
            listeners.call ([index] (Listener& l)
                            { l.scriptAdded (index); });
        }

        listeners.call ([index] (Listener& l)
                        { l.scriptTextSet (index, false); });
        listeners.call ([index] (Listener& l)
                        { l.scriptNamed (index); });

        if (firstRestored < 0)
            firstRestored = index;

        if (entry.current)
            restoredCurrent = index;
    }

    // The tab selected is the entry flagged current when there is one, else the first restored;
    // this happens only when the old current tab gave way.
    if (currentGivesWay && firstRestored >= 0)
        setCurrentScript (restoredCurrent >= 0 ? restoredCurrent : firstRestored);

    publishKeptScripts();
}

// ---- The processor's settings steps

bool TylMidiJSProcessor::loadFromGlobalSettings (GlobalSettings& settings, bool midiProcessorEnabled)
{
    // The last folder is read even when the processor is disabled, and defaults to the user's
    // desktop.
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName();
    lastScriptPath = settings.getGlobalSetting (lastScriptPathKey, desktop);

    if (! midiProcessorEnabled)
        return false;

    // An empty setting gives an empty URL, which loadScript refuses; the keys are then cleared and
    // the processor disabled.
    const bool loaded = loadScript (juce::URL (settings.getGlobalSetting (scriptKey, {})), true);

    if (! loaded)
    {
        settings.setGlobalSetting (scriptKey, {});
        settings.setGlobalSetting (enableKey, "0");
    }

    // True once the script loaded, whatever its run reported.
    return loaded;
}

void TylMidiJSProcessor::saveToGlobalSettings (GlobalSettings& settings) const
{
    // Stores the folder or path the last save or load left, whichever came last.
    settings.setGlobalSetting (lastScriptPathKey, lastScriptPath);
}
