#include "editor/views/JavascriptTokeniser.h"

#include <initializer_list>

namespace
{
using Functions = juce::CppTokeniserFunctions;

constexpr int shortestKeyword = 2;
constexpr int longestKeyword = 16;
constexpr int firstLongGroupLength = 8;

// Keywords by length; the last group holds every keyword of 8 to 16
// characters. "replace" sits in that group, so it is never coloured.
const std::initializer_list<const char*> keywordGroups[] {
    { "if", "do" },
    { "for", "new", "var", "MRV", "log", "get", "add" },
    { "else", "null", "true", "this", "toCC" },
    { "break", "false", "while", "toInt" },
    { "return", "switch", "typeof", "update", "fromCC", "fromPB", "toChan" },
    { "default", "fromSYX", "fromRPN", "fromAft" },
    { "continue", "function", "replace", "fromChan", "withRange", "withToggle", "fromNote" }
};

bool isIdentifierStart (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetter (c) || c == '_' || c == '$';
}

bool isIdentifierBody (juce::juce_wchar c) noexcept
{
    return isIdentifierStart (c) || juce::CharacterFunctions::isDigit (c);
}

// Takes the character in hand, then any that repeat it up to `maxRepeats`
// more times, then one "=" when `equalsMayFollow`.
void takeOperator (juce::CodeDocument::Iterator& source, int maxRepeats, bool equalsMayFollow) noexcept
{
    const auto first = source.nextChar();

    for (int i = 0; i < maxRepeats && source.peekNextChar() == first; ++i)
        source.skip();

    if (equalsMayFollow)
        Functions::skipIfNextCharMatches (source, '=');
}
}

bool JavascriptTokeniser::isKeyword (const juce::String& identifier)
{
    const int length = identifier.length();

    if (length < shortestKeyword || length > longestKeyword)
        return false;

    const int group = juce::jmin (length, firstLongGroupLength) - shortestKeyword;

    for (auto* keyword : keywordGroups[group])
        if (identifier == keyword)
            return true;

    return false;
}

int JavascriptTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();
    const auto c = source.peekNextChar();

    switch (c)
    {
        case 0:
            return tokenType_error;

        case '"':
        case '\'':
            Functions::skipQuotedString (source);
            return tokenType_string;

        case '(': case ')': case '[': case ']': case '{': case '}':
            source.skip();
            return tokenType_bracket;

        case ',': case ':': case ';':
            source.skip();
            return tokenType_punctuation;

        case '/':
            source.skip();

            if (source.peekNextChar() == '/')
            {
                source.skipToEndOfLine();
                return tokenType_comment;
            }

            if (source.peekNextChar() == '*')
            {
                source.skip();
                Functions::skipComment (source);
                return tokenType_comment;
            }

            Functions::skipIfNextCharMatches (source, '=');
            return tokenType_operator;

        case '+':
            source.skip();
            Functions::skipIfNextCharMatches (source, '+', '=');
            return tokenType_operator;

        case '-':
        {
            source.skip();
            const int number = Functions::parseNumber (source);

            if (number != juce::CPlusPlusCodeTokeniser::tokenType_error)
                return number == juce::CPlusPlusCodeTokeniser::tokenType_float ? tokenType_float : tokenType_integer;

            Functions::skipIfNextCharMatches (source, '-', '=');
            return tokenType_operator;
        }

        case '.':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
        {
            const int number = Functions::parseNumber (source);

            if (number != juce::CPlusPlusCodeTokeniser::tokenType_error)
                return number == juce::CPlusPlusCodeTokeniser::tokenType_float ? tokenType_float : tokenType_integer;

            source.skip();
            return c == '.' ? tokenType_punctuation : tokenType_error;
        }

        case '!': case '%': case '*': case '=':
            source.skip();
            Functions::skipIfNextCharMatches (source, '=');
            Functions::skipIfNextCharMatches (source, '=');
            return tokenType_operator;

        case '&': case '^': case '|':
            takeOperator (source, 1, true);
            return tokenType_operator;

        case '<': case '>':
            takeOperator (source, 2, true);
            return tokenType_operator;

        case '?': case '~':
            source.skip();
            return tokenType_operator;

        default:
            break;
    }

    if (isIdentifierStart (c))
    {
        juce::String identifier;

        // Only the first characters matter for the keyword test.
        while (isIdentifierBody (source.peekNextChar()))
        {
            const auto next = source.nextChar();

            if (identifier.length() <= longestKeyword)
                identifier += juce::String::charToString (next);
        }

        return isKeyword (identifier) ? tokenType_keyword : tokenType_identifier;
    }

    source.skip();
    return tokenType_error;
}

juce::CodeEditorComponent::ColourScheme JavascriptTokeniser::getDefaultColourScheme()
{
    static const auto scheme = []
    {
        struct NamedColour { const char* name; juce::uint32 argb; };

        const NamedColour colours[] {
            { "Error", 0xFFFF0000 }, { "Comment", 0xFF90EE90 }, { "Keyword", 0xFF39C3FF },
            { "Operator", 0xFFFFFFFF }, { "Identifier", 0xFFFFFFFF }, { "Integer", 0xFF20B2AA },
            { "Float", 0xFF20B2AA }, { "String", 0xFFFFA500 }, { "Bracket", 0xFFD3D3D3 },
            { "Punctuation", 0xFFFFFFFF }
        };

        juce::CodeEditorComponent::ColourScheme result;

        for (const auto& colour : colours)
            result.set (colour.name, juce::Colour (colour.argb));

        return result;
    }();

    return scheme;
}
