#include "processor/midi/TylMidiJSProcessor.h"
#include "processor/midi/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

using namespace scriptTest;

namespace
{
    // Replaces the current tab's text and runs it.
    bool run (TylMidiJSProcessor& processor, const juce::String& script)
    {
        processor.scriptEdited (processor.getCurrentScriptIndex(), script);
        return processor.compileAndRun();
    }

    juce::StringArray consoleLines (TylMidiJSProcessor& processor)
    {
        return juce::StringArray::fromLines (processor.getConsoleText());
    }

    struct FakeSettings : TylMidiJSProcessor::GlobalSettings
    {
        juce::String getGlobalSetting (const juce::String& key, const juce::String& defaultValue) override
        {
            auto found = values.find (key);
            return found == values.end() || found->second.isEmpty() ? defaultValue : found->second;
        }

        void setGlobalSetting (const juce::String& key, const juce::String& value) override { values[key] = value; }

        std::map<juce::String, juce::String> values;
    };
}

// ---- Rules: scripts build directives, the audio side applies them

TEST (TylMidiJSProcessorRules, EachDirectiveKindMapsItsSourceToItsController)
{
    struct Case { const char* script; std::vector<Event> input, output; };
    const Case cases[] {
        // A controller keeps its channel; others pass.
        { "MRV.fromCC(7).toCC(11);",
          { { 0, { 0xB2, 7, 100 } }, { 5, { 0xB2, 8, 5 } } },
          { { 0, { 0xB2, 11, 100 } }, { 5, { 0xB2, 8, 5 } } } },
        { "MRV.fromCC(7).toCC(11).fromChan(4).toChan(5);",
          { { 0, { 0xB3, 7, 16 } }, { 1, { 0xB2, 7, 16 } } },
          { { 0, { 0xB4, 11, 16 } }, { 1, { 0xB2, 7, 16 } } } },
        { "MRV.fromCC(1).toCC(2).withRange(20, 100);",
          { { 0, { 0xB0, 1, 64 } }, { 1, { 0xB0, 1, 127 } }, { 2, { 0xB0, 1, 0 } } },
          { { 0, { 0xB0, 2, 60 } }, { 1, { 0xB0, 2, 100 } }, { 2, { 0xB0, 2, 20 } } } },
        // Two directives on one controller: both outputs, in table order.
        { "MRV.fromCC(7).toCC(11); MRV.fromCC(7).toCC(12);",
          { { 3, { 0xB0, 7, 64 } } },
          { { 3, { 0xB0, 11, 64 } }, { 3, { 0xB0, 12, 64 } } } },
        // RPN: the parameter-number controllers pass, the Data Entry MSB is
        // replaced, a Data Entry LSB after it completes nothing.
        { "MRV.fromRPN((20 << 7) + 8).toCC(1);",
          { { 0, { 0xB1, 101, 20 } }, { 1, { 0xB1, 100, 8 } }, { 2, { 0xB1, 6, 99 } }, { 3, { 0xB1, 38, 5 } } },
          { { 0, { 0xB1, 101, 20 } }, { 1, { 0xB1, 100, 8 } }, { 2, { 0xB1, 1, 99 } }, { 3, { 0xB1, 38, 5 } } } },
        // NRPN alike; every value needs its parameter number again.
        { "MRV.fromRPN(130).toCC(3);",
          { { 0, { 0xB0, 99, 1 } }, { 0, { 0xB0, 98, 2 } }, { 0, { 0xB0, 6, 127 } }, { 1, { 0xB0, 6, 5 } } },
          { { 0, { 0xB0, 99, 1 } }, { 0, { 0xB0, 98, 2 } }, { 0, { 0xB0, 3, 127 } }, { 1, { 0xB0, 6, 5 } } } },
        // A CC directive's output comes before an RPN directive's for the same message.
        { "MRV.fromRPN(0).toCC(21); MRV.fromCC(6).toCC(20);",
          { { 0, { 0xB0, 101, 0 } }, { 0, { 0xB0, 100, 0 } }, { 0, { 0xB0, 6, 51 } } },
          { { 0, { 0xB0, 101, 0 } }, { 0, { 0xB0, 100, 0 } }, { 0, { 0xB0, 20, 51 } }, { 0, { 0xB0, 21, 51 } } } },
        // A Data Entry LSB ahead of the MSB still gives the MSB.
        { "MRV.fromRPN(5).toCC(4);",
          { { 0, { 0xB0, 101, 0 } }, { 0, { 0xB0, 100, 5 } }, { 0, { 0xB0, 38, 100 } }, { 0, { 0xB0, 6, 70 } } },
          { { 0, { 0xB0, 101, 0 } }, { 0, { 0xB0, 100, 5 } }, { 0, { 0xB0, 38, 100 } }, { 0, { 0xB0, 4, 70 } } } },
        // One SysEx byte, counted from F0; a message too short passes.
        { "MRV.fromSYX(4).toCC(10).toChan(1);",
          { { 0, { 0xF0, 0x43, 0x10, 0x4C, 0x05, 0xF7 } }, { 1, { 0xF0, 0x43, 0x10, 0xF7 } } },
          { { 0, { 0xB0, 10, 5 } }, { 1, { 0xF0, 0x43, 0x10, 0xF7 } } } },
        // Pitch bend: the MSB, any channel, output on channel 1 unless told.
        { "MRV.fromPB().toCC(1);",
          { { 0, { 0xE5, 0x00, 0x40 } } },
          { { 0, { 0xB0, 1, 64 } } } },
        { "MRV.fromPB().toCC(1).toChan(2);",
          { { 0, { 0xE5, 0x7F, 0x7F } } },
          { { 0, { 0xB1, 1, 127 } } } },
        // Notes: on 127, off (or velocity 0) 0; other notes pass.
        { "MRV.fromNote(60).toCC(64);",
          { { 0, { 0x90, 60, 90 } }, { 1, { 0x80, 60, 64 } }, { 2, { 0x90, 60, 0 } }, { 3, { 0x90, 61, 64 } } },
          { { 0, { 0xB0, 64, 127 } }, { 1, { 0xB0, 64, 0 } }, { 2, { 0xB0, 64, 0 } }, { 3, { 0x90, 61, 64 } } } },
        // Toggle: note ons alternate, note offs give nothing and are dropped.
        { "MRV.fromNote(60).toCC(80).withToggle(true);",
          { { 0, { 0x90, 60, 90 } }, { 1, { 0x80, 60, 0 } }, { 2, { 0x90, 60, 90 } }, { 3, { 0x80, 60, 0 } }, { 4, { 0x90, 60, 1 } } },
          { { 0, { 0xB0, 80, 127 } }, { 2, { 0xB0, 80, 0 } }, { 4, { 0xB0, 80, 127 } } } },
        // Switch: only the ends of the range give output.
        { "MRV.fromCC(1).toCC(2).withRange(10, 20).withToggle(2);",
          { { 0, { 0xB0, 1, 10 } }, { 1, { 0xB0, 1, 20 } }, { 2, { 0xB0, 1, 15 } } },
          { { 0, { 0xB0, 2, 10 } }, { 1, { 0xB0, 2, 20 } } } },
        // Channel pressure, any channel, with a reversed range.
        { "MRV.fromAft().toCC(5).withRange(127, 0);",
          { { 0, { 0xD3, 127 } }, { 1, { 0xD3, 0 } } },
          { { 0, { 0xB0, 5, 0 } }, { 1, { 0xB0, 5, 127 } } } },
        // add: type texts are case-sensitive; channels as given.
        { "MRV.add(\"CC\", 7, 11);",
          { { 0, { 0xB2, 7, 100 } } },
          { { 0, { 0xB2, 11, 100 } } } },
        { "MRV.add(\"cc\", 7, 11);",
          { { 0, { 0xB2, 7, 100 } } },
          { { 0, { 0xB2, 7, 100 } } } },
        { "MRV.add(\"CC\", 7, 11, 4, 5);",
          { { 0, { 0xB3, 7, 1 } }, { 1, { 0xB0, 7, 1 } } },
          { { 0, { 0xB4, 11, 1 } }, { 1, { 0xB0, 7, 1 } } } },
        { "MRV.add(\"NOTE\", 60, 200, 0, 40);",   // target cut to 7 bits, channel limited to 16
          { { 0, { 0x90, 60, 1 } } },
          { { 0, { 0xBF, 200 & 0x7F, 127 } } } },
        // Messages no directive looks at pass, also truncated ones.
        { "MRV.fromCC(7).toCC(11); MRV.fromNote(60).toCC(1); MRV.fromPB().toCC(2); MRV.fromAft().toCC(3);",
          { { 0, { 0xC0, 5 } }, { 1, { 0xA0, 60, 64 } }, { 2, { 0xB0, 7 } }, { 3, { 0xF8 } } },
          { { 0, { 0xC0, 5 } }, { 1, { 0xA0, 60, 64 } }, { 2, { 0xB0, 7 } }, { 3, { 0xF8 } } } },
    };

    for (const auto& c : cases)
    {
        TylMidiJSProcessor processor;
        ASSERT_TRUE (run (processor, c.script)) << c.script << "\n" << processor.getConsoleText();
        EXPECT_EQ (apply (processor, c.input), c.output) << c.script;
    }
}

TEST (TylMidiJSProcessorRules, MisusedMethodsReturnUndefinedOrFalseAndTheScriptGoesOn)
{
    TylMidiJSProcessor processor;

    const bool ran = run (processor,
                          // The engine's false equals 0 but is never undefined.
                          "function show (v) { MRV.log (v === undefined ? 'undefined' : v == false ? 'false' : 'object'); }\n"
                          "show(MRV.toCC(11));\n"          // no pending source yet
                          "show(MRV.fromChan(4));\n"       // no directive yet
                          "show(MRV.fromCC(1, 2));\n"      // wrong argument count
                          "var detached = MRV.fromCC; show(detached(9));\n"
                          "MRV.log(MRV.get());\n"
                          "MRV.fromRPN(99999); MRV.log(MRV.get());\n"
                          "MRV.fromCC(-5); MRV.log(MRV.get());\n"
                          "MRV.fromSYX(-2); show(MRV.toCC(1));\n"
                          "show(MRV.fromPB());\n"
                          "MRV.add(\"CC\", 1);\n"
                          "MRV.log();\n"
                          "MRV.fromCC(3).toCC(200).withRange(-10, 300).fromChan(0).toChan(99).withToggle(5);\n");

    EXPECT_TRUE (ran);
    EXPECT_EQ (processor.getConsoleText(),
               "false\nundefined\nundefined\nundefined\n-1\n16383\n0\nfalse\nobject\n\n"
               "Execution terminated. Directives created: 1\n\n");

    ASSERT_EQ (processor.getDirectives().size(), 1u);
    const auto& d = processor.getDirectives().front();
    EXPECT_EQ (std::vector<int> ({ d.sourceType, d.sourceNumber, d.fromChannel, d.targetCC, d.toChannel, d.low, d.high, d.mode, d.lastValue }),
               std::vector<int> ({ 1, 3, 1, 127, 16, 0, 127, 5, -1 }));
}

TEST (TylMidiJSProcessorRules, ThePendingSourceOutlivesARun)
{
    TylMidiJSProcessor processor;

    EXPECT_FALSE (run (processor, "MRV.fromCC(5);"));
    EXPECT_EQ (consoleLines (processor)[0], "Your code doesn't contain any Midi Processor directives.");

    EXPECT_TRUE (run (processor, "MRV.toCC(11);"));
    EXPECT_EQ (apply (processor, { { 0, { 0xB0, 5, 1 } } }), (std::vector<Event> { { 0, { 0xB0, 11, 1 } } }));

    // add consumes the pending source as toCC does; its unknown type matches nothing.
    EXPECT_TRUE (run (processor, "MRV.fromCC(6); MRV.add(\"X\", 6, 2); MRV.log(MRV.toCC(3) == false);"));
    EXPECT_EQ (consoleLines (processor)[0], "1");
    EXPECT_EQ (apply (processor, { { 0, { 0xB0, 6, 1 } } }), (std::vector<Event> { { 0, { 0xB0, 6, 1 } } }));
}

TEST (TylMidiJSProcessorRules, TheUsageExampleLoopCreatesNineDirectives)
{
    TylMidiJSProcessor processor;
    EXPECT_TRUE (run (processor, "for (i = 12; i <= 20; i++) { MRV.fromRPN((20 << 7) + i - 12).toCC(i); }"));
    EXPECT_EQ (processor.getConsoleText(), "Execution terminated. Directives created: 9\n\n");
    EXPECT_EQ (processor.getDirectives().size(), 9u);
    EXPECT_EQ (processor.getDirectives().back().sourceNumber, (20 << 7) + 8);
}

TEST (TylMidiJSProcessorRules, ABrokenScriptReportsItsErrorAndKeepsWhatItCreated)
{
    TylMidiJSProcessor processor;
    EXPECT_FALSE (run (processor, "MRV.fromCC(7).toCC(11);\nMRV.log(\"x\");\nnoSuchFunction();"));

    const auto lines = consoleLines (processor);
    ASSERT_GE (lines.size(), 2);
    EXPECT_EQ (lines[0], "x");
    EXPECT_TRUE (lines[1].contains ("not a function")) << lines[1];

    // The directive made before the error is active.
    EXPECT_EQ (apply (processor, { { 0, { 0xB0, 7, 3 } } }), (std::vector<Event> { { 0, { 0xB0, 11, 3 } } }));

    // A syntax error creates nothing: the previous rules are replaced by none.
    EXPECT_FALSE (run (processor, "MRV.fromCC(7).toCC(12"));
    EXPECT_TRUE (processor.getDirectives().empty());
    EXPECT_EQ (apply (processor, { { 0, { 0xB0, 7, 3 } } }), (std::vector<Event> { { 0, { 0xB0, 7, 3 } } }));
}

TEST (TylMidiJSProcessorRules, AnEndlessScriptStopsAtTheTimeLimit)
{
    TylMidiJSProcessor processor;
    EXPECT_FALSE (run (processor, "MRV.fromCC(1).toCC(2);\nwhile (true) { }"));
    EXPECT_TRUE (processor.getConsoleText().contains ("timed-out")) << processor.getConsoleText();
    EXPECT_EQ (processor.getDirectives().size(), 1u);
}

TEST (TylMidiJSProcessorRules, NothingToRunChangesNothing)
{
    TylMidiJSProcessor processor;
    ASSERT_TRUE (run (processor, "MRV.fromCC(7).toCC(11);"));

    EXPECT_FALSE (run (processor, ""));
    processor.buttonClicked ("Close All");
    EXPECT_FALSE (processor.compileAndRun());

    EXPECT_EQ (processor.getDirectives().size(), 1u);
    EXPECT_EQ (apply (processor, { { 0, { 0xB0, 7, 3 } } }), (std::vector<Event> { { 0, { 0xB0, 11, 3 } } }));
}

// ---- What the processor keeps in its settings

TEST (TylMidiJSProcessorWindow, GlobalSettingsLoadTheStoredScriptOrSwitchTheProcessorOff)
{
    const auto folder = scratchFolder();
    const auto script = writeScript (folder.getChildFile ("stored.js"), "MRV.fromCC(7).toCC(11);", true);
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName();

    {
        FakeSettings settings;
        settings.values = { { "MidiProcessor_Script", juce::URL (script).toString (false) }, { "lastScriptPath", "/scripts" } };

        TylMidiJSProcessor processor;
        EXPECT_TRUE (processor.loadFromGlobalSettings (settings, true));
        EXPECT_EQ (processor.getDirectives().size(), 1u);
        EXPECT_EQ (processor.getLastScriptPath(), script.getFullPathName());   // the loaded file replaces the stored folder

        processor.saveToGlobalSettings (settings);
        EXPECT_EQ (settings.values["lastScriptPath"], script.getFullPathName());
    }
    {
        FakeSettings settings;
        settings.values = { { "MidiProcessor_Script", juce::URL (folder.getChildFile ("gone.js")).toString (false) },
                            { "MidiProcessor_Enable", "1" } };

        TylMidiJSProcessor processor;
        EXPECT_FALSE (processor.loadFromGlobalSettings (settings, true));
        EXPECT_EQ (settings.values["MidiProcessor_Script"], "");
        EXPECT_EQ (settings.values["MidiProcessor_Enable"], "0");
        EXPECT_EQ (processor.getLastScriptPath(), desktop);
    }
    {
        FakeSettings settings;
        settings.values = { { "MidiProcessor_Script", juce::URL (script).toString (false) } };

        TylMidiJSProcessor processor;
        EXPECT_FALSE (processor.loadFromGlobalSettings (settings, false));
        EXPECT_EQ (processor.getNumScriptTabs(), 1);
        EXPECT_TRUE (processor.getCurrentScriptText().isEmpty());
        EXPECT_EQ (settings.values.size(), 1u);
    }
}

// ---- Scripts with changes not saved, kept in the instrument's state

namespace
{
    // A state's document element holding what the processor keeps.
    juce::XmlElement stateOf (const TylMidiJSProcessor& processor)
    {
        juce::XmlElement state ("MRVII");
        state.createNewChildElement ("Program");

        if (auto scripts = processor.createKeptScriptsElement())
            state.addChildElement (scripts.release());

        return state;
    }
}

// Only changed scripts go into the state; each comes back changed, with its
// file and its text, the first into the empty new tab, the one that was
// current made current. Save asks before it writes to a file the state gave,
// and writes there once asked. The same state restored again opens nothing
// twice.
TEST (TylMidiJSProcessorWindow, ChangedScriptsGoIntoTheStateAndComeBackChangedWithTheirFiles)
{
    const auto folder = scratchFolder();
    const auto drawbars = writeScript (folder.getChildFile ("drawbars.js"), "MRV.fromCC(7).toCC(11);\n", true);
    const auto untouched = writeScript (folder.getChildFile ("untouched.js"), "MRV.fromCC(8).toCC(12);\n", true);

    TylMidiJSProcessor source;
    ASSERT_TRUE (source.loadScript (juce::URL (drawbars), false));
    source.scriptEdited (0, "// pedal\nMRV.fromCC(7).toCC(11);\n");
    source.newScriptTab (true); // the usage example, unchanged
    ASSERT_TRUE (source.loadScript (juce::URL (untouched), false));
    source.newScriptTab (false);
    source.scriptEdited (3, "MRV.fromPB().toCC(1);");
    source.setCurrentScript (0);

    const auto state = stateOf (source);
    ASSERT_NE (state.getChildByName (KeptScripts::elementTag), nullptr);
    EXPECT_EQ (state.getChildByName (KeptScripts::elementTag)->getNumChildElements(), 2);

    TylMidiJSProcessor restored;
    restored.restoreKeptScripts (state);

    ASSERT_EQ (restored.getNumScriptTabs(), 2);
    EXPECT_EQ (restored.getScriptName (0), "drawbars");
    EXPECT_EQ (restored.getScriptText (0), "// pedal\nMRV.fromCC(7).toCC(11);\n");
    EXPECT_EQ (restored.getScriptName (1), "New Script");
    EXPECT_EQ (restored.getScriptText (1), "MRV.fromPB().toCC(1);");
    EXPECT_TRUE (restored.isScriptModified (0) && restored.isScriptModified (1));
    EXPECT_EQ (restored.getCurrentScriptIndex(), 0);
    EXPECT_EQ (restored.getCurrentScriptPath(), drawbars.getFullPathName());
    EXPECT_EQ (restored.getStatusLineText(), drawbars.getFullPathName());
    EXPECT_TRUE (restored.getDirectives().empty()) << "nothing runs";

    // Undoing the edits would not make it match its file: it stays changed.
    restored.scriptEdited (0, "MRV.fromCC(7).toCC(11);\n");
    EXPECT_TRUE (restored.isScriptModified (0));
    restored.scriptEdited (0, "// pedal\nMRV.fromCC(7).toCC(11);\n");

    // The same state again (hosts restore twice): nothing new.
    restored.restoreKeptScripts (state);
    EXPECT_EQ (restored.getNumScriptTabs(), 2);

    int confirmations = 0, saveAsRequests = 0;
    restored.onConfirmSaveRequested = [&]
    { ++confirmations; };
    restored.onSaveAsRequested = [&]
    { ++saveAsRequests; };
    restored.buttonClicked ("Save");
    EXPECT_EQ (confirmations, 1);
    EXPECT_EQ (contentOf (drawbars), textWithNul ("MRV.fromCC(7).toCC(11);\n")) << "not written before the answer";

    ASSERT_TRUE (restored.saveCurrentScript());
    EXPECT_EQ (contentOf (drawbars), textWithNul ("// pedal\nMRV.fromCC(7).toCC(11);\n"));
    EXPECT_FALSE (restored.isScriptModified (0));
    EXPECT_FALSE (restored.currentScriptFileNeedsConfirming());

    restored.scriptEdited (0, "// louder\n");
    restored.buttonClicked ("Save");
    EXPECT_EQ (confirmations, 1) << "the user's own file from now on";
    EXPECT_EQ (contentOf (drawbars), textWithNul ("// louder\n"));

    // The new script has no file: Save asks for one.
    restored.setCurrentScript (1);
    restored.buttonClicked ("Save");
    EXPECT_EQ (saveAsRequests, 1);

    // What is saved leaves the state.
    EXPECT_EQ (stateOf (restored).getChildByName (KeptScripts::elementTag)->getNumChildElements(), 1);
}

// A tab the user works in is never taken: restored scripts open in tabs of
// their own after it, and it stays current, even when it shows the same
// file.
TEST (TylMidiJSProcessorWindow, ARestoreNeverTakesATabTheUserWorksIn)
{
    const auto folder = scratchFolder();
    const auto drawbars = writeScript (folder.getChildFile ("drawbars.js"), "MRV.fromCC(7).toCC(11);", true);

    TylMidiJSProcessor source;
    ASSERT_TRUE (source.loadScript (juce::URL (drawbars), false));
    source.scriptEdited (0, "// kept\n");
    const auto state = stateOf (source);

    TylMidiJSProcessor working;
    working.scriptEdited (0, "// typed here\n");
    ASSERT_TRUE (working.loadScript (juce::URL (drawbars), false));
    working.setCurrentScript (0);

    working.restoreKeptScripts (state);

    ASSERT_EQ (working.getNumScriptTabs(), 3);
    EXPECT_EQ (working.getCurrentScriptIndex(), 0);
    EXPECT_EQ (working.getScriptText (0), "// typed here\n");
    EXPECT_EQ (working.getScriptText (1), "MRV.fromCC(7).toCC(11);");
    EXPECT_FALSE (working.isScriptModified (1));
    EXPECT_EQ (working.getScriptText (2), "// kept\n");
    EXPECT_TRUE (working.isScriptModified (2));

    // After Close All the restored scripts are the only tabs.
    TylMidiJSProcessor closed;
    closed.closeScriptTab (0);
    closed.restoreKeptScripts (state);
    ASSERT_EQ (closed.getNumScriptTabs(), 1);
    EXPECT_EQ (closed.getCurrentScriptIndex(), 0);
    EXPECT_EQ (closed.getScriptText (0), "// kept\n");
}

// Changes beyond what the state keeps are said while the user can still save
// them, once, and the restore names what was lost.
TEST (TylMidiJSProcessorWindow, ChangesBeyondTheStatesBoundsAreSaidToBeLost)
{
    const auto folder = scratchFolder();
    const auto big = writeScript (folder.getChildFile ("big.js"), "// big\n", true);

    TylMidiJSProcessor source;
    ASSERT_TRUE (source.loadScript (juce::URL (big), false));
    const auto huge = juce::String::repeatedString ("x", (int) KeptScripts::maximumTextBytes + 1);
    source.scriptEdited (0, huge);
    source.scriptEdited (0, huge + "y");

    const auto notKept = consoleLines (source);
    EXPECT_EQ (notKept.indexOf ("NOT KEPT: the changes to big go beyond what the instrument keeps of unsaved scripts (2 MB and 64 "
                                "scripts in all): save the script, or they are lost when the program ends."),
               0)
        << source.getConsoleText();
    EXPECT_EQ (source.getConsoleText().indexOf ("NOT KEPT"), source.getConsoleText().lastIndexOf ("NOT KEPT")) << "said once";

    const auto state = stateOf (source);
    EXPECT_LT (state.toString().length(), 1000) << "named, not carried";

    TylMidiJSProcessor restored;
    restored.restoreKeptScripts (state);
    EXPECT_EQ (restored.getNumScriptTabs(), 1);
    EXPECT_TRUE (restored.getScriptText (0).isEmpty());
    EXPECT_TRUE (restored.getConsoleText().startsWith ("RESTORE: the changes to big (" + big.getFullPathName() + ") were not kept: at "
                                                       + juce::String (KeptScripts::maximumTextBytes + 2) + " bytes"))
        << restored.getConsoleText();
}

// Sixty-five changed tabs, the first beyond what the state keeps: the state
// holds the other 64 texts, and the restore brings every one of them back
// and names only the first as lost.
TEST (TylMidiJSProcessorWindow, EveryTextTheStateKeptComesBackPastTheBounds)
{
    const auto folder = scratchFolder();
    const int tabs = KeptScripts::maximumScripts + 1;

    TylMidiJSProcessor source;
    for (int i = 0; i < tabs; ++i)
    {
        const auto file = writeScript (folder.getChildFile ("s" + juce::String (i) + ".js"), "// s" + juce::String (i) + "\n", true);
        ASSERT_TRUE (source.loadScript (juce::URL (file), false));
        source.scriptEdited (i, i == 0 ? juce::String::repeatedString ("x", (int) KeptScripts::maximumTextBytes + 1)
                                       : "// changed " + juce::String (i) + "\n");
    }

    TylMidiJSProcessor restored;
    restored.restoreKeptScripts (stateOf (source));

    ASSERT_EQ (restored.getNumScriptTabs(), tabs - 1) << restored.getConsoleText();
    for (int i = 1; i < tabs; ++i)
    {
        EXPECT_EQ (restored.getScriptLocationText (i - 1), folder.getChildFile ("s" + juce::String (i) + ".js").getFullPathName());
        EXPECT_EQ (restored.getScriptText (i - 1), "// changed " + juce::String (i) + "\n");
    }

    EXPECT_TRUE (restored.getConsoleText().startsWith ("RESTORE: the changes to s0 (")) << restored.getConsoleText();
    EXPECT_EQ (restored.getConsoleText().indexOf ("RESTORE"), restored.getConsoleText().lastIndexOf ("RESTORE"))
        << "no bound passed";
}

// A typed line ends as the script's own lines do: as the first line end of
// the file it was loaded from, a line feed in a new script.
TEST (TylMidiJSProcessorWindow, ATypedLineEndsAsTheScriptsOwnLinesDo)
{
    const auto folder = scratchFolder();
    const auto lf = writeScript (folder.getChildFile ("lf.js"), "a\nb\r\n", true);
    const auto crlf = writeScript (folder.getChildFile ("crlf.js"), "a\r\nb\n", true);
    const auto oneLine = writeScript (folder.getChildFile ("one.js"), "a", true);

    TylMidiJSProcessor processor;
    for (const auto& file : { lf, crlf, oneLine })
        ASSERT_TRUE (processor.loadScript (juce::URL (file), false));

    processor.newScriptTab (true);
    processor.setScriptText ("// downloaded\r\n");

    EXPECT_EQ (processor.getScriptLineEnd (0), "\n");
    EXPECT_EQ (processor.getScriptLineEnd (1), "\r\n");
    EXPECT_EQ (processor.getScriptLineEnd (2), "\n");
    EXPECT_EQ (processor.getScriptLineEnd (3), "\n");
    EXPECT_EQ (processor.getScriptLineEnd (4), "\r\n");

    // Restored scripts keep theirs.
    processor.scriptEdited (1, "c\r\nd\r\n");
    TylMidiJSProcessor restored;
    restored.restoreKeptScripts (stateOf (processor));
    EXPECT_EQ (restored.getScriptLineEnd (0), "\r\n");
}
