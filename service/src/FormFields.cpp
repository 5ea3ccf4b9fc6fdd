#include "FormFields.h"

namespace formFields
{
    namespace
    {
        int hexValue (char c)
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }

        std::optional<std::string> decode (std::string_view encoded)
        {
            std::string decoded;
            decoded.reserve (encoded.size());

            for (std::size_t i = 0; i < encoded.size(); ++i)
            {
                const char c = encoded[i];

                if (c == '+')
                {
                    decoded += ' ';
                }
                else if (c == '%')
                {
                    if (i + 2 >= encoded.size())
                        return std::nullopt;

                    const int high = hexValue (encoded[i + 1]);
                    const int low = hexValue (encoded[i + 2]);

                    if (high < 0 || low < 0)
                        return std::nullopt;

                    decoded += static_cast<char> ((high << 4) | low);
                    i += 2;
                }
                else
                {
                    decoded += c;
                }
            }

            return decoded;
        }
    }

    std::optional<Fields> parse (std::string_view encoded)
    {
        Fields fields;

        while (! encoded.empty())
        {
            const auto end = encoded.find ('&');
            const auto piece = encoded.substr (0, end);
            encoded = end == std::string_view::npos ? std::string_view() : encoded.substr (end + 1);

            if (piece.empty())
                continue;

            const auto equals = piece.find ('=');
            auto name = decode (piece.substr (0, equals));
            auto value = equals == std::string_view::npos ? std::optional<std::string> (std::string())
                                                          : decode (piece.substr (equals + 1));

            if (! name || ! value || name->empty() || fields.size() >= maximumFields)
                return std::nullopt;

            if (! fields.emplace (std::move (*name), std::move (*value)).second)
                return std::nullopt;
        }

        return fields;
    }

    std::string_view queryOf (std::string_view target)
    {
        const auto question = target.find ('?');

        if (question == std::string_view::npos)
            return {};

        auto query = target.substr (question + 1);
        return query.substr (0, query.find ('#'));
    }
}
