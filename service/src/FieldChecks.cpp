#include "FieldChecks.h"

#include <algorithm>

namespace fieldChecks
{
    namespace
    {
        // Decodes one code point at position; false on any malformed sequence.
        bool nextCodePoint (std::string_view text, std::size_t& position, char32_t& codePoint)
        {
            const auto lead = static_cast<unsigned char> (text[position]);

            if (lead < 0x80)
            {
                codePoint = lead;
                ++position;
                return true;
            }

            int continuationBytes = 0;
            char32_t minimum = 0;

            if ((lead & 0xe0) == 0xc0)      { continuationBytes = 1; codePoint = lead & 0x1f; minimum = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { continuationBytes = 2; codePoint = lead & 0x0f; minimum = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { continuationBytes = 3; codePoint = lead & 0x07; minimum = 0x10000; }
            else                            return false;

            if (position + (std::size_t) continuationBytes >= text.size())
                return false;

            for (int i = 1; i <= continuationBytes; ++i)
            {
                const auto next = static_cast<unsigned char> (text[position + (std::size_t) i]);

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3f);
            }

            if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            position += (std::size_t) continuationBytes + 1;
            return true;
        }

        bool isXmlCharacter (char32_t c)
        {
            return (c >= 0x20 && c != 0x7f && c < 0xd800) || (c >= 0xe000 && c <= 0xfffd) || c >= 0x10000;
        }

        bool isBase64Character (char c)
        {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        }
    }

    bool isValidUtf8 (std::string_view text)
    {
        char32_t codePoint = 0;

        for (std::size_t position = 0; position < text.size();)
            if (! nextCodePoint (text, position, codePoint))
                return false;

        return true;
    }

    bool isCleanText (std::string_view text, std::size_t minChars, std::size_t maxChars)
    {
        std::size_t count = 0;
        char32_t codePoint = 0;

        for (std::size_t position = 0; position < text.size(); ++count)
        {
            if (count >= maxChars || ! nextCodePoint (text, position, codePoint) || ! isXmlCharacter (codePoint))
                return false;
        }

        return count >= minChars;
    }

    bool isBase64 (std::string_view text, std::size_t minChars, std::size_t maxChars)
    {
        if (text.size() < minChars || text.size() > maxChars || text.empty() || text.size() % 4 != 0)
            return false;

        const auto padding = text.size() - std::min (text.find_last_not_of ('=') + 1, text.size());

        if (padding > 2)
            return false;

        return std::all_of (text.begin(), text.end() - (std::ptrdiff_t) padding, isBase64Character);
    }

    bool isCanonicalBase64 (std::string_view text, std::size_t bytes)
    {
        const auto padding = (3 - bytes % 3) % 3;

        if (bytes == 0 || text.size() != (bytes + padding) / 3 * 4 || ! isBase64 (text, 4, text.size()))
            return false;

        const auto expectedPadding = padding == 0 ? std::string_view::npos : text.size() - padding;

        if (text.find ('=') != expectedPadding)
            return false;

        if (padding == 0)
            return true;

        // One "=": the last character holds two unused bits; two: four.
        static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const auto lastValue = alphabet.find (text[text.size() - padding - 1]);
        const auto unusedBits = padding == 1 ? 0x3u : 0xfu;
        return (lastValue & unusedBits) == 0;
    }

    std::optional<std::int64_t> parsePositiveInteger (std::string_view text, std::int64_t maximum)
    {
        if (text.empty() || text.size() > 18)
            return std::nullopt;

        std::int64_t value = 0;

        for (const char c : text)
        {
            if (c < '0' || c > '9')
                return std::nullopt;

            value = value * 10 + (c - '0');
        }

        if (value < 1 || value > maximum)
            return std::nullopt;

        return value;
    }

    std::string restoreBase64Plus (std::string text)
    {
        std::replace (text.begin(), text.end(), ' ', '+');
        return text;
    }
}
