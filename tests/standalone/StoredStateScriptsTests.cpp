// The scripts with changes not saved that stored states carry, as one
// instance of the application writes its state over another's.

#include "standalone/StoredStateScripts.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

using TylStandalone::StoredStateScripts;

namespace
{
    KeptScripts::Entry script (const juce::String& file, const juce::String& text, bool current = false)
    {
        KeptScripts::Entry entry;
        entry.file = file;
        entry.text = text;
        entry.textBytes = (juce::int64) text.getNumBytesAsUTF8();
        entry.current = current;
        return entry;
    }

    // A state block as the processor stores it, Base64 as in the settings:
    // a program element and the kept scripts after it.
    juce::String stateWith (std::vector<KeptScripts::Entry> entries)
    {
        juce::XmlElement document ("MRVII_State");
        document.createNewChildElement ("Program")->setAttribute ("Name", "Mine");

        KeptScripts kept;
        kept.publish (std::move (entries));

        if (auto element = kept.createElement())
            document.addChildElement (element.release());

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (document, block);
        return block.toBase64Encoding();
    }

    struct Read
    {
        juce::StringArray texts;
        juce::String current;
        bool programKept = false;
    };

    Read readState (const juce::String& base64State)
    {
        Read read;
        juce::MemoryBlock block;
        EXPECT_TRUE (block.fromBase64Encoding (base64State));
        const auto document = PluginProjectAudioProcessor::readStateDocument (block.getData(), (int) block.getSize());

        if (document == nullptr)
            return read;

        read.programKept = document->getChildByName ("Program") != nullptr;
        juce::StringArray problems;

        for (const auto& entry : KeptScripts::read (*document, problems))
        {
            read.texts.add (entry.text);

            if (entry.current)
                read.current = entry.text;
        }

        return read;
    }
}

TEST (StoredStateScripts, AStateWrittenOverAnotherCarriesTheScriptsOnlyTheOtherKept)
{
    const auto mine = script ("/home/me/mine.js", "// mine", true);
    const auto theirs = script ({}, "// theirs");
    const auto savedHere = script ("/home/me/saved.js", "// saved since");

    struct Case
    {
        const char* what;
        std::vector<KeptScripts::Entry> started, inFile, held;
        juce::StringArray expected;
    };

    const Case cases[] = {
        { "another instance's script comes after mine", {}, { theirs }, { mine }, { "// mine", "// theirs" } },
        { "one both hold is kept once", {}, { mine, theirs }, { mine }, { "// mine", "// theirs" } },
        { "one this instance started with and saved since stays gone", { savedHere }, { savedHere, theirs }, { mine }, { "// mine", "// theirs" } },
        { "nothing held here", {}, { theirs }, {}, { "// theirs" } },
        { "nothing in the file", {}, {}, { mine }, { "// mine" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StoredStateScripts scripts;
        scripts.noteOwnState (stateWith (c.started));

        juce::StringArray dropped;
        const auto merged = readState (scripts.merge (stateWith (c.inFile), stateWith (c.held), dropped));

        EXPECT_EQ (merged.texts, c.expected);
        EXPECT_TRUE (merged.programKept) << "this instance's sound stays";
        EXPECT_EQ (merged.current, c.held.empty() ? juce::String() : "// mine") << "the current tab stays this instance's";
        EXPECT_TRUE (dropped.isEmpty()) << dropped.joinIntoString ("; ");
    }
}

// A state keeps at most 64 scripts and 2 MB of their text: what does not
// fit beside this instance's own scripts is named, never written past the
// bounds. A state that cannot be read changes nothing.
TEST (StoredStateScripts, WhatDoesNotFitIsNamedAndUnreadableStatesChangeNothing)
{
    std::vector<KeptScripts::Entry> ours, theirs;

    for (int i = 0; i < KeptScripts::maximumScripts - 1; ++i)
        ours.push_back (script ("/s/ours" + juce::String (i) + ".js", "// ours " + juce::String (i)));

    theirs.push_back (script ("/s/fits.js", "// fits"));
    theirs.push_back (script ("/s/beyond.js", "// one too many"));

    StoredStateScripts scripts;
    juce::StringArray dropped;
    const auto merged = readState (scripts.merge (stateWith (theirs), stateWith (ours), dropped));

    EXPECT_EQ (merged.texts.size(), KeptScripts::maximumScripts);
    EXPECT_EQ (merged.texts[KeptScripts::maximumScripts - 1], "// fits");
    EXPECT_EQ (dropped, juce::StringArray ("\"beyond\" (/s/beyond.js)"));

    // 2 MB of text: a large script of theirs does not fit beside it.
    const auto big = juce::String::repeatedString ("x", (int) (KeptScripts::maximumTextBytes / 2));
    dropped.clear();
    const auto full = readState (scripts.merge (stateWith ({ script ({}, "// large " + big) }),
                                                stateWith ({ script ({}, big), script ({}, big.substring (1)) }), dropped));
    EXPECT_EQ (full.texts.size(), 2);
    const auto firstWords = ("// large " + big).substring (0, 40);
    EXPECT_EQ (dropped, juce::StringArray ("a new script with \"" + firstWords + "...\""));

    // Not a state at all, on either side.
    const auto held = stateWith ({ script ({}, "// mine") });
    dropped.clear();
    EXPECT_EQ (scripts.merge ("not Base64 at all!", held, dropped), held);
    EXPECT_EQ (scripts.merge (juce::Base64::toBase64 ("VC2!garbage"), held, dropped), held);
    EXPECT_EQ (scripts.merge (stateWith ({ script ({}, "// theirs") }), "", dropped), "");
    EXPECT_TRUE (dropped.isEmpty());
}

// Each script is named as the user knows it: a saved one by its tab's name
// and file, a new one by its first line of code (every new tab starts with
// the same comments).
TEST (StoredStateScripts, ScriptsAreNamedAsTheUserKnowsThem)
{
    const std::pair<KeptScripts::Entry, juce::String> cases[] = {
        { script ("/home/me/my.rules.js", "x"), "\"my.rules\" (/home/me/my.rules.js)" },
        { script ({}, "// usage\n// more\n\n  MRV.fromCC(7).toCC(11);\nMRV.fromCC(8).toCC(12);\n"), "a new script with \"MRV.fromCC(7).toCC(11);\"" },
        { script ({}, "\n// only a comment\n// and another"), "a new script with \"// only a comment\"" },
        { script ({}, ""), "a new script" },
    };

    for (const auto& [entry, expected] : cases)
        EXPECT_EQ (StoredStateScripts::describe (entry), expected);

    EXPECT_EQ (StoredStateScripts::describe (stateWith ({ cases[0].first, cases[1].first })),
               juce::StringArray (cases[0].second, cases[1].second));
    EXPECT_TRUE (StoredStateScripts::describe (juce::String()).isEmpty());
}
