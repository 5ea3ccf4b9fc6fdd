#include "ServiceRoutes.h"
#include "service/ServiceTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    RequestHead head (std::string method, std::string target)
    {
        RequestHead request;
        request.method = std::move (method);
        request.target = std::move (target);
        request.clientAddress = "127.0.0.1";
        return request;
    }

    RequestHead post (std::string contentType, std::uint64_t length)
    {
        auto request = head ("POST", serviceTest::cloudPath);
        request.contentType = std::move (contentType);
        request.contentLength = length;
        return request;
    }
}

TEST (ServiceRoutes, HeadsAreCheckedBeforeAnyBodyIsRead)
{
    serviceTest::ScratchDirectory scratch;
    ServiceDatabase database (scratch.file ("service.db"));
    SaveRateLimiter limiter;
    UploadQuotas quotas;
    CloudScript cloud (database, limiter, quotas);
    ProductFeeds feeds (database);
    const ServiceRoutes routes (cloud, feeds);

    const std::string cloudPath = serviceTest::cloudPath;
    auto tooManyLines = head ("GET", "/");
    tooManyLines.headerLines = ServiceRoutes::maximumHeaderLines + 1;
    auto compressed = post ("application/x-www-form-urlencoded", 10);
    compressed.contentEncoding = "gzip";
    auto getWithBody = head ("GET", cloudPath + "?a=list&ftp=1");
    getWithBody.contentLength = 5;
    auto chunkedGet = head ("GET", "/");
    chunkedGet.chunked = true;

    struct Case { const char* why; RequestHead request; int status; };   // 0: read on
    const Case cases[] = {
        { "probe",                        head ("GET", "/"),                                     0 },
        { "probe by HEAD",                head ("HEAD", "/"),                                    0 },
        { "feeds by HEAD",                head ("HEAD", "/check_notifications.asp"),             0 },
        { "cloud script by HEAD",         head ("HEAD", cloudPath + "?a=del&fid=1&did=x"),       405 },
        { "cloud script by GET",          head ("GET", cloudPath + "?a=list&ftp=1"),             0 },
        { "unknown path",                 head ("GET", "/Products/"),                            404 },
        { "path with a fragment only",    head ("GET", "/#x"),                                   0 },
        { "PUT",                          head ("PUT", cloudPath),                               404 },
        { "POST elsewhere",               head ("POST", "/"),                                    404 },
        { "address too long",             head ("GET", "/?" + std::string (9000, 'x')),          414 },
        { "too many header lines",        tooManyLines,                                          431 },
        { "form",                         post ("application/x-www-form-urlencoded", 10),        0 },
        { "form, charset, other case",    post ("Application/X-WWW-Form-Urlencoded; charset=UTF-8", 10), 0 },
        { "no content type",              post ("", 10),                                         0 },
        { "multipart",                    post ("multipart/form-data; boundary=x", 10),          400 },
        { "JSON",                         post ("application/json", 10),                         400 },
        { "body over the limit",          post ("application/x-www-form-urlencoded", ServiceRoutes::maximumBodyBytes + 1), 413 },
        { "compressed",                   compressed,                                            415 },
        { "GET with a body",              getWithBody,                                           400 },
        { "GET with a chunked body",      chunkedGet,                                            400 },
    };

    for (const auto& c : cases)
    {
        const auto refusal = routes.checkHead (c.request);
        EXPECT_EQ (refusal ? refusal->status : 0, c.status) << c.why;

        if (refusal)
        {
            EXPECT_LT (refusal->body.size(), 100u) << c.why;
            EXPECT_EQ (refusal->allow.empty(), refusal->status != 405) << c.why;
        }
    }
}
