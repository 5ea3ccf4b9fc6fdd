#pragma once

#include "FormFields.h"
#include "SaveRateLimiter.h"
#include "ServiceDatabase.h"
#include "ServiceReply.h"

#include <cstdint>
#include <functional>
#include <string_view>

// The cloud script: find, list, load and del as GET queries, save as a POST
// form. Every field is checked against the limits below before it reaches
// the database; a request that fails a check gets 400 and changes nothing.
//
// Privacy: a list shows each file's uploader's device id only to that
// uploader (the list request's own "did"); everyone else sees
// otherUploaderDeviceId. Deleting needs the uploader's device id.
//
// Any thread; the database and the rate limiter carry their own locks.
class CloudScript
{
public:
    // Code points for texts, characters for Base64.
    static constexpr std::size_t minimumDeviceIdChars = 16;
    static constexpr std::size_t maximumDeviceIdChars = 256;
    // A find reply longer than this, or holding "<" or ">", reads as a
    // failure at the client, so no user name may be stored like that.
    static constexpr std::size_t maximumUserNameChars = 32;
    static constexpr std::size_t maximumFileNameChars = 256;
    static constexpr std::size_t maximumDescriptionChars = 1024;
    static constexpr std::size_t maximumDataChars = 1024 * 1024;
    static constexpr int firstFileType = 1;
    static constexpr int lastFileType = 5;
    static constexpr std::int64_t maximumFileId = std::int64_t (1) << 53;

    static constexpr const char* otherUploaderDeviceId = "other";

    using SecondsClock = std::function<std::int64_t()>;

    CloudScript (ServiceDatabase& database, SaveRateLimiter& saveLimiter, SecondsClock now = {});

    ServiceReply handleGet (std::string_view query);
    ServiceReply handlePost (std::string_view body);

    // "d/m/yyyy" of a UTC time, without leading zeros, as lists show dates.
    static std::string dateText (std::int64_t secondsSince1970);
    static void appendDateText (std::string& out, std::int64_t secondsSince1970);

private:
    ServiceReply find (const formFields::Fields&);
    ServiceReply list (const formFields::Fields&);
    ServiceReply load (const formFields::Fields&);
    ServiceReply remove (const formFields::Fields&);
    ServiceReply save (const formFields::Fields&);

    ServiceDatabase& database;
    SaveRateLimiter& saveLimiter;
    SecondsClock now;
};
