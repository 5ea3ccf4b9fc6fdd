/*
 * Checks networkAddress: its canonical spellings, the limit and network keys drawn from them, and
 * which forwarded entry counts as the client.
 */
#include "NetworkAddress.h"

#include <gtest/gtest.h>

TEST (NetworkAddress, OneSpellingPerAddressAndItsLimitKey)
{
    struct Case { const char* text; const char* canonical; const char* limitKey; };
    // IPv4-mapped IPv6 becomes plain IPv4, and IPv6 is lower-cased with the first of two equally
    // long zero runs compressed; an IPv6 limit key is its /64, an IPv4 one the address itself.
    const Case cases[] = {
        { "127.0.0.1",                    "127.0.0.1",       "127.0.0.1" },
        { "::ffff:203.0.113.7",           "203.0.113.7",     "203.0.113.7" },
        { "2001:DB8:0:0:1::1",            "2001:db8::1:0:0:1", "2001:db8::/64" },
        { "2001:db8:aa:bb:cc:dd:ee:ff",   "2001:db8:aa:bb:cc:dd:ee:ff", "2001:db8:aa:bb::/64" },
    };

    for (const auto& c : cases)
    {
        const auto canonical = networkAddress::canonical (c.text);
        ASSERT_TRUE (canonical) << c.text;
        EXPECT_EQ (*canonical, c.canonical) << c.text;
        EXPECT_EQ (networkAddress::limitKeyOf (*canonical), c.limitKey) << c.text;
    }

    struct NetworkCase { const char* key; const char* network; };
    // IPv4 groups by /24 and IPv6 by /48, whether from a /64 key or a full address; an empty key
    // gives an empty network.
    const NetworkCase networks[] = {
        { "203.0.113.7",         "203.0.113.0/24" },
        { "2001:db8:aa:bb::/64", "2001:db8:aa::/48" },
        { "2001:db8::1:0:0:1",   "2001:db8::/48" },
        { "",                    "" },
    };

    for (const auto& c : networks)
        EXPECT_EQ (networkAddress::networkKeyOf (c.key), c.network) << c.key;

    for (const char* notAnAddress : { "", "localhost", "127.0.0.1:80", "fe80::1%eth0", "1.2.3", " 1.2.3.4", "1.2.3.4.5" })
        EXPECT_FALSE (networkAddress::canonical (notAnAddress)) << notAnAddress;
}

TEST (NetworkAddress, ForwardedClientIsTheEntryTheProxyWrote)
{
    EXPECT_EQ (networkAddress::forwardedClient ("203.0.113.7"), "203.0.113.7");
    // Whatever the client wrote itself comes first and proves nothing.
    EXPECT_EQ (networkAddress::forwardedClient ("10.0.0.1, 198.51.100.2 , 203.0.113.7"), "203.0.113.7");
    // Only the last entry counts, so if it is not an address there is no client.
    EXPECT_FALSE (networkAddress::forwardedClient ("203.0.113.7, unknown"));
    EXPECT_FALSE (networkAddress::forwardedClient (""));
}
