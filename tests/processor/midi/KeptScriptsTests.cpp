#include "processor/midi/KeptScripts.h"

#include "parameters/StoredFiles.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    using Entry = KeptScripts::Entry;

    Entry entryOf (const juce::String& file, const juce::String& text, bool current = false)
    {
        return { file, text, (juce::int64) text.getNumBytesAsUTF8(), true, current };
    }

    // Through the state's text form and back, as a host stores it.
    std::vector<Entry> throughState (const KeptScripts& kept, juce::StringArray& problems)
    {
        juce::XmlElement state ("MRVII");
        state.createNewChildElement ("Program");

        if (auto element = kept.createElement())
            state.addChildElement (element.release());

        const auto parsed = StoredFiles::parseXml (StoredFiles::toXmlText (state));
        EXPECT_NE (parsed, nullptr);
        return parsed != nullptr ? KeptScripts::read (*parsed, problems) : std::vector<Entry>();
    }

    juce::XmlElement stateWith (std::initializer_list<std::pair<const char*, juce::String>> attributes, int copies = 1)
    {
        juce::XmlElement state ("MRVII");
        auto* scripts = state.createNewChildElement (KeptScripts::elementTag);

        for (int i = 0; i < copies; ++i)
        {
            auto* script = scripts->createNewChildElement ("Script");
            for (const auto& [name, value] : attributes)
                script->setAttribute (name, value);
        }

        return state;
    }

    juce::String base64Of (const void* data, size_t size) { return juce::Base64::toBase64 (data, size); }
}

// Texts come back byte for byte, line ends and characters XML forbids
// included; a new script has no file; the current tab is marked.
TEST (KeptScripts, TextsFilesAndTheCurrentTabComeBackAsTheyWere)
{
    const std::vector<Entry> entries { entryOf ("/home/me/drawbars.js", "MRV.fromCC(7).toCC(11);\r\n// CR LF\r\n", true),
                                       entryOf ({}, "// new\n\tMRV.fromPB().toCC(1); // \x01 \xc3\xa9 \xf0\x9f\x8e\xb9\n"),
                                       entryOf ("/home/me/emptied.js", {}) };

    KeptScripts kept;
    auto bounded = entries;
    KeptScripts::applyBounds (bounded);
    kept.publish (bounded);

    juce::StringArray problems;
    const auto restored = throughState (kept, problems);
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    ASSERT_EQ (restored.size(), entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_TRUE (restored[i].isSameScriptAs (entries[i])) << i << ": " << restored[i].text;
        EXPECT_EQ (restored[i].current, entries[i].current) << i;
        EXPECT_TRUE (restored[i].textKept);
    }

    // Nothing changed: no element, so a state reads as one of an older version.
    kept.publish ({});
    EXPECT_EQ (kept.createElement(), nullptr);
    EXPECT_TRUE (throughState (kept, problems).empty());
}

// Kept in tab order while they fit; a script beyond the bounds is named
// without its text, and the ones after it that fit are still kept.
TEST (KeptScripts, TheStateKeepsTextsWithinItsBoundsAndNamesTheRest)
{
    const auto bytes = [] (juce::int64 size)
    { return juce::String::repeatedString ("x", (int) size); };
    const auto half = KeptScripts::maximumTextBytes / 2;

    std::vector<Entry> entries { entryOf ("/a.js", bytes (half)), entryOf ("/b.js", bytes (half + 1)),
                                 entryOf ("/c.js", bytes (half)), entryOf ("/d.js", bytes (1)) };
    KeptScripts::applyBounds (entries);
    EXPECT_TRUE (entries[0].textKept);
    EXPECT_FALSE (entries[1].textKept);
    EXPECT_TRUE (entries[2].textKept) << "exactly at the bound";
    EXPECT_FALSE (entries[3].textKept);

    KeptScripts kept;
    kept.publish (entries);
    juce::StringArray problems;
    const auto restored = throughState (kept, problems);
    ASSERT_EQ (restored.size(), 4u);
    EXPECT_FALSE (restored[1].textKept);
    EXPECT_EQ (restored[1].file, "/b.js");
    EXPECT_EQ (restored[1].textBytes, half + 1) << "what was lost is named with its size";
    EXPECT_TRUE (restored[1].text.isEmpty());
    EXPECT_EQ (restored[2].text, bytes (half));

    std::vector<Entry> many (KeptScripts::maximumScripts + 1, entryOf ({}, "x"));
    KeptScripts::applyBounds (many);
    EXPECT_TRUE (many[KeptScripts::maximumScripts - 1].textKept);
    EXPECT_FALSE (many.back().textKept);
}

// A state from a host's project is outside input: what is damaged, beyond
// the bounds or names no full path is left out or made safe, and said.
TEST (KeptScripts, ADamagedOrOversizedStateIsTakenOnlyAsFarAsItIsSound)
{
    struct Case
    {
        const char* what;
        juce::XmlElement state;
        size_t restored;
        const char* problem;
    };

    const char invalidUtf8[] { 'a', (char) 0xC3, 'b' };
    const char withNul[] { 'a', 0, 'b' };
    const auto tooLarge = juce::String::repeatedString ("QUJD", (int) (KeptScripts::maximumTextBytes / 3 + 2));

    Case cases[] {
        { "not Base64", stateWith ({ { "Text", "%%%%" } }), 0, "damaged" },
        { "malformed UTF-8", stateWith ({ { "Text", base64Of (invalidUtf8, sizeof (invalidUtf8)) } }), 0, "damaged" },
        { "a NUL byte", stateWith ({ { "Text", base64Of (withNul, sizeof (withNul)) } }), 0, "damaged" },
        { "beyond the bound", stateWith ({ { "Text", tooLarge } }), 0, "beyond the 2.0 MB" },
        { "too many", stateWith ({ { "Text", "eA==" } }, KeptScripts::maximumScripts + 3), (size_t) KeptScripts::maximumScripts,
          "3 more unsaved scripts" },
        { "a relative path", stateWith ({ { "File", "../.bashrc" }, { "Text", "eA==" } }), 1, "names no full path" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray problems;
        const auto restored = KeptScripts::read (c.state, problems);
        EXPECT_EQ (restored.size(), c.restored);
        ASSERT_EQ (problems.size(), 1) << problems.joinIntoString ("\n");
        EXPECT_TRUE (problems[0].contains (c.problem)) << problems[0];

        for (const auto& entry : restored)
        {
            EXPECT_TRUE (entry.file.isEmpty()) << "Save asks where";
            EXPECT_EQ (entry.text, "x");
        }
    }
}

namespace
{
    struct Written
    {
        juce::int64 textBytes = 0; // decoded, in all
        int texts = 0, named = 0;
    };

    // What the state element holds; fails when a Text is not what Bytes
    // says or a named entry carries text.
    Written writtenIn (const juce::XmlElement* element)
    {
        Written written;

        if (element == nullptr)
            return written;

        for (auto* script : element->getChildIterator())
        {
            if (script->getBoolAttribute ("NotKept"))
            {
                ++written.named;
                EXPECT_FALSE (script->hasAttribute ("Text"));
                continue;
            }

            juce::MemoryOutputStream text;
            EXPECT_TRUE (juce::Base64::convertFromBase64 (text, script->getStringAttribute ("Text")));
            EXPECT_EQ (script->getStringAttribute ("Bytes"), juce::String ((juce::int64) text.getDataSize()));
            written.textBytes += (juce::int64) text.getDataSize();
            ++written.texts;
        }

        return written;
    }
}

// Every size, count and flag of a state is outside input. Read, then asked
// for again while the restore still waits for the message thread, a state
// carries no more text than it held and names no more than the bound; a
// bad entry is left out and said, the rest still comes back.
TEST (KeptScripts, ACraftedStateGivesBackNoMoreThanItHeld)
{
    struct Case
    {
        const char* what;
        juce::XmlElement state;
        size_t restored;
        int texts, named;
        const char* problem; // in the last line, or nullptr for none
    };

    const auto named = [] (const char* bytes, int copies = 1)
    { return stateWith ({ { "NotKept", "1" }, { "Bytes", bytes } }, copies); };

    auto keptThenHuge = stateWith ({ { "File", "/home/me/a.js" }, { "Text", "eA==" }, { "Bytes", "1" } });
    auto* huge = keptThenHuge.getChildByName (KeptScripts::elementTag)->createNewChildElement ("Script");
    huge->setAttribute ("NotKept", 1);
    huge->setAttribute ("Bytes", "9223372036854775807");

    auto noSize = stateWith ({ { "NotKept", "1" } });

    // Each its own file, or the state holds a script once.
    const auto ownFiles = [] (juce::XmlElement state)
    {
        int i = 0;
        for (auto* script : state.getChildByName (KeptScripts::elementTag)->getChildIterator())
            script->setAttribute ("File", "/s" + juce::String (i++) + ".js");
        return state;
    };

    Case cases[] {
        { "named, 4 KB", named ("4096"), 1, 0, 1, nullptr },
        { "named, 2 MB", named ("2097152"), 1, 0, 1, nullptr },
        { "kept, then named at the largest size", std::move (keptThenHuge), 2, 1, 1, nullptr },
        { "a Text whose Bytes claims more", stateWith ({ { "Text", "eA==" }, { "Bytes", "4096" } }), 1, 1, 0, nullptr },
        { "a size past 2^63", named ("9223372036854775808"), 0, 0, 0, "no plain size" },
        { "a size past 2^64", named ("18446744073709551617"), 0, 0, 0, "no plain size" },
        { "a negative size", named ("-4096"), 0, 0, 0, "no plain size" },
        { "no size", std::move (noSize), 0, 0, 0, "no plain size" },
        { "a size that is no number", named ("4k"), 0, 0, 0, "no plain size" },
        { "10,000 named", ownFiles (named ("4096", 10000)), (size_t) KeptScripts::maximumScripts, 0, KeptScripts::maximumScripts,
          "9936 more unsaved scripts" },
        { "10,000 bad", named ("-1", 10000), 0, 0, 0, "9936 more unsaved scripts" },
        { "10,000 texts", ownFiles (stateWith ({ { "Text", "eA==" } }, 10000)), (size_t) KeptScripts::maximumScripts,
          KeptScripts::maximumScripts, 0, "9936 more unsaved scripts" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray problems;
        auto restored = KeptScripts::read (c.state, problems);
        EXPECT_EQ (restored.size(), c.restored);
        EXPECT_LE (problems.size(), KeptScripts::maximumScripts + 1) << "a bounded number of lines";

        if (c.problem == nullptr)
            EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
        else
            EXPECT_TRUE (problems[problems.size() - 1].contains (c.problem)) << problems.joinIntoString ("\n");

        // Asked for at once (the restore waits), and once it was taken.
        KeptScripts kept;
        kept.handOver ({ restored, problems });
        const auto waiting = writtenIn (kept.createElement().get());
        EXPECT_EQ (waiting.texts, c.texts);
        EXPECT_EQ (waiting.named, c.named);
        EXPECT_EQ (waiting.textBytes, c.texts) << "each text held is one byte";

        kept.dropHandedOver (1);
        EXPECT_EQ (kept.createElement(), nullptr);
    }

    // Claimed sizes never reach the text written: an entry whose size says
    // more than its text holds writes what it holds.
    KeptScripts kept;
    kept.publish ({ { {}, "x", 4096, true, false } });
    const auto written = writtenIn (kept.createElement().get());
    EXPECT_EQ (written.texts, 1);
    EXPECT_EQ (written.textBytes, 1);

    // The bound's sum cannot overflow, whatever the sizes.
    KeptScripts::Bounds bounds;
    EXPECT_TRUE (bounds.takeText (1));
    EXPECT_FALSE (bounds.takeText (std::numeric_limits<juce::int64>::max()));
    EXPECT_FALSE (bounds.takeText (-1));
    EXPECT_TRUE (bounds.takeText (KeptScripts::maximumTextBytes - 1));
    EXPECT_FALSE (bounds.takeText (1));
}

// A state the instrument wrote comes back whole: writing and reading count
// alike, a script named without its text toward the names only, and the
// writer names no more than the reader takes.
TEST (KeptScripts, WhatTheWriterKeepsTheReaderTakesInFull)
{
    const auto bigText = juce::String::repeatedString ("x", (int) KeptScripts::maximumTextBytes + 1);

    std::vector<Entry> entries { entryOf ("/big.js", bigText) };
    for (int i = 1; i <= KeptScripts::maximumScripts + KeptScripts::maximumScripts; ++i)
        entries.push_back (entryOf ("/s" + juce::String (i) + ".js", "// " + juce::String (i)));

    KeptScripts::applyBounds (entries);
    KeptScripts kept;
    kept.publish (entries);

    juce::StringArray problems;
    const auto restored = throughState (kept, problems);
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    ASSERT_EQ (restored.size(), (size_t) (2 * KeptScripts::maximumScripts));

    for (int i = 1; i <= KeptScripts::maximumScripts; ++i)
    {
        EXPECT_TRUE (restored[(size_t) i].textKept) << i;
        EXPECT_EQ (restored[(size_t) i].text, "// " + juce::String (i));
    }

    EXPECT_FALSE (restored.front().textKept);
    EXPECT_EQ (restored.front().textBytes, bigText.length());
    EXPECT_EQ (restored.back().file, "/s127.js") << "the 64th named; /s128.js is not named";
}
