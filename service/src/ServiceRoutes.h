#pragma once

#include "CloudScript.h"
#include "ProductFeeds.h"
#include "ServiceReply.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the HTTP side knows of a request once its head is in.
struct RequestHead
{
    std::string method;
    std::string target;                  // as sent: path, "?", query
    std::string contentType, contentEncoding;
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;
    std::size_t headerLines = 0;
    std::string clientAddress;           // whom quotas count it for
};

// The service's addresses, and the pure handlers behind them. It answers
// exactly these and nothing else (404, no listings):
//   GET  /                                    the probe: 200 while serving
//   GET  /Products/MRV-2/cloud/cloud.asp?...  find, list, load, del
//   POST /Products/MRV-2/cloud/cloud.asp      save (a form body)
//   GET  /check_notifications.asp             the notification list
//   GET  /verifyversion.asp?PID=...           the latest version of a product
// HEAD is answered where a GET changes nothing (the probe and the feeds); on
// the cloud script, where a GET may delete, it gets 405.
//
// A head is checked before any body is read: an address over
// maximumTargetBytes or with more than maximumQueryArguments arguments gets
// 414, more than maximumHeaderLines header lines 431,
// a compressed body 415, a body over maximumBodyBytes 413, a body of any type
// but a form, or a body on anything but a save, 400. Any failure inside gets
// 500 with a fixed text; the detail goes to stderr. Any thread.
class ServiceRoutes
{
public:
    static constexpr std::size_t maximumTargetBytes = 8192;
    static constexpr std::size_t maximumHeaderLines = 64;
    // The instrument's requests carry four at most.
    static constexpr std::size_t maximumQueryArguments = 32;
    static constexpr std::size_t maximumBodyBytes = 4 * 1024 * 1024;

    ServiceRoutes (CloudScript& cloud, ProductFeeds& feeds);

    // A refusal, or nullopt when the body (if any) is to be read.
    std::optional<ServiceReply> checkHead (const RequestHead& head) const;

    // The part of checkHead that needs only the target, as sent: a refusal
    // for too many query arguments (every "&" counts, empty ones too).
    static std::optional<ServiceReply> checkTarget (std::string_view target);

    // The answer to a request whose head passed checkHead: its reply, or
    // for a save or a deletion that passed its checks, the change to make
    // with write() (on the thread that writes). A download asks `room` for
    // its bytes before it is read, a list before it is written.
    CloudScript::Answer route (const RequestHead& head, std::string_view body, const CloudScript::ReplyRoom& room = {});
    ServiceReply write (CloudScript::PendingWrite change);

    static std::string_view pathOf (std::string_view target);

private:
    CloudScript& cloud;
    ProductFeeds& feeds;
};
