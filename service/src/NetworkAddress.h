#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

// Client addresses as the service keeps them: numeric text in one spelling
// (an IPv4 address inside IPv6 is written as IPv4), so that one client is
// never two, and the key its per-address limits count under.
namespace networkAddress
{
    // The numeric text of a socket address; empty for anything but IPv4 and IPv6.
    std::string textOf (const sockaddr* address);

    // The one spelling of an address written as text; nullopt when the text
    // is not a plain IPv4 or IPv6 address (no names, ports or zones).
    std::optional<std::string> canonical (std::string_view text);

    // What per-address limits count under: the address itself for IPv4; for
    // IPv6 its /64 network, the block one home or host is usually given.
    std::string limitKeyOf (const std::string& canonicalAddress);

    // The network an address (or a limit key) belongs to, as providers hand
    // them out: the /24 of an IPv4 address, the /48 of an IPv6 one. Shares
    // of what everyone may use are counted per network too, so that one
    // network's many addresses count as a few. Empty for an empty key.
    std::string networkKeyOf (const std::string& addressOrLimitKey);

    // The client a trusted proxy names in X-Forwarded-For: the last entry of
    // the list (the one the proxy itself wrote; entries before it come from
    // the client and prove nothing). nullopt when that entry is not an address.
    std::optional<std::string> forwardedClient (std::string_view headerValue);
}
