#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The named fields of a query string or of a form body
// (application/x-www-form-urlencoded), decoded: "+" becomes a space and
// "%" with two hexadecimal digits the byte they name. Nothing is accepted
// that a careful reader could take two ways: a "%" without two hexadecimal
// digits, a name given twice, an empty name, or more than maximumFields
// fields. A field without "=" has an empty value; the value runs from the
// first "=" to the next "&" (Base64 padding keeps its "=" characters).
namespace formFields
{
    using Fields = std::map<std::string, std::string, std::less<>>;

    constexpr std::size_t maximumFields = 16;

    std::optional<Fields> parse (std::string_view encoded);

    // The query of a request target ("/path?query#anchor"), or empty.
    std::string_view queryOf (std::string_view target);
}
