#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Every field a client sends is hostile until these say otherwise.
namespace fieldChecks
{
    // Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
    bool isValidUtf8 (std::string_view text);

    // Valid UTF-8 of minChars..maxChars code points, none of them a control
    // character or a code point that XML 1.0 cannot carry, so that the text
    // can go into a reply's attributes as it stands (escaped).
    bool isCleanText (std::string_view text, std::size_t minChars, std::size_t maxChars);

    // Standard Base64 (alphabet with "+" and "/", "=" padding to a multiple
    // of four characters) of minChars..maxChars characters.
    bool isBase64 (std::string_view text, std::size_t minChars, std::size_t maxChars);

    // The one spelling standard Base64 gives exactly `bytes` bytes: padded
    // with "=" to a multiple of four, and the bits the last character carries
    // past the data all zero. Any other text that decodes to the same bytes
    // is refused, so that one value never has two spellings.
    bool isCanonicalBase64 (std::string_view text, std::size_t bytes);

    // Decimal digits only (no sign, no spaces), 1..maximum.
    std::optional<std::int64_t> parsePositiveInteger (std::string_view text, std::int64_t maximum);

    // A device id as it arrives. Base64 holds no spaces, but "+" becomes one
    // on the way: a form decoder reads a raw "+" as a space, and the client's
    // URL class does the same to the query before it escapes it again.
    std::string restoreBase64Plus (std::string text);
}
