#include "ui/LayoutSyntax.h"

#include <gtest/gtest.h>

TEST (LayoutSyntax, ColoursTakeTheLastEightHexDigits)
{
    struct Case { const char* text; juce::uint32 argb; };

    const Case cases[] =
    {
        { "0xFF202020",   0xFF202020 },
        { "ff202020",     0xFF202020 },
        { "#80-00-00-00", 0x80000000 },   // other characters are skipped
        { "FF0000",       0x00FF0000 },   // six digits leave alpha 0: transparent
        { "1FF00FF00",    0xFF00FF00 },   // the last eight digits count
        { "",             0x00000000 },
    };

    for (auto& c : cases)
        EXPECT_EQ (parseLayoutColour (c.text).getARGB(), c.argb) << c.text;

    auto element = juce::parseXML ("<X Given=\"0x80000000\"/>");
    EXPECT_EQ (readLayoutColour (*element, "Given", "0xFFFFFFFF").getARGB(), 0x80000000u);
    EXPECT_EQ (readLayoutColour (*element, "Absent", "0xFFFFFFFF").getARGB(), 0xFFFFFFFFu);
}

TEST (LayoutSyntax, ResourceNamesOfFilesAndOfLayouts)
{
    EXPECT_EQ (layoutResourceName ("cancel_w128.png"), "cancel_w128_png");
    EXPECT_EQ (layoutResourceName ("drawbar-white.v2.png"), "drawbarwhite_v2_png");
    EXPECT_EQ (layoutDocumentResourceName ("Remote-Input.xml"), "Remote-Input_xml");
}

TEST (LayoutSyntax, RestrictionsAgainstBothPlatforms)
{
    struct Case { const char* showIf; const char* hideIf; bool shownInStandalone; bool shownInPlugin; };

    const Case cases[] =
    {
        { "",                 "",             true,  true },
        { "Windows Mac",      "",             true,  true },
        { "iOS",              "",             false, false },
        { "Standalone",       "",             true,  false },
        { "Standalone",       "Mac Windows",  false, false },
        { " iOS",             "",             true,  true },    // the empty first token is always contained
        { "iOS\tMac\nLinux",  "",             false, false },   // tabs and line breaks separate too
        { "\"Windows\"",      "",             false, false },   // quotes stay part of the token
        { "windows",          "",             false, false },   // case-sensitive
        { "",                 "Standalone",   false, true },
        { "",                 "Mac iOS",      true,  true },
        { "Windows",          "Standalone",   false, true },
    };

    for (auto& c : cases)
    {
        auto restriction = std::make_unique<juce::XmlElement> ("Restriction");
        restriction->setAttribute ("ShowIf", c.showIf);
        restriction->setAttribute ("HideIf", c.hideIf);

        EXPECT_EQ (isShownOnPlatform (*restriction, standalonePlatformText), c.shownInStandalone)
            << "ShowIf \"" << c.showIf << "\" HideIf \"" << c.hideIf << "\"";
        EXPECT_EQ (isShownOnPlatform (*restriction, pluginPlatformText), c.shownInPlugin)
            << "ShowIf \"" << c.showIf << "\" HideIf \"" << c.hideIf << "\"";
    }
}

TEST (LayoutSyntax, ShadowFieldsWithMissingOnesEmpty)
{
    auto full = parseLayoutShadow ("0x80000000,15,2,3");
    EXPECT_EQ (full.colour.getARGB(), 0x80000000u);
    EXPECT_EQ (full.radius, 15);
    EXPECT_EQ (full.offset, juce::Point<int> (2, 3));

    auto colourOnly = parseLayoutShadow ("0x80000000");
    EXPECT_EQ (colourOnly.colour.getARGB(), 0x80000000u);
    EXPECT_EQ (colourOnly.radius, 0);
    EXPECT_EQ (colourOnly.offset, juce::Point<int>());
}

TEST (LayoutSyntax, Latin1TextTakesEachByteAsOneCharacter)
{
    const char bytes[] = { 'A', (char) 0xE9, (char) 0xFF, 0, 'Z' };
    auto text = latin1Text (bytes, (int) sizeof (bytes));

    ASSERT_EQ (text.length(), 3);   // stops at the zero byte
    EXPECT_EQ (text[0], (juce::juce_wchar) 'A');
    EXPECT_EQ (text[1], (juce::juce_wchar) 0xE9);
    EXPECT_EQ (text[2], (juce::juce_wchar) 0xFF);
    EXPECT_TRUE (latin1Text (nullptr, 5).isEmpty());
}
