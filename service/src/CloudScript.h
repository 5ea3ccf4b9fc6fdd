#pragma once

#include "FormFields.h"
#include "ListSelection.h"
#include "SaveRateLimiter.h"
#include "ServiceDatabase.h"
#include "ServiceReply.h"
#include "UploadQuotas.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>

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
// budget, or on a full disk, only uploads are refused (507). A save or a
// deletion that another program keeps from the database for longer than a
// writer waits gets 503 (busy). An upload that is not stored in the end
// (507, 503, or never written) uses up no quota.
//
// Saves and deletions are answered in two steps: the checks (answerGet,
// answerPost) give a PendingWrite, and write() makes the change, so that
// the service can run every change on one thread of its own.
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
    // bytes. Their files past it are left out, and networks take turns
    // (ListSelection), so that nobody pushes everyone else's files off the
    // list by sharing many, or files with long names, from many addresses.
    // A list chooses among the newest maximumScannedFiles and shows what it
    // chose newest first.
    using ListShare = ListSelection::Share;

    static constexpr ListShare deviceListShare { 100, maximumListBytes / 32 };
    static constexpr ListShare addressListShare { 200, maximumListBytes / 16 };
    static constexpr ListShare networkListShare { 400, maximumListBytes / 8 };
    static constexpr std::int64_t maximumScannedFiles = 10 * maximumListedFiles;

    static constexpr std::int64_t defaultMaximumDatabaseBytes = std::int64_t (4096) * 1024 * 1024;

    using SecondsClock = std::function<std::int64_t()>;

    CloudScript (ServiceDatabase& database, SaveRateLimiter& saveLimiter, UploadQuotas& quotas,
                 std::int64_t maximumDatabaseBytes = defaultMaximumDatabaseBytes, SecondsClock now = {});

    // A save or a deletion that has passed every check, to be made by
    // write(). A save holds what it took of its sender's quotas and burst
    // limit; dropped without being written (too busy, the service
    // stopping), it gives them back.
    class PendingWrite
    {
    public:
        PendingWrite (PendingWrite&&) noexcept;
        PendingWrite& operator= (PendingWrite&&) = delete;
        ~PendingWrite();

    private:
        friend class CloudScript;
        explicit PendingWrite (CloudScript&);
        void settle() noexcept { script = nullptr; }

        CloudScript* script;   // null once settled (stored, or moved from)
        bool isSave = false;
        std::string ownerKey, userName;
        ServiceDatabase::NewFile file;
        std::int64_t fileId = 0;        // a deletion's
        std::int64_t uploadBytes = 0;   // a save's, as its quotas counted them
        UploadQuotas::Clock::time_point quotaTakenAt;
    };

    // The reply, or the change that makes it.
    using Answer = std::variant<ServiceReply, PendingWrite>;

    // Sets memory aside for a reply before it is made, once its size is
    // known (a download's from the database before it is read, a list's
    // once its files are chosen), each kind from a share of its own; false
    // when there is no room, and the request then gets 503. Empty: always
    // room.
    enum class ReplyKind
    {
        list,
        download
    };
    using ReplyRoom = std::function<bool (ReplyKind, std::size_t replyBytes)>;

    Answer answerGet (std::string_view query, const ReplyRoom& room = {});

    // clientAddress: the limit key of the address the upload came from.
    Answer answerPost (std::string_view body, const std::string& clientAddress = {});

    // Makes the change and gives its reply; one change at a time is best
    // (each waits for the database's one writer anyway).
    ServiceReply write (PendingWrite);

    // Both steps at once.
    ServiceReply handleGet (std::string_view query);
    ServiceReply handlePost (std::string_view body, const std::string& clientAddress = {});

    // "d/m/yyyy" of a UTC time, without leading zeros, as lists show dates.
    static std::string dateText (std::int64_t secondsSince1970);
    static void appendDateText (std::string& out, std::int64_t secondsSince1970);

private:
    ServiceReply find (const formFields::Fields&);
    ServiceReply list (const formFields::Fields&, const ReplyRoom&);
    ServiceReply load (const formFields::Fields&, const ReplyRoom&);
    Answer remove (const formFields::Fields&);
    Answer save (formFields::Fields&, const std::string& clientAddress);
    ServiceReply storeFile (PendingWrite&);
    ServiceReply deleteFile (const PendingWrite&);
    void giveBack (const PendingWrite&);
    ServiceReply settle (Answer);

    ServiceDatabase& database;
    SaveRateLimiter& saveLimiter;
    UploadQuotas& quotas;
    const std::int64_t maximumDatabaseBytes;
    SecondsClock now;
};
