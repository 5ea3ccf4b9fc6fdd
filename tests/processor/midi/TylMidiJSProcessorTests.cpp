#include "processor/midi/TylMidiJSProcessor.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace
{
    struct Event
    {
        int position;
        std::vector<int> bytes;

        bool operator== (const Event& other) const { return position == other.position && bytes == other.bytes; }
    };

    std::ostream& operator<< (std::ostream& stream, const Event& event)
    {
        stream << "@" << event.position << ":";
        for (int byte : event.bytes)
            stream << " " << juce::String::toHexString (byte);
        return stream;
    }

    juce::MidiBuffer bufferOf (const std::vector<Event>& events)
    {
        juce::MidiBuffer midi;
        for (const auto& event : events)
        {
            std::vector<std::uint8_t> bytes (event.bytes.begin(), event.bytes.end());
            midi.addEvent (bytes.data(), (int) bytes.size(), event.position);
        }
        return midi;
    }

    std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
    {
        std::vector<Event> events;
        for (const auto event : midi)
            events.push_back ({ event.samplePosition, std::vector<int> (event.data, event.data + event.numBytes) });
        return events;
    }

    // Replaces the current tab's text and runs it.
    bool run (TylMidiJSProcessor& processor, const juce::String& script)
    {
        processor.getCurrentDocument()->replaceAllContent (script);
        return processor.compileAndRun();
    }

    std::vector<Event> apply (TylMidiJSProcessor& processor, const std::vector<Event>& input)
    {
        auto midi = bufferOf (input);
        processor.applyDirectives (midi);
        return eventsOf (midi);
    }

    juce::StringArray consoleLines (TylMidiJSProcessor& processor)
    {
        return juce::StringArray::fromLines (processor.getConsole().getText());
    }

    // A scratch folder below the build folder, emptied for each test; one per
    // test, since ctest runs tests in parallel.
    juce::File scratchFolder()
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory().getChildFile ("script-editor-tests")
                          .getChildFile (juce::String (test->test_suite_name()) + "." + test->name());
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }

    juce::File writeScript (const juce::File& file, const juce::String& text, bool withNul)
    {
        juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (withNul)
            bytes.append ("", 1);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    juce::MemoryBlock textWithNul (const juce::String& text)
    {
        juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        bytes.append ("", 1);
        return bytes;
    }

    void click (TylMidiJSProcessor& processor, int button)
    {
        auto& square = processor.getButton (button);
        square.mouseUp (uiTest::mouseEventFor (square));
    }

    constexpr int newButton = 0, saveButton = 2, closeButton = 4, closeAllButton = 5;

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
        ASSERT_TRUE (run (processor, c.script)) << c.script << "\n" << processor.getConsole().getText();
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
    EXPECT_EQ (processor.getConsole().getText(),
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
    EXPECT_EQ (processor.getConsole().getText(), "Execution terminated. Directives created: 9\n\n");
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
    EXPECT_TRUE (processor.getConsole().getText().contains ("timed-out")) << processor.getConsole().getText();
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

// ---- Script editor window

TEST (TylMidiJSProcessorWindow, StartsWithOneEmptyTabAndNewAddsTheUsageExample)
{
    TylMidiJSProcessor processor;
    EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ("New Script"));
    EXPECT_TRUE (processor.getCurrentScriptText().isEmpty());
    EXPECT_TRUE (processor.getCurrentScriptPath().isEmpty());

    click (processor, newButton);

    EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ({ "New Script", "New Script" }));
    EXPECT_EQ (processor.getTabs().getCurrentTabIndex(), 1);

    const auto text = processor.getCurrentScriptText();
    EXPECT_EQ (text, TylMidiJSProcessor::usageExampleText);
    EXPECT_EQ (text.retainCharacters ("\n").length(), 9);
    EXPECT_TRUE (text.startsWith ("// MRV Javascript Midi Processor - Usage Examples:\n"));
    EXPECT_TRUE (text.endsWith ("\n// More details in the User Manual\n"));
    EXPECT_TRUE (processor.getCurrentDocument()->getUndoManager().canUndo());

    // The example is all comments: running it creates nothing.
    EXPECT_FALSE (processor.compileAndRun());
}

TEST (TylMidiJSProcessorWindow, LoadScriptReusesAnEmptyTabAndNamesItAfterTheFile)
{
    const auto folder = scratchFolder();
    const auto drawbars = writeScript (folder.getChildFile ("drawbars.js"), "MRV.fromCC(7).toCC(11);", true);
    const auto rules = writeScript (folder.getChildFile ("rules"), "MRV.fromCC(8).toCC(12);", false);

    TylMidiJSProcessor processor;
    ASSERT_TRUE (processor.loadScript (juce::URL (drawbars), false));

    EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ("drawbars"));
    EXPECT_EQ (processor.getCurrentScriptText(), "MRV.fromCC(7).toCC(11);");   // the NUL ends the text
    EXPECT_EQ (processor.getCurrentScriptPath(), drawbars.getFullPathName());
    EXPECT_EQ (processor.getStatusLine().getText(), drawbars.getFullPathName());
    EXPECT_EQ (processor.getLastScriptPath(), drawbars.getFullPathName());
    EXPECT_EQ (processor.getLastRunScript(), juce::URL (drawbars));
    EXPECT_FALSE (processor.getCurrentDocument()->getUndoManager().canUndo());
    EXPECT_TRUE (processor.getDirectives().empty());   // loaded, not run

    // A tab holding text is kept: the next script opens a tab of its own, and runs.
    ASSERT_TRUE (processor.loadScript (juce::URL (rules), true));
    EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ({ "drawbars", "rules" }));
    EXPECT_EQ (processor.getDirectives().size(), 1u);

    // The status line follows the current tab.
    processor.getTabs().setCurrentTabIndex (0);
    EXPECT_EQ (processor.getStatusLine().getText(), drawbars.getFullPathName());
    click (processor, newButton);
    EXPECT_EQ (processor.getStatusLine().getText(), drawbars.getFullPathName());   // an unnamed tab leaves it
}

TEST (TylMidiJSProcessorWindow, LoadScriptRefusesWhatIsNotAReadableLocalFile)
{
    const auto folder = scratchFolder();
    const juce::URL refused[] { juce::URL(), juce::URL ("https://example.com/rules.js"),
                                juce::URL (folder.getChildFile ("missing.js")), juce::URL (folder) };

    TylMidiJSProcessor processor;
    processor.setLastScriptPath ("/kept");

    for (const auto& url : refused)
    {
        EXPECT_FALSE (processor.loadScript (url, true)) << url.toString (false);
        EXPECT_EQ (processor.getNumScriptTabs(), 1);
        EXPECT_EQ (processor.getLastScriptPath(), "/kept");
    }
}

TEST (TylMidiJSProcessorWindow, SaveAsWritesTheTextWithANulAndNamesTheTab)
{
    const auto folder = scratchFolder();
    const auto target = writeScript (folder.getChildFile ("my.rules.js"), "old text", false);

    TylMidiJSProcessor processor;
    processor.setScriptText ("MRV.fromCC(1).toCC(2);\n");
    ASSERT_TRUE (processor.saveCurrentScriptAs (juce::URL (target)));

    EXPECT_EQ (contentOf (target), textWithNul ("MRV.fromCC(1).toCC(2);\n"));
    EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ("my.rules"));
    EXPECT_EQ (processor.getStatusLine().getText(), folder.getFullPathName());
    EXPECT_EQ (processor.getLastScriptPath(), folder.getFullPathName());
    EXPECT_EQ (processor.getCurrentScriptPath(), target.getFullPathName());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);   // no temporary left

    // Save writes the changed text to the same file; it round-trips through loadScript.
    processor.getCurrentDocument()->replaceAllContent ("MRV.fromCC(3).toCC(4);");
    click (processor, saveButton);
    EXPECT_EQ (contentOf (target), textWithNul ("MRV.fromCC(3).toCC(4);"));

    TylMidiJSProcessor reader;
    ASSERT_TRUE (reader.loadScript (juce::URL (target), false));
    EXPECT_EQ (reader.getCurrentScriptText(), "MRV.fromCC(3).toCC(4);");
}

TEST (TylMidiJSProcessorWindow, AFailedSaveKeepsWhatWasThereAndReportsIt)
{
    const auto folder = scratchFolder();

    // A folder in the file's place (tests run as root: permissions stop nothing).
    const auto folderTarget = folder.getChildFile ("taken.js");
    folderTarget.createDirectory();
    const auto inside = writeScript (folderTarget.getChildFile ("old.js"), "old", false);

    const juce::File targets[] { folderTarget, folder.getChildFile ("no-such-folder").getChildFile ("new.js") };

    for (const auto& target : targets)
    {
        TylMidiJSProcessor processor;
        processor.setScriptText ("MRV.fromCC(1).toCC(2);");

        EXPECT_FALSE (processor.saveCurrentScriptAs (juce::URL (target)));
        EXPECT_TRUE (processor.getConsole().getText().startsWith ("SAVE ERROR: the script could not be written to " + target.getFullPathName()))
            << processor.getConsole().getText();
    }

    EXPECT_TRUE (folderTarget.isDirectory());
    EXPECT_EQ (contentOf (inside), juce::MemoryBlock ("old", 3));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);   // no temporary left
}

TEST (TylMidiJSProcessorWindow, ClosingTabs)
{
    TylMidiJSProcessor processor;
    click (processor, newButton);
    click (processor, newButton);
    processor.getCurrentDocument()->replaceAllContent ("third");

    processor.closeScriptTab (7);   // not a tab: nothing closes, tab 0 becomes current
    EXPECT_EQ (processor.getNumScriptTabs(), 3);
    EXPECT_EQ (processor.getTabs().getCurrentTabIndex(), 0);

    processor.getTabs().setCurrentTabIndex (1);
    click (processor, closeButton);
    EXPECT_EQ (processor.getNumScriptTabs(), 2);
    EXPECT_EQ (processor.getTabs().getNumTabs(), 2);
    processor.getTabs().setCurrentTabIndex (1);
    EXPECT_EQ (processor.getCurrentScriptText(), "third");   // the tabs and their scripts stay paired

    click (processor, closeAllButton);
    EXPECT_EQ (processor.getNumScriptTabs(), 0);
    EXPECT_EQ (processor.getTabs().getNumTabs(), 0);

    // Without a tab, Save and the accessors do nothing.
    click (processor, saveButton);
    EXPECT_TRUE (processor.getCurrentScriptText().isEmpty());
    EXPECT_TRUE (processor.getCurrentScriptPath().isEmpty());

    click (processor, newButton);
    EXPECT_EQ (processor.getNumScriptTabs(), 1);
    EXPECT_TRUE (processor.getCurrentScriptText().startsWith ("// MRV Javascript Midi Processor"));
}

TEST (TylMidiJSProcessorWindow, ADownloadedScriptIsOnlyPlacedInATab)
{
    TylMidiJSProcessor processor;
    ASSERT_TRUE (run (processor, "MRV.fromCC(7).toCC(11);"));
    const auto console = processor.getConsole().getText();

    processor.setScriptText ("MRV.fromCC(1).toCC(2); MRV.fromCC(3).toCC(4);");

    EXPECT_EQ (processor.getNumScriptTabs(), 2);   // the current tab held text
    EXPECT_EQ (processor.getCurrentScriptText(), "MRV.fromCC(1).toCC(2); MRV.fromCC(3).toCC(4);");
    EXPECT_EQ (processor.getTabs().getTabNames()[1], "New Script");
    EXPECT_EQ (processor.getDirectives().size(), 1u);
    EXPECT_EQ (processor.getConsole().getText(), console);
    EXPECT_EQ (apply (processor, { { 0, { 0xB0, 1, 3 } } }), (std::vector<Event> { { 0, { 0xB0, 1, 3 } } }));

    processor.setScriptText ({});
    EXPECT_EQ (processor.getNumScriptTabs(), 2);
}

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

TEST (TylMidiJSProcessorWindow, DrawsButtonsColouredScriptConsoleAndStatusLine)
{
    const auto folder = scratchFolder();
    const auto script = writeScript (folder.getChildFile ("drawbars.js"),
                                     juce::String (TylMidiJSProcessor::usageExampleText)
                                         + "MRV.log(\"Drawbar rules\");\n"
                                           "MRV.fromCC(7).toCC(11).fromChan(4).toChan(5);\n"
                                           "for (i = 12; i <= 20; i++) { MRV.fromRPN((20 << 7) + i - 12).toCC(i); }\n",
                                     true);

    TylMidiJSProcessor processor;
    processor.setSize (900, 600);
    ASSERT_TRUE (processor.loadScript (juce::URL (script), true));

    EXPECT_EQ (processor.getButton (5).getBounds(), juce::Rectangle<int> (650, 5, 120, 32));
    EXPECT_EQ (processor.getTabs().getBounds(), juce::Rectangle<int> (0, 40, 900, 400));
    EXPECT_EQ (processor.getConsole().getBounds(), juce::Rectangle<int> (0, 440, 900, 140));
    EXPECT_EQ (processor.getStatusLine().getBounds(), juce::Rectangle<int> (0, 580, 900, 20));

    uiTest::dispatchFor (100);   // the code editor lays out its lines asynchronously
    const auto file = uiTest::writeSnapshot (processor, "TylMidiJSProcessor_Window");
    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());

    // The script area shows the editor background and the keyword colour.
    const auto scriptArea = image.getClippedImage ({ 0, 70, 900, 360 });
    EXPECT_GT (uiTest::countColours (scriptArea), 20);

    // Text is anti-aliased: look for pixels near each colour.
    auto seen = [&scriptArea] (juce::Colour wanted)
    {
        for (int y = 0; y < scriptArea.getHeight(); ++y)
            for (int x = 0; x < scriptArea.getWidth(); ++x)
            {
                const auto pixel = scriptArea.getPixelAt (x, y);
                if (std::abs (pixel.getRed() - wanted.getRed()) < 24 && std::abs (pixel.getGreen() - wanted.getGreen()) < 24
                    && std::abs (pixel.getBlue() - wanted.getBlue()) < 24)
                    return true;
            }
        return false;
    };

    EXPECT_TRUE (seen (juce::Colour (0xFF303034)));   // editor background
    EXPECT_TRUE (seen (juce::Colour (0xFF39C3FF)));   // keywords
    EXPECT_TRUE (seen (juce::Colour (0xFF90EE90)));   // comments
    EXPECT_TRUE (seen (juce::Colour (0xFFFFA500)));   // strings
}
