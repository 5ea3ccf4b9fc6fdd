#include "editor/online/ServiceText.h"

#include <gtest/gtest.h>

TEST (ServiceText, KeepsTheBeginningAndMarksTheCut)
{
    const juce::String sentence ("Your file is now shared.");
    EXPECT_EQ (ServiceText::forMessage (sentence), sentence);
    EXPECT_EQ (ServiceText::forMessage ("two\nlines"), "two\nlines");
    EXPECT_EQ (ServiceText::forOneLine ("two\r\nlines\tand a tab"), "two  lines and a tab");
    EXPECT_EQ (ServiceText::forOneLine (""), "");

    // Long: the first maximumChars characters (code points, not bytes), then "...".
    const auto accents = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 5000);
    const auto cut = ServiceText::forOneLine (accents);
    EXPECT_EQ (cut.length(), ServiceText::maximumChars + 3);
    EXPECT_TRUE (cut.endsWith ("..."));
    EXPECT_TRUE (accents.startsWith (cut.dropLastCharacters (3)));
    EXPECT_EQ (ServiceText::forMessage (accents.substring (0, ServiceText::maximumChars)).length(), ServiceText::maximumChars)
        << "exactly the maximum is kept whole";

    // Many lines: a message keeps maximumLines of them.
    const auto manyLines = juce::String::repeatedString ("ok\n", 100);
    const auto message = ServiceText::forMessage (manyLines);
    EXPECT_EQ (juce::StringArray::fromLines (message).size(), ServiceText::maximumLines);
    EXPECT_TRUE (message.endsWith ("ok..."));
    EXPECT_EQ (ServiceText::forOneLine (manyLines).length(), ServiceText::maximumChars);
}
