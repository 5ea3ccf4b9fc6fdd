#include "editor/views/JavascriptTokeniser.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using T = JavascriptTokeniser;

    // The token types of a text, with the text each token covers.
    std::vector<std::pair<int, juce::String>> tokensOf (const juce::String& text)
    {
        juce::CodeDocument document;
        document.replaceAllContent (text);
        JavascriptTokeniser tokeniser;

        std::vector<std::pair<int, juce::String>> tokens;
        juce::CodeDocument::Iterator source (document);

        for (;;)
        {
            source.skipWhitespace();
            if (source.isEOF())
                break;

            const int start = source.getPosition();
            const int type = tokeniser.readNextToken (source);
            tokens.emplace_back (type, text.substring (start, source.getPosition()).trim());
        }

        return tokens;
    }
}

TEST (JavascriptTokeniser, ReadsTokensByTheirFirstCharacters)
{
    struct Case { const char* text; std::vector<std::pair<int, juce::String>> tokens; };
    const Case cases[] {
        { "MRV.fromCC(7)", { { T::tokenType_keyword, "MRV" }, { T::tokenType_punctuation, "." }, { T::tokenType_keyword, "fromCC" },
                             { T::tokenType_bracket, "(" }, { T::tokenType_integer, "7" }, { T::tokenType_bracket, ")" } } },
        { "MRVX x", { { T::tokenType_identifier, "MRVX" }, { T::tokenType_identifier, "x" } } },
        { "a===b", { { T::tokenType_identifier, "a" }, { T::tokenType_operator, "===" }, { T::tokenType_identifier, "b" } } },
        { "// MRV.fromCC(7)\nvar", { { T::tokenType_comment, "// MRV.fromCC(7)" }, { T::tokenType_keyword, "var" } } },
        { "/* a\n b */ 1", { { T::tokenType_comment, "/* a\n b */" }, { T::tokenType_integer, "1" } } },
        { "'abc' \"d\\\"e\"", { { T::tokenType_string, "'abc'" }, { T::tokenType_string, "\"d\\\"e\"" } } },
        { "#", { { T::tokenType_error, "#" } } },
        { "-2.5 -3 --x -= /= /", { { T::tokenType_float, "-2.5" }, { T::tokenType_integer, "-3" }, { T::tokenType_operator, "--" },
                                   { T::tokenType_identifier, "x" }, { T::tokenType_operator, "-=" }, { T::tokenType_operator, "/=" },
                                   { T::tokenType_operator, "/" } } },
        { ">>>= << &&= | ? ~ !== *= ++", { { T::tokenType_operator, ">>>=" }, { T::tokenType_operator, "<<" }, { T::tokenType_operator, "&&=" },
                                           { T::tokenType_operator, "|" }, { T::tokenType_operator, "?" }, { T::tokenType_operator, "~" },
                                           { T::tokenType_operator, "!==" }, { T::tokenType_operator, "*=" }, { T::tokenType_operator, "++" } } },
        { "0x1F .5 , ; :", { { T::tokenType_integer, "0x1F" }, { T::tokenType_float, ".5" }, { T::tokenType_punctuation, "," },
                             { T::tokenType_punctuation, ";" }, { T::tokenType_punctuation, ":" } } },
        { "[]{}", { { T::tokenType_bracket, "[" }, { T::tokenType_bracket, "]" }, { T::tokenType_bracket, "{" }, { T::tokenType_bracket, "}" } } },
        { "$a_1 _", { { T::tokenType_identifier, "$a_1" }, { T::tokenType_identifier, "_" } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tokensOf (c.text), c.tokens) << c.text;
}

TEST (JavascriptTokeniser, KnowsTheKeywordsOfEachLength)
{
    for (auto* keyword : { "if", "do", "for", "new", "var", "MRV", "log", "get", "add", "else", "null", "true", "this", "toCC",
                           "break", "false", "while", "toInt", "return", "switch", "typeof", "update", "fromCC", "fromPB", "toChan",
                           "default", "fromSYX", "fromRPN", "fromAft", "continue", "function", "fromChan", "withRange",
                           "withToggle", "fromNote" })
        EXPECT_TRUE (JavascriptTokeniser::isKeyword (keyword)) << keyword;

    // Case matters; "replace" is listed among the long keywords but is only
    // seven characters long, so it never matches.
    for (auto* other : { "If", "mrv", "FromCC", "replace", "i", "withToggleAndMoreText", "fromCCX" })
        EXPECT_FALSE (JavascriptTokeniser::isKeyword (other)) << other;

    EXPECT_EQ (tokensOf ("withToggleAndMore").front().first, T::tokenType_identifier);
}

TEST (JavascriptTokeniser, ColoursTheTenTokenTypesInOrder)
{
    JavascriptTokeniser tokeniser;
    const auto scheme = tokeniser.getDefaultColourScheme();

    const std::vector<std::pair<juce::String, juce::uint32>> expected {
        { "Error", 0xFFFF0000 }, { "Comment", 0xFF90EE90 }, { "Keyword", 0xFF39C3FF }, { "Operator", 0xFFFFFFFF },
        { "Identifier", 0xFFFFFFFF }, { "Integer", 0xFF20B2AA }, { "Float", 0xFF20B2AA }, { "String", 0xFFFFA500 },
        { "Bracket", 0xFFD3D3D3 }, { "Punctuation", 0xFFFFFFFF }
    };

    std::vector<std::pair<juce::String, juce::uint32>> actual;
    for (const auto& type : scheme.types)
        actual.emplace_back (type.name, type.colour.getARGB());

    EXPECT_EQ (actual, expected);
}
