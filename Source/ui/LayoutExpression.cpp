#include "ui/LayoutExpression.h"

#include <limits>

namespace
{
// One match of the expression pattern, found the way the regular expressions
// in LayoutExpression.h find it. Every part before the digits is greedy and
// nothing after a part can start with what the part consumes, so no
// backtracking is ever needed.
struct ExpressionMatch
{
    juce::String letters;
    juce::juce_wchar sign = 0;
    bool hasDigits = false;
    int number = 0;
    bool percent = false;
};

bool isAsciiLetter (juce::juce_wchar c) noexcept  { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit (juce::juce_wchar c) noexcept   { return c >= '0' && c <= '9'; }

// Digits beyond the int range saturate instead of overflowing.
int readDigits (juce::String::CharPointerType& p) noexcept
{
    juce::int64 value = 0;

    for (; isAsciiDigit (*p); ++p)
        value = juce::jmin (value * 10 + (*p - '0'), (juce::int64) std::numeric_limits<int>::max());

    return (int) value;
}

bool matchAt (juce::String::CharPointerType p, bool digitsRequired, ExpressionMatch& match)
{
    auto lettersStart = p;

    while (isAsciiLetter (*p))
        ++p;

    match.letters = juce::String (lettersStart, p);

    while (*p == ' ')
        ++p;

    if (*p == '+' || *p == '-')
        match.sign = *p++;

    while (*p == ' ')
        ++p;

    match.hasDigits = isAsciiDigit (*p);

    if (! match.hasDigits)
        return ! digitsRequired;

    match.number = readDigits (p);

    if (digitsRequired)
        while (*p == '%')
        {
            match.percent = true;
            ++p;
        }

    return true;
}

// The leftmost match, or false when there is none.
bool findFirstMatch (const juce::String& text, bool digitsRequired, ExpressionMatch& match)
{
    for (auto p = text.getCharPointer();; ++p)
    {
        match = {};

        if (matchAt (p, digitsRequired, match))
            return true;

        if (p.isEmpty())
            return false;
    }
}

// Keywords are tried in the order given; a later one found in the letters
// overrides an earlier one.
struct Keyword
{
    const char* name;
    int value;
};

int applyKeywords (const ExpressionMatch& match, std::initializer_list<Keyword> keywords)
{
    bool keywordFound = false;
    int value = 0;

    for (auto& keyword : keywords)
    {
        if (match.letters.containsIgnoreCase (keyword.name))
        {
            keywordFound = true;
            value = keyword.value;
        }
    }

    if (! keywordFound)
        return match.sign == '-' ? -match.number : match.number;

    // Sums of huge numbers saturate instead of overflowing.
    auto result = (juce::int64) value;

    if (match.sign == '+')
        result += match.number;
    else if (match.sign == '-')
        result -= match.number;

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), result);
}
}

int evaluateLayoutPosition (const juce::String& expression, const LayoutPositionKeywords& keywords)
{
    ExpressionMatch match;
    findFirstMatch (expression, false, match);

    return applyKeywords (match, { { "bottom", keywords.bottom },
                                   { "center", keywords.center },
                                   { "last",   keywords.last },
                                   { "right",  keywords.right } });
}

int evaluateLayoutSize (const juce::String& expression, const LayoutSizeKeywords& keywords)
{
    ExpressionMatch match;

    if (! findFirstMatch (expression, true, match))
        return 0;

    if (match.percent)
    {
        constexpr float percentToFraction = 0.01f;
        constexpr float largestSize = 1.0e9f;
        auto size = (float) keywords.percentOf * (float) match.number * percentToFraction;
        return (int) juce::jlimit (-largestSize, largestSize, size);
    }

    return applyKeywords (match, { { "height", keywords.height },
                                   { "last",   keywords.last },
                                   { "width",  keywords.width } });
}
