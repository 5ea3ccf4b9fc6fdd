/*
 * Turns socket addresses and address texts into one spelling, and derives the keys that limits
 * count under. Each address is parsed with inet_pton and written back with inet_ntop, so texts
 * that differ only in form come out alike, and an IPv4 address mapped into IPv6 is written as
 * IPv4. networkOf masks the parsed bytes to a prefix to name a /24, /48 or /64 network.
 */
#include "NetworkAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace networkAddress
{
    namespace
    {
        std::string textOfIPv4 (const in_addr& address)
        {
            char text[INET_ADDRSTRLEN] = {};
            return inet_ntop (AF_INET, &address, text, sizeof (text)) != nullptr ? text : std::string();
        }

        std::string textOfIPv6 (const in6_addr& address)
        {
            // The mapped IPv4 address sits in the last four of the sixteen bytes.
            if (IN6_IS_ADDR_V4MAPPED (&address))
            {
                in_addr inner {};
                std::memcpy (&inner, address.s6_addr + 12, sizeof (inner));
                return textOfIPv4 (inner);
            }

            char text[INET6_ADDRSTRLEN] = {};
            return inet_ntop (AF_INET6, &address, text, sizeof (text)) != nullptr ? text : std::string();
        }

        // The network of `prefixBits` bits that a numeric address (IPv4 or
        // IPv6) belongs to, as "address/bits"; nullopt for anything else.
        std::optional<std::string> networkOf (const std::string& address, int prefixBits)
        {
            const auto clearAfter = [prefixBits] (unsigned char* bytes, std::size_t size)
            {
                for (std::size_t i = 0; i < size; ++i)
                {
                    // The bits of byte i still inside the prefix. With prefix 20, bytes 0 and 1
                    // keep 8, byte 2 keeps 4 and byte 3 none; the mask 0xff00 >> keptBits, cut to
                    // a byte, is then 0xff, 0xf0 and 0x00.
                    const int keptBits = std::clamp (prefixBits - (int) i * 8, 0, 8);
                    bytes[i] &= (unsigned char) (0xff00 >> keptBits);
                }
            };

            in_addr v4 {};
            in6_addr v6 {};

            if (inet_pton (AF_INET, address.c_str(), &v4) == 1)
            {
                // s_addr is in network order, so byte 0 is the address's first octet and the
                // prefix is cleared from the right place.
                clearAfter (reinterpret_cast<unsigned char*> (&v4.s_addr), sizeof (v4.s_addr));
                return textOfIPv4 (v4) + "/" + std::to_string (prefixBits);
            }

            if (inet_pton (AF_INET6, address.c_str(), &v6) == 1)
            {
                clearAfter (v6.s6_addr, sizeof (v6.s6_addr));
                return textOfIPv6 (v6) + "/" + std::to_string (prefixBits);
            }

            return std::nullopt;
        }

        std::string_view trimmed (std::string_view text)
        {
            // Spaces and tabs are trimmed from both ends; text made only of them gives empty.
            const auto first = text.find_first_not_of (" \t");

            if (first == std::string_view::npos)
                return {};

            return text.substr (first, text.find_last_not_of (" \t") - first + 1);
        }
    }

    std::string textOf (const sockaddr* address)
    {
        if (address == nullptr)
            return {};

        if (address->sa_family == AF_INET)
            return textOfIPv4 (reinterpret_cast<const sockaddr_in*> (address)->sin_addr);

        if (address->sa_family == AF_INET6)
            return textOfIPv6 (reinterpret_cast<const sockaddr_in6*> (address)->sin6_addr);

        return {};
    }

    std::optional<std::string> canonical (std::string_view text)
    {
        // Text as long as INET6_ADDRSTRLEN cannot be an address, so it is refused before the copy,
        // which gives inet_pton the terminating NUL a string_view lacks.
        if (text.empty() || text.size() >= INET6_ADDRSTRLEN)
            return std::nullopt;

        const std::string terminated (text);
        in_addr v4 {};
        in6_addr v6 {};

        if (inet_pton (AF_INET, terminated.c_str(), &v4) == 1)
            return textOfIPv4 (v4);

        if (inet_pton (AF_INET6, terminated.c_str(), &v6) == 1)
            return textOfIPv6 (v6);

        return std::nullopt;
    }

    std::string limitKeyOf (const std::string& canonicalAddress)
    {
        // No colon means IPv4, which is counted under the address itself.
        if (canonicalAddress.find (':') == std::string::npos)
            return canonicalAddress;

        // Falls back to the text itself when it does not parse.
        return networkOf (canonicalAddress, 64).value_or (canonicalAddress);
    }

    std::string networkKeyOf (const std::string& addressOrLimitKey)
    {
        // Drops a "/bits" suffix, so a /64 limit key yields the same /48 its address would.
        const auto address = addressOrLimitKey.substr (0, addressOrLimitKey.find ('/'));
        const bool isIPv6 = address.find (':') != std::string::npos;
        // A key that does not parse, such as an empty one, comes back unchanged.
        return networkOf (address, isIPv6 ? 48 : 24).value_or (addressOrLimitKey);
    }

    std::optional<std::string> forwardedClient (std::string_view headerValue)
    {
        const auto lastComma = headerValue.rfind (',');
        // Without a comma the whole value is the one entry; an entry with a port or a name fails
        // canonical() and gives nullopt.
        const auto last = lastComma == std::string_view::npos ? headerValue : headerValue.substr (lastComma + 1);
        return canonical (trimmed (last));
    }
}
