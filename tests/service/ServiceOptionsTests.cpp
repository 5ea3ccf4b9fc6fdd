#include "ServiceOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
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

    const auto chosen = parse ({ "--trust-proxy", "::ffff:127.0.0.1", "--max-db-mb", "512", "--max-connections", "300",
                                 "--max-connections-per-address", "8", "--uploads-per-hour", "50", "--uploads-per-day", "400" }, error);
    ASSERT_TRUE (chosen) << error;
    EXPECT_EQ (chosen->trustedProxy, "127.0.0.1");
    EXPECT_EQ (chosen->maximumDatabaseMegabytes, 512);
    EXPECT_EQ (chosen->maximumConnections, 300);
    EXPECT_EQ (chosen->maximumConnectionsPerAddress, 8);
    EXPECT_EQ (chosen->uploadsPerHour, 50);
    EXPECT_EQ (chosen->uploadsPerDay, 400);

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
        error.clear();
        EXPECT_FALSE (parse (arguments, error)) << arguments[0];
        EXPECT_FALSE (error.empty()) << arguments[0];
    }
}
