#include "parameters/StoredFiles.h"

#include <gtest/gtest.h>

namespace
{
    juce::String nested (int depth, const juce::String& openTag = "<a>")
    {
        return "<ROOT>" + juce::String::repeatedString (openTag, depth - 1)
             + juce::String::repeatedString ("</a>", depth - 1) + "</ROOT>";
    }
}

TEST (StoredFiles, ParsesOurDocumentsAndRefusesWhatTheParserCannotTakeSafely)
{
    struct Case { juce::String text; bool parsed; const char* what; };
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MIDIMAP>\r\n  <PARAM ID=\"a\">Text</PARAM>\r\n</MIDIMAP>\r\n", true, "a map file" },
        { "<!-- <? <a> --><A><![CDATA[<? <a> </b>]]><B x=\"&lt;?&gt; &amp; &#60; &#x3c; &QUOT;\"/>&apos;</A>", true,
          "look-alikes inside comments, CDATA and escapes" },
        { nested (StoredFiles::maximumXmlDepth), true, "nesting at the limit" },
        { "<A><?pi?>text</A>", false, "processing instruction followed by text: the parser never returns" },
        { "<A><B/><?pi?></A>", false, "any processing instruction inside the document element" },
        { "<!DOCTYPE A [<!ENTITY x \"&y;&y;\"><!ENTITY y \"zz\">]><A>&x;</A>", false, "entity definitions" },
        { "<!doctype A SYSTEM \"/etc/passwd\"><A/>", false, "a document type naming a file" },
        { nested (StoredFiles::maximumXmlDepth + 1), false, "one level too deep" },
        { nested (StoredFiles::maximumXmlDepth + 1, "<a x=\"/>\" y='>'>"), false, "too deep behind values that look like tag ends" },
        { "<A><B x=\"<?\"/></A>", false, "a raw '<' inside a value" },
        { "<A x=\"&what;\"/>", false, "an escape the parser would read up to the next ';'" },
        { "<A>&#12345678;</A>", false, "a character number beyond Unicode" },
        { "<A>< B/></A>", false, "a gap before the tag name" },
        { "<A><!ELEMENT x></A>", false, "a declaration other than comment or CDATA" },
        { "<A><B>", false, "not complete" },
        { "", false, "empty" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StoredFiles::parseXml (c.text) != nullptr, c.parsed) << c.what;
}
