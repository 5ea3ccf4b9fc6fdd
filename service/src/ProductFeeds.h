#pragma once

#include "ServiceDatabase.h"
#include "ServiceReply.h"

#include <string_view>

// The two feeds every copy of the product reads once per start: the
// notification list (all of it; the client picks what is meant for its
// product and system) and the latest version of a product ("PID" in the
// query; an empty body when the service knows none).
class ProductFeeds
{
public:
    static constexpr std::size_t maximumProductCodeChars = 16;

    explicit ProductFeeds (ServiceDatabase& database);

    ServiceReply notifications();
    ServiceReply latestVersion (std::string_view query);

private:
    ServiceDatabase& database;
};
