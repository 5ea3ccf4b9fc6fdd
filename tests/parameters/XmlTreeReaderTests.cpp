/*
 * Checks that XmlTreeReader, reached through StoredFiles::parseXml and
 * StoredFiles::readElementByElement, builds the same tree as juce::XmlDocument for every kind of
 * document read, keeps only the first of an attribute written twice, and reads hostile input in
 * time proportional to its size or refuses it with a problem message. The helpers in the anonymous
 * namespace build test texts and compare trees. Each accepted case is read both whole and element
 * by element, and the element-by-element read is checked child by child against the framework's
 * tree.
 */
#include "parameters/NamedResources.h"
#include "parameters/ProgramXml.h"
#include "parameters/StoredFiles.h"
#include "parameters/XmlTreeReader.h"
#include "support/TestParameterList.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Bytes as they stand, without the validation juce::String::fromUTF8 only asserts.
    juce::String utf8 (const char* bytes)
    {
        // The String is built from a begin and an end pointer, so the bytes go in as they are;
        // strlen sets the end, so the first NUL ends the text.
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
    }

    juce::String resourceText (const char* name)
    {
        // getNamedResource sets size; strnlen stops at the first NUL or at size, so the read never
        // passes the resource. A missing resource gives an empty String, which the case loop's
        // isNotEmpty assertion reports.
        int size = 0;
        const auto* data = getNamedResource (name, size);
        return data != nullptr ? juce::String::fromUTF8 (data, (int) ::strnlen (data, (size_t) size)) : juce::String();
    }

    juce::String repeated (const juce::String& piece, int times)
    {
        // The pieces are appended one after another; a count of zero or less gives an empty
        // String. For example, repeated ("x&lt;", 2) is "x&lt;x&lt;".
        juce::MemoryOutputStream text;

        for (int i = 0; i < times; ++i)
            text << piece;

        return text.toString();
    }

    // " a0=\"0\" a1=\"1\"..." for an element with that many attributes.
    juce::String manyAttributes (int count)
    {
        juce::MemoryOutputStream text;

        // Each attribute's name and value share its index, so every name is distinct;
        // manyAttributes (2) is " a0=\"0\" a1=\"1\"".
        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"" << i << "\"";

        return text.toString();
    }

    // The tree as its look-ups see it: of a name written twice on one
    // element, only the first, which every look-up finds.
    std::unique_ptr<juce::XmlElement> asLookedUp (const juce::XmlElement& element)
    {
        // A text element has no attributes or children, so only its text is carried over.
        if (element.isTextElement())
            return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (element.getText()));

        auto copy = std::make_unique<juce::XmlElement> (element.getTagName());

        // hasAttribute lets only the first value of a repeated name through, in first-seen order:
        // x="1" y="2" x="3" becomes x="1" y="2".
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (! copy->hasAttribute (element.getAttributeName (i)))
                copy->setAttribute (element.getAttributeName (i), element.getAttributeValue (i));

        // The copy recurses once per level, as deep as the test documents go.
        for (auto* child : element.getChildIterator())
            copy->addChildElement (asLookedUp (*child).release());

        return copy;
    }

    // Where two trees first part, as a path of tags and child positions;
    // empty when they are the same (text elements, attribute order and all).
    juce::String firstDifference (const juce::XmlElement& expected, const juce::XmlElement& actual, const juce::String& path = {})
    {
        // The path grows by tag and child index, e.g. "/MRVII[0]/Program" for the first child of
        // MRVII; a text element shows as "#text".
        const auto here = path + "/" + (expected.isTextElement() ? juce::String ("#text") : expected.getTagName());

        if (expected.getTagName() != actual.getTagName())
            return here + ": tag " + actual.getTagName();

        if (expected.getNumAttributes() != actual.getNumAttributes())
            return here + ": " + juce::String (actual.getNumAttributes()) + " attributes";

        // Attributes are compared by position, so the same attributes in another order count as a
        // difference. Values are cut to 80 characters to keep the message short.
        for (int i = 0; i < expected.getNumAttributes(); ++i)
            if (expected.getAttributeName (i) != actual.getAttributeName (i) || expected.getAttributeValue (i) != actual.getAttributeValue (i))
                return here + ": attribute " + expected.getAttributeName (i) + "=\"" + expected.getAttributeValue (i).substring (0, 80)
                       + "\" read as " + actual.getAttributeName (i) + "=\"" + actual.getAttributeValue (i).substring (0, 80) + "\"";

        // Child counts are checked first, so the loop below never indexes past the end of actual's
        // children.
        if (expected.getNumChildElements() != actual.getNumChildElements())
            return here + ": " + juce::String (actual.getNumChildElements()) + " children, not "
                   + juce::String (expected.getNumChildElements());

        // Only the first differing child is reported; the recursion stops there.
        for (int i = 0; i < expected.getNumChildElements(); ++i)
            if (auto difference = firstDifference (*expected.getChildElement (i), *actual.getChildElement (i), here + "[" + juce::String (i) + "]");
                difference.isNotEmpty())
                return difference;

        return {};
    }

    // The global settings as the framework's property files hold them, a
    // device set-up stored as XML inside one value.
    const char* const settingsText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
        "  <VALUE name=\"lastUserDirectory\" val=\"/home/organist/Banks &amp; Maps\"/>\r\n"
        "  <VALUE name=\"audioSetup\">\r\n"
        "    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Built-in Audio Analog Stereo\"\r\n"
        "                 audioInputDeviceName=\"\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\">\r\n"
        "      <MIDIINPUT name=\"Keystation &#8211; 88\"/>\r\n"
        "    </DEVICESETUP>\r\n"
        "  </VALUE>\r\n"
        "</PROPERTIES>\r\n";
}

// Every kind of document we read, and the forms the framework's reader took
// by its own rules, read to the same tree as that reader reads them: text
// elements, white space, CDATA, entities and values as its callers know them.
TEST (XmlTreeReader, ReadsTheTreeTheFrameworksReaderRead)
{
    TestParameterList parameters;
    // A value away from its default, so the built state carries a real parameter value.
    parameters["sld_Volume"].setValue (0.78f);

    // The program name holds multi-byte UTF-8, an ampersand and double quotes, so writing it needs
    // escaping and reading it needs decoding.
    auto state = StoredFiles::parseXml (ProgramXml::buildStateXml (parameters.list, utf8 ("Gr\xc3\xbc\xc3\x9f Gott & \"Jazz\""), 3));
    ASSERT_NE (state, nullptr);
    auto* scripts = state->createNewChildElement ("Scripts");
    // A kept script is stored Base64-encoded in an attribute, so its line break and semicolons
    // survive inside the attribute value.
    scripts->createNewChildElement ("Script")->setAttribute ("Text", juce::Base64::toBase64 ("MRV.fromCC(7).toCC(11);\n"));

    juce::XmlElement map ("MIDIMAP");

    for (const auto* id : { "sld_Volume", "btn_RotaryOnOff" })
    {
        auto* entry = map.createNewChildElement ("PARAM");
        entry->setAttribute ("ID", id);
        entry->setAttribute ("CC", 7);
        entry->setAttribute ("Reversed", "0");
        // Each PARAM entry gets a text child holding a multi-byte character, so the MIDI map mixes
        // attributes with text content.
        entry->addTextElement (utf8 ("Volume \xe2\x80\x93 main"));
    }

    struct Case
    {
        const char* what;
        juce::String text;
    };
    // Bundled resources and files written by the program's own writers come first, then
    // hand-written edge forms that the framework's reader accepts.
    const Case cases[] = {
        { "the factory bank", resourceText ("MRVII_FactoryBank_xml") },
        { "the rotary sub-presets", resourceText ("ROT_Presets_xml") },
        { "the reverb sub-presets", resourceText ("REV_Presets_xml") },
        { "a layout", resourceText ("MRVII_xml") },
        { "a MIDI map as written", StoredFiles::toXmlText (map) },
        { "a host state with kept scripts", StoredFiles::toXmlText (*state) },
        { "the global settings", settingsText },

        { "text around elements, white space alone left out",
          "<A>  text\r\n  <B/>\r\n  more \r <C>\r\n</C> <D> </D>\t</A>" },
        { "comments inside text and between elements",
          "<A>a<!-- one -->b<B/><!-- two --> <C/> x <!-- -- three -- --> y</A>" },
        { "entities, any case, and white space written as a reference alone",
          "<A>&lt;&#x3c;&#60;&AMP;&Quot;&apos;&GT;<B/>&#32;<C/>&#10;&#9;x&#xA;</A>" },
        { "characters beyond the basic plane, as references and as they are",
          utf8 ("<A Name=\"Caf\xc3\xa9 &#x1F600;\">&#128512;\xf0\x9f\x98\x80 \xe2\x80\x93</A>") },
        { "CDATA sections: each its own text, empty or blank too",
          "<A>x<![CDATA[ <y> & ]]>z<![CDATA[]]><![CDATA[  ]]><B><![CDATA[b]]></B></A>" },
        { "'>' and \"]]>\" in text", "<A>a > b ]]> c</A>" },
        { "values as written: quotes, tabs, line breaks, references",
          "<A x='a&quot;b\"c'y=\"\" z = \"tab\there\nline\r\nend\" w=\"&#9;&#10;&#13;&#x9;\" v=\"a>b\"/>" },
        { "the declaration after a comment, other instructions before the document",
          "<!-- note --><?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<?xml-stylesheet href=\"a.css\"?>\r\n<A/>\r\n<!-- end -->\r\n" },
        { "white space beyond ASCII", utf8 ("<A>\xc2\xa0<B/>\xe3\x80\x80</A>") },
        { "names with dots, dashes and colons", "<a.b-c:d e.f-g:h=\"1\"><_x/></a.b-c:d>" },
        { "names XML does not take: led by a digit, '-' or '.'",
          "<R 1st=\"a\" -b=\"\" .c=\"c\" x1=\"d\"><2nd 3=\"x\">t</2nd><-a/><.b .b=\"1\"></.b ></R>" },
        { "names led by an underscore beside those", "<_R _=\"a\" __b=\"b\" 1=\"c\" _1=\"d\"><__x/><_1/><1/></_R>" },
        { "more attributes than any file of ours", "<R" + manyAttributes (200) + "><Program" + manyAttributes (100) + "/></R>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An empty text here means a resource was not found.
        ASSERT_TRUE (c.text.isNotEmpty());

        // The framework's reader is the reference tree; a case it rejects fails here instead of
        // testing the new reader.
        const auto expected = juce::XmlDocument (c.text).getDocumentElement();
        ASSERT_NE (expected, nullptr) << "the framework's reader takes it";

        juce::String problem;
        const auto read = StoredFiles::parseXml (c.text, &problem);
        ASSERT_NE (read, nullptr) << problem;
        // firstDifference returns an empty path when the trees match.
        EXPECT_EQ (firstDifference (*expected, *read), "");

        // Child by child, the same children.
        juce::MemoryBlock bytes (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8());
        // tag is set by the document callback, and child walks expected's children in step with
        // the element callback.
        juce::String tag;
        int child = 0;
        // The first callback gets the document element with its attributes, and the second gets
        // each child element in order. Returning false from either stops the read, which readWhole
        // then reports.
        const bool readWhole = StoredFiles::readElementByElement (
            bytes,
            [&] (const juce::XmlElement& document)
            {
                tag = document.getTagName();
                EXPECT_EQ (document.getNumAttributes(), expected->getNumAttributes());
                return true;
            },
            [&] (const juce::XmlElement& element)
            {
                // Text children of the reference are skipped, because the element callback is
                // given only elements.
                while (child < expected->getNumChildElements() && expected->getChildElement (child)->isTextElement())
                    ++child;

                // More callbacks than the reference has element children; returning false ends the
                // read.
                if (child == expected->getNumChildElements())
                {
                    ADD_FAILURE() << "a child too many: " << element.getTagName();
                    return false;
                }

                // child is advanced after it is used, so the number in the message is one past the
                // index that differed.
                EXPECT_EQ (firstDifference (*expected->getChildElement (child++), element), "") << "child " << child;
                return true;
            });

        EXPECT_TRUE (readWhole);
        // The tag check confirms the document callback ran before the children.
        EXPECT_EQ (tag, expected->getTagName());
    }

    // Characters XML forbids, which earlier versions wrote as references,
    // read as nothing (the framework's reader kept them).
    const auto forbidden = StoredFiles::parseXml (utf8 ("<A Name=\"Lead&#1; &#9;Organ&#31;&#xFFFE;\">x&#0;y&#xD800;\xef\xbf\xbfz</A>"));
    // Control-character references, a noncharacter, a surrogate reference, a NUL reference and a
    // raw noncharacter all drop out. A tab, written as &#9;, is kept.
    ASSERT_NE (forbidden, nullptr);
    EXPECT_EQ (forbidden->getStringAttribute ("Name"), "Lead \tOrgan");
    EXPECT_EQ (forbidden->getAllSubText(), "xyz");
}

// The framework's reader kept an attribute written twice on one element
// twice, and every look-up found the first: the first is read, the later
// ones are left out.
TEST (XmlTreeReader, ReadsTheFirstOfAnAttributeWrittenTwice)
{
    // The duplicates come adjacent without a space, in mixed quotes, with entity-bearing values,
    // on a name led by a digit, and in a program file's own shape.
    const char* const texts[] = {
        "<A x=\"1\" y=\"2\" x=\"3\" z=\"4\" x=\"5\"/>",
        "<A x=\"1\"x=\"2\"y='3'y=\"4\"/>",
        "<A n='a&amp;b\"' n=\"c&lt;d\nline\"><B 1=\"a\" 1=\"b\" _1=\"c\"/></A>",
        "<MRVII><Program ID=\"4\" Name=\"First\" Description=\"\" Name=\"Second\" ID=\"5\">"
        "<Parameter ID=\"sld_Volume\" Value=\"0.25\" Value=\"0.75\"/></Program></MRVII>",
    };

    for (const juce::String text : texts)
    {
        SCOPED_TRACE (text);
        const auto expected = juce::XmlDocument (text).getDocumentElement();
        ASSERT_NE (expected, nullptr) << "the framework's reader takes it";

        juce::String problem;
        const auto read = StoredFiles::parseXml (text, &problem);
        ASSERT_NE (read, nullptr) << problem;
        // The framework's tree keeps every duplicate, so it is reduced to its first-wins form
        // before the comparison.
        EXPECT_EQ (firstDifference (*asLookedUp (*expected), *read), "");

        juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        int children = 0;
        EXPECT_TRUE (StoredFiles::readElementByElement (
            bytes,
            [&] (const juce::XmlElement& document)
            { return document.getNumAttributes() == asLookedUp (*expected)->getNumAttributes(); },
            [&] (const juce::XmlElement& element)
            {
                EXPECT_EQ (firstDifference (*asLookedUp (*expected->getChildElement (children++)), element), "");
                return true;
            }));
        // Every element child of the reference must have reached the callback.
        EXPECT_EQ (children, expected->getNumChildElements());
    }
}

// What a hostile file, download or host state may hold, each read in time
// in proportion to its size, or refused (the framework's reader spent
// seconds to minutes on the first ones, and recursed once per level).
TEST (XmlTreeReader, ReadsHostileDocumentsLinearlyOrRefusesThem)
{
    // The value is 5 × 838000 = 4,190,000 characters and decodes to 2 × 838000 = 1,676,000.
    constexpr int entities = 838000;
    const auto value = repeated ("x&lt;", entities);
    const auto expectedValue = repeated ("x<", entities);

    {
        // The same load is read once as an attribute value here and once as text content below.
        const auto read = StoredFiles::parseXml ("<MRVII><Program Name=\"" + value + "\"/></MRVII>");
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->getChildElement (0)->getStringAttribute ("Name"), expectedValue);
    }

    {
        const auto read = StoredFiles::parseXml ("<MIDIMAP><PARAM ID=\"sld_Volume\">" + value + "</PARAM></MIDIMAP>");
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->getChildElement (0)->getAllSubText(), expectedValue);
    }

    {
        // The repeats are never held: one look at each.
        const auto read = StoredFiles::parseXml ("<A" + repeated (" x=\"1\"", 1000000) + " y=\"2\"/>");
        // A million repeats of x, then y: only the first x and the y remain, so the count is 2.
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->getNumAttributes(), 2);
    }

    {
        constexpr int siblings = 200000;
        // 200000 sibling elements must all be kept in document order.
        const auto read = StoredFiles::parseXml ("<MRVII>" + repeated ("<Parameter ID=\"sld_Volume\" Value=\"0.5\"/>", siblings) + "</MRVII>");
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->getNumChildElements(), siblings);
    }

    juce::String names;

    // Because of <=, this writes maximumNames + 1 child names, n0 to n<maximumNames>; with R that
    // is two more names than the limit.
    for (int i = 0; i <= XmlTreeReader::maximumNames; ++i)
        names << "<n" << i << "/>";

    juce::String attributes;

    for (int i = 0; i < XmlTreeReader::maximumAttributes; ++i)
        attributes << " a" << i << "=\"" << i << "\"";

    // Each entity ten of the one before: a billion "lol"s from a few lines.
    juce::String laughs = "<!DOCTYPE A [<!ENTITY l0 \"lol\">";

    // The declarations are l0 to l9, ten in all, each of l1 to l9 holding ten references to the
    // one before.
    for (int i = 1; i <= 9; ++i)
        laughs << "<!ENTITY l" << i << " \"" << repeated ("&l" + juce::String (i - 1) + ";", 10) << "\">";

    laughs << "]><A>&l9;</A>";

    struct Case
    {
        const char* what;
        juce::String text;
        const char* problem;
    };
    // Each case gives a word or phrase that the refusal message must contain.
    const Case cases[] = {
        { "a million levels deep", repeated ("<a>", 1000000) + repeated ("</a>", 1000000), "nested deeper" },
        { "entities that expand", laughs, "document type declaration" },
        { "a processing instruction and text", "<A><?pi?>text</A>", "processing instruction" },
        { "an attribute too many", "<A" + attributes + " z=\"\"/>", "more attributes" },
        { "a name too many", "<R>" + names + "</R>", "different names" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String problem;
        // A refusal returns null and fills problem.
        EXPECT_EQ (StoredFiles::parseXml (c.text, &problem), nullptr);
        EXPECT_TRUE (problem.contains (c.problem)) << problem;
    }

    EXPECT_NE (StoredFiles::parseXml ("<A" + attributes + "/>"), nullptr) << "as many attributes as allowed";

    // The reader refuses by itself what StoredFiles' guard refuses first.
    for (const auto& text : { laughs, repeated ("<a>", 65) + repeated ("</a>", 65), juce::String ("<A x=\"1\" x/>") })
    {
        juce::String problem;
        // The reader is called directly with StoredFiles' own depth limit. It must refuse entity
        // declarations, nesting 65 levels deep, and an attribute name with no value, each with a
        // message.
        EXPECT_EQ (XmlTreeReader::read (text.toRawUTF8(), text.getNumBytesAsUTF8(), StoredFiles::maximumXmlDepth, &problem), nullptr);
        EXPECT_TRUE (problem.isNotEmpty());
    }
}
