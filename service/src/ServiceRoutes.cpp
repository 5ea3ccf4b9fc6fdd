/*
 * Decides from a request's head alone whether the service refuses it, then sends an accepted
 * request by path to the product feeds or the cloud script. checkHead runs first, with checkTarget
 * as one of its steps. route is meant only for heads that passed; a pending change it returns is
 * handed to write by the caller. route and write both run inside answeredSafely, so a
 * std::exception becomes a logged 500 instead of escaping.
 */
#include "ServiceRoutes.h"

#include "FormFields.h"
#include "NetworkAddress.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace
{
    constexpr std::string_view probePath = "/";
    constexpr std::string_view cloudScriptPath = "/Products/MRV-2/cloud/cloud.asp";
    constexpr std::string_view notificationsPath = "/check_notifications.asp";
    constexpr std::string_view versionPath = "/verifyversion.asp";

    constexpr std::string_view formContentType = "application/x-www-form-urlencoded";

    // Casting to unsigned char keeps bytes above 0x7f from reaching tolower as negative values,
    // which it does not accept.
    bool equalsIgnoringCase (std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;

        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower ((unsigned char) a[i]) != std::tolower ((unsigned char) b[i]))
                return false;

        return true;
    }

    // "application/x-www-form-urlencoded", in any case, with or without
    // parameters such as a charset.
    bool isFormContentType (std::string_view contentType)
    {
        // With no ';' the whole string is the media type. "Application/X-WWW-Form-Urlencoded ;
        // charset=utf-8" trims to the bare type and matches.
        const auto mediaType = contentType.substr (0, contentType.find (';'));
        const auto last = mediaType.find_last_not_of (" \t");
        // An empty or all-blank media type leaves last at npos and is not a form.
        return last != std::string_view::npos && equalsIgnoringCase (mediaType.substr (0, last + 1), formContentType);
    }

    // A client's text for the operator's log: printable ASCII only, short.
    std::string loggable (std::string_view text)
    {
        constexpr std::size_t maximumChars = 80;
        std::string clean;

        // A byte outside 0x20..0x7e becomes '?', whether char is signed or not, and "..." marks
        // text cut at 80 characters.
        for (const char c : text.substr (0, maximumChars))
            clean += (c >= 0x20 && c < 0x7f) ? c : '?';

        return clean + (text.size() > maximumChars ? "..." : "");
    }

    ServiceReply refusal (int status, const char* text)
    {
        return ServiceReply::text (text, status);
    }

    // Whatever fails inside is logged for the operator and answered with a fixed text.
    template <typename Handler>
    auto answeredSafely (Handler&& handler) -> decltype (handler())
    {
        try
        {
            // The handler's return type is kept, so route yields an Answer and write a
            // ServiceReply. internalError's ServiceReply converts to both.
            return handler();
        }
        catch (const std::exception& failure)
        {
            std::cerr << "mrv-service: " << failure.what() << std::endl;
            return ServiceReply::internalError();
        }
    }
}

// The references are kept, so cloud and feeds must outlive this object.
ServiceRoutes::ServiceRoutes (CloudScript& cloudToUse, ProductFeeds& feedsToUse) : cloud (cloudToUse), feeds (feedsToUse)
{
}

std::string_view ServiceRoutes::pathOf (std::string_view target)
{
    // "/verifyversion.asp?PID=3" gives "/verifyversion.asp"; a target with neither '?' nor '#' is
    // returned whole.
    return target.substr (0, target.find_first_of ("?#"));
}

std::optional<ServiceReply> ServiceRoutes::checkTarget (std::string_view target)
{
    const auto queryStart = target.find ('?');

    if (queryStart == std::string_view::npos)
        return std::nullopt;

    // With no '#', npos minus the offset still exceeds the remaining length, and substr clips the
    // query to the end of the target.
    const auto query = target.substr (queryStart + 1, target.find ('#', queryStart) - queryStart - 1);

    // Each '&' adds one argument, empty ones included: "?a=1&&b" counts 3 and a bare "?" counts 1.
    if ((std::size_t) std::count (query.begin(), query.end(), '&') + 1 > maximumQueryArguments)
        return refusal (414, "Too many query arguments.");

    return std::nullopt;
}

std::optional<ServiceReply> ServiceRoutes::checkHead (const RequestHead& head) const
{
    // The length test comes first, so the '&' count in checkTarget scans at most
    // maximumTargetBytes.
    if (head.target.size() > maximumTargetBytes)
        return refusal (414, "Address too long.");

    if (auto tooMany = checkTarget (head.target))
        return tooMany;

    if (head.headerLines > maximumHeaderLines)
        return refusal (431, "Request header too large.");

    const auto path = pathOf (head.target);
    const bool isCloud = path == cloudScriptPath;
    const bool isKnown = isCloud || path == probePath || path == notificationsPath || path == versionPath;
    const bool isGet = head.method == "GET";
    const bool isHead = head.method == "HEAD";
    const bool isPost = head.method == "POST";

    // Unknown paths and unsupported methods get the same 404. POST is admitted only on the cloud
    // script, so a POST to a feed is also 404.
    if (! isKnown || ! (isGet || isHead || (isPost && isCloud)))
        return refusal (404, "Not found.");

    if (isHead && isCloud)
    {
        auto reply = refusal (405, "Method not allowed.");
        reply.allow = "GET, POST";
        return reply;
    }

    // A compressed body would be inflated before any limit applies.
    if (! head.contentEncoding.empty() && ! equalsIgnoringCase (head.contentEncoding, "identity"))
        return refusal (415, "Unsupported content encoding.");

    // A chunked body counts even without a Content-Length; a declared length of 0 counts as no
    // body.
    const bool hasBody = head.chunked || head.contentLength.value_or (0) > 0;

    if (! isPost)
        return hasBody ? std::optional<ServiceReply> (ServiceReply::badRequest()) : std::nullopt;

    // Only a declared length is tested here; a chunked body declares none and passes this test.
    if (head.contentLength.value_or (0) > maximumBodyBytes)
        return refusal (413, "Request too large.");

    // A POST with no Content-Type passes. Any other non-form type is logged with the client's
    // address and the sanitised type.
    if (! head.contentType.empty() && ! isFormContentType (head.contentType))
    {
        std::cerr << "mrv-service: refused a POST from " << head.clientAddress << " with content type \""
                  << loggable (head.contentType) << "\"" << std::endl;
        return ServiceReply::badRequest();
    }

    return std::nullopt;
}

CloudScript::Answer ServiceRoutes::route (const RequestHead& head, std::string_view body, const CloudScript::ReplyRoom& room)
{
    return answeredSafely ([&]() -> CloudScript::Answer
    {
        // Only the paths checkHead admits arrive here, so what remains after the three feeds is
        // the cloud script. A POST saves the body, counted against the client's limit key; a GET
        // answers from the query, asking room for space.
        const auto path = pathOf (head.target);

        if (path == probePath)
            return ServiceReply::text ("MRV-II service\n");

        if (path == notificationsPath)
            return feeds.notifications();

        if (path == versionPath)
            return feeds.latestVersion (formFields::queryOf (head.target));

        if (head.method == "POST")
            return cloud.answerPost (body, networkAddress::limitKeyOf (head.clientAddress));

        return cloud.answerGet (formFields::queryOf (head.target), room);
    });
}

ServiceReply ServiceRoutes::write (CloudScript::PendingWrite change)
{
    return answeredSafely ([&] { return cloud.write (std::move (change)); });
}
