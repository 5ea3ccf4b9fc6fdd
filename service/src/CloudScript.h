#pragma once

#include "FormFields.h"
#include "SaveRateLimiter.h"
#include "ServiceDatabase.h"
#include "ServiceReply.h"
#include "UploadQuotas.h"

#include <atomic>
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
// Uploads pass the device's burst limiter, then the quotas of the device, of
// the address it came from, of its network and of the whole service, then
// the database's size budget; a refused upload changes nothing, and past the
// budget, or on a full disk, only uploads are refused (507).
//
// Any thread; the database, the limiter and the quotas carry their own locks.
class CloudScript
{
public:
    // A device id is the standard Base64 of exactly this many random bytes,
    // in its one canonical spelling (two spellings are never two devices).
    static constexpr std::size_t deviceIdBytes = 32;
    // Code points for texts, characters for Base64.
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

    // A list holds the newest files of its type, at most this many and never
    // more bytes than this, whatever the names: the instrument reads no reply
    // above 4 MB, and a list it cannot read shows nobody anything.
    static constexpr std::int64_t maximumListedFiles = 2000;
    static constexpr std::size_t maximumListBytes = 2 * 1024 * 1024;

    // What one sender may fill of a list: a device, an address and a
    // network (an IPv4 /24, an IPv6 /48) each at most this many entries and
    // bytes. Their files past it are left out, so that nobody pushes
    // everyone else's files off the list by sharing many, or files with
    // long names. A list looks through at most maximumScannedFiles of the
    // newest to fill itself.
    struct ListShare
    {
        std::int64_t files;
        std::size_t bytes;
    };

    static constexpr ListShare deviceListShare { 100, maximumListBytes / 32 };
    static constexpr ListShare addressListShare { 200, maximumListBytes / 16 };
    static constexpr ListShare networkListShare { 400, maximumListBytes / 8 };
    static constexpr std::int64_t maximumScannedFiles = 10 * maximumListedFiles;

    static constexpr std::int64_t defaultMaximumDatabaseBytes = std::int64_t (4096) * 1024 * 1024;

    // Saves wait for each other (one writer at a time, each synced to disk)
    // on the server's threads: past this many at once, one more is answered
    // "busy" at once, so that a crowd of uploads never takes every thread
    // from lists and downloads.
    static constexpr int maximumSavesAtOnce = 2;

    using SecondsClock = std::function<std::int64_t()>;

    CloudScript (ServiceDatabase& database, SaveRateLimiter& saveLimiter, UploadQuotas& quotas,
                 std::int64_t maximumDatabaseBytes = defaultMaximumDatabaseBytes, SecondsClock now = {});

    ServiceReply handleGet (std::string_view query);

    // clientAddress: the limit key of the address the upload came from.
    ServiceReply handlePost (std::string_view body, const std::string& clientAddress = {});

    // "d/m/yyyy" of a UTC time, without leading zeros, as lists show dates.
    static std::string dateText (std::int64_t secondsSince1970);
    static void appendDateText (std::string& out, std::int64_t secondsSince1970);

private:
    ServiceReply find (const formFields::Fields&);
    ServiceReply list (const formFields::Fields&);
    ServiceReply load (const formFields::Fields&);
    ServiceReply remove (const formFields::Fields&);
    ServiceReply save (const formFields::Fields&, const std::string& clientAddress);

    ServiceDatabase& database;
    SaveRateLimiter& saveLimiter;
    UploadQuotas& quotas;
    const std::int64_t maximumDatabaseBytes;
    SecondsClock now;
    std::atomic<int> savesUnderWay { 0 };
};
