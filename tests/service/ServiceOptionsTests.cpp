/*
 * Checks ServiceOptions::parse on argument lists. It covers the limits and the trusted proxy with
 * their defaults, and the operator's file-removal commands. Each option must fail with a message
 * when its value is missing, malformed or out of range.
 */
#include "ServiceOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Puts a program name in front and a --db path at the end, so each case lists only its own
    // options; parse fills error when it refuses.
    std::optional<ServiceOptions> parse (std::vector<const char*> arguments, std::string& error)
    {
        arguments.insert (arguments.begin(), "mrv-service");
        arguments.insert (arguments.end(), { "--db", "/tmp/unused.db" });
        return ServiceOptions::parse ((int) arguments.size(), arguments.data(), error);
    }
}

TEST (ServiceOptions, LimitsAndTheTrustedProxy)
{
    std::string error;
    const auto defaults = parse ({}, error);
    ASSERT_TRUE (defaults) << error;
    EXPECT_TRUE (defaults->trustedProxy.empty());
    EXPECT_EQ (defaults->maximumDatabaseMegabytes, 4096);

    // The proxy, given as IPv4-mapped IPv6, is kept in its canonical spelling, 127.0.0.1.
    const auto chosen = parse ({ "--trust-proxy", "::ffff:127.0.0.1", "--max-db-mb", "512", "--max-connections", "300",
                                 "--max-connections-per-address", "8", "--uploads-per-hour", "50", "--uploads-per-day", "400" }, error);
    ASSERT_TRUE (chosen) << error;
    EXPECT_EQ (chosen->trustedProxy, "127.0.0.1");
    EXPECT_EQ (chosen->maximumDatabaseMegabytes, 512);
    EXPECT_EQ (chosen->maximumConnections, 300);
    EXPECT_EQ (chosen->maximumConnectionsPerAddress, 8);
    EXPECT_EQ (chosen->uploadsPerHour, 50);
    EXPECT_EQ (chosen->uploadsPerDay, 400);

    // A host name, a missing value, zero or negative megabytes, a word, and a count too large are
    // each refused.
    const std::vector<std::vector<const char*>> refused {
        { "--trust-proxy", "proxy.example.org" },
        { "--trust-proxy" },
        { "--max-db-mb", "0" },
        { "--max-db-mb", "-5" },
        { "--max-connections", "lots" },
        { "--uploads-per-day", "99999999999" },
    };

    for (const auto& arguments : refused)
    {
        // Cleared first, so any message found belongs to this case alone.
        error.clear();
        EXPECT_FALSE (parse (arguments, error)) << arguments[0];
        EXPECT_FALSE (error.empty()) << arguments[0];
    }
}

TEST (ServiceOptions, FileRemovalCommands)
{
    std::string error;
    const auto byId = parse ({ "--remove-file", "42" }, error);
    ASSERT_TRUE (byId) << error;
    EXPECT_EQ (byId->command, ServiceOptions::Command::removeFile);
    EXPECT_EQ (byId->fileId, 42);

    // A device by the id the instrument keeps, or by the key the database keeps.
    const std::string deviceId = "YmVuY2htYXJrLWRldmljZS0wMDAwMDAwMDAwMDAwMDA=";
    const auto byDevice = parse ({ "--remove-files-of-device", deviceId.c_str() }, error);
    ASSERT_TRUE (byDevice) << error;
    // A device id is turned into a 64-character owner key, and that key passed back unchanged is
    // accepted as it is.
    EXPECT_EQ (byDevice->ownerKey.size(), 64u);
    const auto byKey = parse ({ "--remove-files-of-device", byDevice->ownerKey.c_str() }, error);
    ASSERT_TRUE (byKey) << error;
    EXPECT_EQ (byKey->ownerKey, byDevice->ownerKey);

    const auto byAge = parse ({ "--remove-files-older-than", "30" }, error);
    ASSERT_TRUE (byAge) << error;
    EXPECT_EQ (byAge->olderThanDays, 30);

    // Refused: a zero or non-numeric id, a device value that is neither an id nor a key, text
    // meant to break a statement, negative days, and a second removal option after the first.
    const std::vector<std::vector<const char*>> refused {
        { "--remove-file", "0" },
        { "--remove-file", "x" },
        { "--remove-files-of-device", "someone" },
        { "--remove-files-of-device", "'; DROP TABLE files; --" },
        { "--remove-files-older-than", "-1" },
        { "--remove-file", "1", "--remove-notification", "1" },
    };

    for (const auto& arguments : refused)
    {
        error.clear();
        EXPECT_FALSE (parse (arguments, error)) << arguments[0] << " " << arguments[1];
        EXPECT_FALSE (error.empty()) << arguments[0];
    }
}
