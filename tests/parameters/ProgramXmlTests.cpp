#include "parameters/FileReplacement.h"
#include "parameters/ProgramXml.h"
#include "support/ScratchFolder.h"
#include "support/TestParameterHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (ProgramXml, NumbersAreWrittenInTheWritersDoubleForm)
{
    struct Case { float value; const char* text; };
    const Case cases[] = {
        { 780 * 0.001f, "0.7800000309944153" },   // a 0..1 parameter set to 0.78 (steps of 0.001)
        { 0.78f, "0.7799999713897705" },
        { 0.5f, "0.5" },
        { 0.1f, "0.1000000014901161" },
        { 1.0f, "1.0" },
        { 0.0f, "0.0" },
        { 0.05f, "0.05000000074505806" },
        { 1.0e-6f, "9.999999974752427e-7" },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement element ("Parameter");
        element.setAttribute ("Value", (double) c.value);
        EXPECT_EQ (element.getStringAttribute ("Value"), c.text) << c.value;
    }
}

TEST (ProgramXml, ValuesToApplyAreClampedAndNonNumbersDropped)
{
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case { double stored; bool applied; float value; };
    const Case cases[] = {
        { 0.25, true, 0.25f },
        { 0.0, true, 0.0f },
        { 1.0, true, 1.0f },
        { 1.5, true, 1.0f },             // above the range: clamped
        { 1.0e300, true, 1.0f },         // beyond float: clamped, not infinite
        { -0.5, false, 0.0f },           // negative: "no numeric value"
        { -1.0e300, false, 0.0f },
        { std::nan (""), false, 0.0f },
        { inf, false, 0.0f },
        { -inf, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto value = ProgramXml::valueToApply (c.stored);
        ASSERT_EQ (value.has_value(), c.applied) << c.stored;
        if (c.applied)
        {
            EXPECT_EQ (*value, c.value) << c.stored;
        }
    }

    // As read from attributes: a missing Value reads 0, text that is not a number too.
    juce::XmlElement element ("Parameter");
    EXPECT_EQ (ProgramXml::readValueToApply (element), 0.0f);
    element.setAttribute ("Value", "nan");
    EXPECT_FALSE (ProgramXml::readValueToApply (element).has_value());
    element.setAttribute ("Value", "not a number");
    EXPECT_EQ (ProgramXml::readValueToApply (element), 0.0f);
}

TEST (ProgramXml, RefusesDocumentTypesAndMalformedTextButReadsOrdinaryDocuments)
{
    // Malformed UTF-8 (a name saved as Latin-1, or a cut-off sequence at the end).
    EXPECT_EQ (ProgramXml::parseText (juce::String::fromUTF8 ("<MRVII><Program Name=\"Caf\xe9\"/></MRVII>")), nullptr);
    EXPECT_EQ (ProgramXml::parseText (juce::String::fromUTF8 ("<MRVII><Program/></\xff\xff")), nullptr);

    ScratchFolder scratch;
    const auto secret = scratch.getFolder().getChildFile ("secret.txt");
    writeTextFile (secret, "<!ENTITY leak \"SECRET\">");

    // The parser would read the named file and put its entity into the name.
    const juce::String external = "<?xml version=\"1.0\"?>\n<!DOCTYPE MRVII SYSTEM \"" + secret.getFullPathName()
                                + "\">\n<MRVII><Program Name=\"&leak;\"/></MRVII>";
    const juce::String recursive = "<!-- c --><!DOCTYPE MRVII [<!ENTITY a \"&a;&a;\">]><MRVII Name=\"&a;\"/>";

    EXPECT_EQ (ProgramXml::parseText (external), nullptr);
    EXPECT_EQ (ProgramXml::parseText (recursive), nullptr);

    // A processing instruction followed by text inside an element: the parser would never return.
    EXPECT_EQ (ProgramXml::parseText ("<MRVII><Program Name=\"x\"/><?pi?>text</MRVII>"), nullptr);
    EXPECT_EQ (ProgramXml::parseText ("not xml"), nullptr);
    EXPECT_EQ (ProgramXml::parseText ({}), nullptr);

    const auto ordinary = ProgramXml::parseText (juce::String::fromUTF8 ("\xef\xbb\xbf<?xml version=\"1.0\"?>\r\n<!-- a note -->\r\n"
                                                                      "<MRVII><Program Name=\"A &amp; B\"/></MRVII>"));
    ASSERT_NE (ordinary, nullptr);
    EXPECT_EQ (ordinary->getChildElement (0)->getStringAttribute ("Name"), "A & B");

    const auto file = scratch.getFolder().getChildFile ("external.xml");
    writeTextFile (file, external);
    EXPECT_EQ (ProgramXml::parseFile (file), nullptr);
    EXPECT_EQ (ProgramXml::parseFile (scratch.getFolder().getChildFile ("missing.xml")), nullptr);
}

TEST (ProgramXml, AppliesChildrenInParameterOrderWithLaterRepeatsWinning)
{
    TestParameterHost host;
    const auto program = ProgramXml::parseText (
        "<Program>"
        "<Parameter ID=\"sld_Volume\" Value=\"0.2\"/>"
        "<Other ID=\"sld_Bass\" Value=\"0.9\"/>"              // any tag counts
        "<Parameter ID=\"sld_Volume\" Value=\"0.7\"/>"
        "<Parameter ID=\"sld_Treble\" Value=\"-1\"/>"
        "<Parameter ID=\"sld_Mid\" Value=\"4\"/>"
        "<Parameter ID=\"no_SuchParameter\" Value=\"0.3\"/>"
        "</Program>");
    ASSERT_NE (program, nullptr);

    const float treble = host.value ("sld_Treble");
    ProgramXml::applyParameterElements (*program, host.getParameters());

    EXPECT_FLOAT_EQ (host.value ("sld_Volume"), 0.7f);
    EXPECT_EQ (host.notificationsFor ("sld_Volume"), 2);
    EXPECT_FLOAT_EQ (host.value ("sld_Bass"), 0.9f);
    EXPECT_FLOAT_EQ (host.value ("sld_Treble"), treble);
    EXPECT_FLOAT_EQ (host.value ("sld_Mid"), 1.0f);
    EXPECT_EQ (host.totalNotifications(), 4);

    // A lock predicate keeps its parameters.
    host.set ("sld_Volume", 0.1f);
    ProgramXml::applyParameterElements (*program, host.getParameters(),
                                        [] (const juce::String& id) { return id == "sld_Volume"; });
    EXPECT_FLOAT_EQ (host.value ("sld_Volume"), 0.1f);
}

TEST (FileReplacement, ReplacesWholeFilesAndReportsFailures)
{
    ScratchFolder scratch;
    const auto target = scratch.getFolder().getChildFile ("bank.programs");

    ASSERT_TRUE (FileReplacement::replaceWithText (target, "first"));
    ASSERT_TRUE (FileReplacement::replaceWithText (target, "second"));
    EXPECT_EQ (target.loadFileAsString(), "second");

    // A directory where the file should be, or a missing source: false.
    const auto blocked = scratch.getFolder().getChildFile ("blocked");
    blocked.createDirectory();
    EXPECT_FALSE (FileReplacement::replaceWithText (blocked, "text"));
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_FALSE (FileReplacement::replaceWithCopyOf (target, scratch.getFolder().getChildFile ("missing")));
    EXPECT_EQ (target.loadFileAsString(), "second");

    // No temporary files are left behind.
    EXPECT_EQ (scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}
