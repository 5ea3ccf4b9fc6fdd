/*
 * Answers the Cloud's form requests. GET asks to find a device's user name, list the files of a
 * type, load a file or delete one, and POST asks to save a file. Requests are parsed into fields
 * and checked. Reads are answered at once, while a save or a deletion comes back as a PendingWrite
 * inside an Answer, to be carried out later by write(). A PendingWrite for a save holds the
 * rate-limit token and upload quota taken for it, and gives both back when destroyed unless
 * storeFile settles it once the file is stored.
 */
#include "CloudScript.h"

#include "DeviceKey.h"
#include "FieldChecks.h"
#include "NetworkAddress.h"

#include <charconv>
#include <chrono>
#include <iostream>

namespace
{
    // The field's value, or null; a value of fields the caller may change can be moved from.
    template <typename Fields>
    auto field (Fields& fields, std::string_view name) -> decltype (&fields.begin()->second)
    {
        const auto found = fields.find (name);
        return found != fields.end() ? &found->second : nullptr;
    }

    // The device id of a request, restored and checked; empty when missing or malformed.
    std::string deviceIdOf (const formFields::Fields& fields)
    {
        const auto* raw = field (fields, "did");

        if (raw == nullptr)
            return {};

        // The raw value is restored before it is checked, and only a value that passes the
        // canonical Base64 check for deviceIdBytes bytes is returned; any failure gives the empty
        // string, which every caller treats as no device id.
        auto deviceId = fieldChecks::restoreBase64Plus (*raw);

        if (! fieldChecks::isCanonicalBase64 (deviceId, CloudScript::deviceIdBytes))
            return {};

        return deviceId;
    }

    // The file type of a request, or 0 when the field is missing, is not a positive integer within
    // lastFileType, or is below firstFileType; callers answer 0 with a bad request.
    int fileTypeOf (const formFields::Fields& fields)
    {
        const auto* raw = field (fields, "ftp");
        const auto type = raw != nullptr ? fieldChecks::parsePositiveInteger (*raw, CloudScript::lastFileType) : std::nullopt;
        return type && *type >= CloudScript::firstFileType ? (int) *type : 0;
    }

    // The file id of a request, or 0 when missing or not a positive integer within maximumFileId;
    // callers treat 0 as no id.
    std::int64_t fileIdOf (const formFields::Fields& fields)
    {
        const auto* raw = field (fields, "fid");
        const auto id = raw != nullptr ? fieldChecks::parsePositiveInteger (*raw, CloudScript::maximumFileId) : std::nullopt;
        return id.value_or (0);
    }

    // The 507 answer, shared by both budget checks of a save and by a disk-full failure while
    // storing.
    ServiceReply cloudIsFull()
    {
        return ServiceReply::text ("The Cloud is full for now: no new files can be shared. Please retry later.", 507);
    }

    // A device limit and the two network limits answer 429. The service-wide limit, and accepted
    // (which save never passes here), fall through to 503.
    ServiceReply quotaRefusal (UploadQuotas::Verdict verdict)
    {
        switch (verdict)
        {
            case UploadQuotas::Verdict::deviceQuotaFull:
                return ServiceReply::text ("This device has shared as many files as it may for now. Please retry later.", 429);
            case UploadQuotas::Verdict::addressQuotaFull:
            case UploadQuotas::Verdict::networkQuotaFull:
                return ServiceReply::text ("Too many uploads from your network. Please retry later.", 429);
            case UploadQuotas::Verdict::serviceQuotaFull:
            case UploadQuotas::Verdict::accepted:
                break;
        }

        return ServiceReply::text ("The Cloud takes no more uploads for now. Please retry later.", 503);
    }

    // deleted answers with plain text, notOwner with 403, and notFound, like any value not listed,
    // with 404.
    ServiceReply deletionReply (ServiceDatabase::DeleteResult result)
    {
        switch (result)
        {
            case ServiceDatabase::DeleteResult::deleted: return ServiceReply::text ("The file has been deleted from the Cloud.");
            case ServiceDatabase::DeleteResult::notOwner: return ServiceReply::text ("Only the user who shared this file can delete it.", 403);
            case ServiceDatabase::DeleteResult::notFound: break;
        }

        return ServiceReply::text ("No such file.", 404);
    }

    // One list entry, written out (ListText) or only measured (ListBytes)
    // by the very same steps, so that an entry is measured before it is
    // written and the two never differ.
    struct ListText
    {
        std::string& out;
        void operator() (std::string_view text) { out.append (text); }
        void escaped (std::string_view text) { appendXmlEscaped (out, text); }
    };

    struct ListBytes
    {
        std::size_t bytes = 0;
        void operator() (std::string_view text) { bytes += text.size(); }
        void escaped (std::string_view text) { bytes += xmlEscapedSize (text); }
    };

    // Writes one FILE element with its attributes in a fixed order. Only the three user texts and
    // the shown device id go through escaping; the id and the date are digits and slashes and are
    // written as they are.
    template <typename Output>
    void writeListEntry (Output& out, const ServiceDatabase::FileSummary& file, std::string_view idText,
                         std::string_view deviceIdShown, std::string_view dateText)
    {
        out ("  <FILE ID=\"");
        out (idText);
        out ("\" FileName=\"");
        out.escaped (file.fileName);
        out ("\" FileNotes=\"");
        out.escaped (file.fileNotes);
        out ("\" UserName=\"");
        out.escaped (file.userName);
        out ("\" DeviceID=\"");
        out.escaped (deviceIdShown);
        out ("\" Date=\"");
        out (dateText);
        out ("\"/>\n");
    }

    std::int64_t secondsNow()
    {
        // The default clock: whole seconds since 1970 from the system clock.
        return std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    }
}

// An empty clock is replaced by secondsNow, so now() can always be called.
CloudScript::CloudScript (ServiceDatabase& databaseToUse, SaveRateLimiter& limiter, UploadQuotas& quotasToUse,
                          std::int64_t maximumBytes, SecondsClock clock)
    : database (databaseToUse), saveLimiter (limiter), quotas (quotasToUse), maximumDatabaseBytes (maximumBytes),
      now (clock ? std::move (clock) : SecondsClock (secondsNow))
{
}

void CloudScript::appendDateText (std::string& out, std::int64_t secondsSince1970)
{
    // The civil date of a day count (days since 1 January 1970, proleptic
    // Gregorian), without the C library's time zone machinery: a list of
    // ten thousand files formats ten thousand dates.
    constexpr std::int64_t secondsPerDay = 86400;
    // Floor division, so that a moment before 1970 falls on the day before: -1 second gives day
    // -1, not day 0.
    const auto days = secondsSince1970 / secondsPerDay - (secondsSince1970 % secondsPerDay < 0 ? 1 : 0);

    const auto shifted = days + 719468;                                   // days since 1 March of year 0
    // Floor division again, for day counts before year 0; each era is 400 years of 146097 days.
    const auto era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const auto dayOfEra = shifted - era * 146097;
    // Worked through for 0 seconds: shifted 719468 gives era 4, dayOfEra 135080, yearOfEra 369,
    // dayOfYear 306, monthFromMarch 10, day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const auto monthFromMarch = (5 * dayOfYear + 2) / 153;
    const auto day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    // Counting months from March puts January and February at the end of the count, so they belong
    // to the next civil year, which the year line adds.
    const auto month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const auto year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    // Numbers are written without padding, so the text reads day/month/year, as in 1/1/1970.
    const auto appendNumber = [&out] (std::int64_t number)
    {
        char digits[24];
        const auto written = std::to_chars (digits, digits + sizeof (digits), number);
        out.append (digits, (std::size_t) (written.ptr - digits));
    };

    appendNumber (day);
    out += '/';
    appendNumber (month);
    out += '/';
    appendNumber (year);
}

// Returns a fresh string; list calls appendDateText instead, to reuse one buffer.
std::string CloudScript::dateText (std::int64_t secondsSince1970)
{
    std::string text;
    appendDateText (text, secondsSince1970);
    return text;
}

CloudScript::PendingWrite::PendingWrite (CloudScript& owner) : script (&owner)
{
}

// The moved-from write is settled, so what was taken is given back at most once, and only by this
// object. Such moves happen as an Answer carries the write on to write().
CloudScript::PendingWrite::PendingWrite (PendingWrite&& other) noexcept
    : script (other.script), isSave (other.isSave), ownerKey (std::move (other.ownerKey)), userName (std::move (other.userName)),
      file (std::move (other.file)), fileId (other.fileId), uploadBytes (other.uploadBytes), quotaTakenAt (other.quotaTakenAt)
{
    other.settle();
}

// A write still tied to its script gives back what it holds. So a save that is dropped unwritten,
// or that storeFile refuses, returns its quota.
CloudScript::PendingWrite::~PendingWrite()
{
    if (script != nullptr)
        script->giveBack (*this);
}

// Deletions take nothing, so only saves give back. The token goes to the save limiter, and the
// amount goes to the quotas with the time it was taken at.
void CloudScript::giveBack (const PendingWrite& write)
{
    if (! write.isSave)
        return;

    saveLimiter.giveBack (write.ownerKey);
    quotas.giveBack (write.ownerKey, write.file.sender, write.uploadBytes, write.quotaTakenAt);
}

// Dispatches on the action field a. An unparsable query, a missing action or an unknown one is a
// bad request. Only del can yield a PendingWrite; find, list and load are answered here.
CloudScript::Answer CloudScript::answerGet (std::string_view query, const ReplyRoom& room)
{
    const auto fields = formFields::parse (query);

    if (! fields)
        return ServiceReply::badRequest();

    const auto* action = field (*fields, "a");

    if (action == nullptr)
        return ServiceReply::badRequest();

    if (*action == "find") return find (*fields);
    if (*action == "list")
        return list (*fields, room);
    if (*action == "load")
        return load (*fields, room);
    if (*action == "del")  return remove (*fields);

    return ServiceReply::badRequest();
}

// POST accepts only save. The fields are not const because save moves texts out of them.
CloudScript::Answer CloudScript::answerPost (std::string_view body, const std::string& clientAddress)
{
    auto fields = formFields::parse (body);

    if (! fields)
        return ServiceReply::badRequest();

    const auto* action = field (*fields, "a");

    if (action != nullptr && *action == "save")
        return save (*fields, clientAddress);

    return ServiceReply::badRequest();
}

// change is owned here, so on every path out of this function, a return or a throw, its destructor
// gives back the quota unless storeFile settled it.
ServiceReply CloudScript::write (PendingWrite change)
{
    try
    {
        return change.isSave ? storeFile (change) : deleteFile (change);
    }
    catch (const ServiceDatabase::DatabaseError& failure)
    {
        // Only a busy database is turned into a reply; any other database failure propagates to
        // the caller.
        if (! failure.isBusy())
            throw;

        // Another program (an operator's command, a backup) held the
        // database: busy, as when the queue is; a save not made takes no quota.
        std::cerr << "mrv-service: a change waited too long for the database (" << failure.what() << ")" << std::endl;
        return ServiceReply::busy();
    }
}

// A PendingWrite is written at once; a ready reply is passed through.
ServiceReply CloudScript::settle (Answer answer)
{
    if (auto* change = std::get_if<PendingWrite> (&answer))
        return write (std::move (*change));

    return std::move (std::get<ServiceReply> (answer));
}

ServiceReply CloudScript::handleGet (std::string_view query)
{
    return settle (answerGet (query));
}

ServiceReply CloudScript::handlePost (std::string_view body, const std::string& clientAddress)
{
    return settle (answerPost (body, clientAddress));
}

ServiceReply CloudScript::find (const formFields::Fields& fields)
{
    const auto deviceId = deviceIdOf (fields);

    if (deviceId.empty())
        return ServiceReply::badRequest();

    // An unknown device gets an empty text, not an error.
    return ServiceReply::text (database.findUserName (deviceKeyFor (deviceId)).value_or (std::string()));
}

ServiceReply CloudScript::list (const formFields::Fields& fields, const ReplyRoom& room)
{
    const int fileType = fileTypeOf (fields);

    if (fileType == 0)
        return ServiceReply::badRequest();

    // Without a device id (or with one that is not) nobody's own id is shown.
    const auto requesterId = deviceIdOf (fields);
    // The requester's key serves only to show the requester's own device id on its own files.
    const auto requesterKey = requesterId.empty() ? std::string() : deviceKeyFor (requesterId);

    static constexpr std::string_view openingTag = "<FILELIST>\n";
    static constexpr std::string_view closingTag = "</FILELIST>\n";
    // The bytes of the list outside its entries. The selection gets the byte limit minus these, so
    // the framed list stays within maximumListBytes.
    const auto frameBytes = xmlDeclaration.size() + openingTag.size() + closingTag.size();

    // One entry, measured or written by the very same steps.
    std::string dateText;
    // dateText is one buffer shared by every call and cleared each time, so the many dates of a
    // list reuse it.
    const auto entryOf = [&] (const ServiceDatabase::FileSummary& file, auto& out)
    {
        char idDigits[24];
        const auto idEnd = std::to_chars (idDigits, idDigits + sizeof (idDigits), file.id).ptr;
        const std::string_view idText (idDigits, (std::size_t) (idEnd - idDigits));
        // Every other file shows otherUploaderDeviceId in place of its owner's id.
        const auto deviceIdShown = ! requesterKey.empty() && file.ownerKey == requesterKey ? std::string_view (requesterId)
                                                                                           : std::string_view (otherUploaderDeviceId);
        dateText.clear();
        appendDateText (dateText, file.uploadedSeconds);
        writeListEntry (out, file, idText, deviceIdShown, dateText);
    };

    // First which files to show, from their senders and sizes alone...
    ListSelection selection ({ maximumListedFiles, maximumListBytes - frameBytes }, deviceListShare, addressListShare, networkListShare);
    std::string network;

    // The first pass offers each of up to maximumScannedFiles newest files, with its measured
    // size, owner, sender and network, to a selection bound by the count and byte limits and the
    // per-device, per-address and per-network shares.
    database.forNewestFiles (fileType, maximumScannedFiles, [&] (const ServiceDatabase::FileSummary& file)
                             {
        ListBytes entry;
        entryOf (file, entry);
        // A network key is derived only for a file with a sender; an empty sender gets an empty
        // key.
        network = file.sender.empty() ? std::string() : networkAddress::networkKeyOf (std::string (file.sender));
        selection.offer (file.id, entry.bytes, file.ownerKey, file.sender, network);
        return true; });

    const auto chosen = selection.choose();

    // The room is asked about the exact size of the framed list before any of it is built, and a
    // refusal answers busy.
    if (room && ! room (ReplyKind::list, frameBytes + chosen.entryBytes))
        return ServiceReply::busy();

    // ...then those, newest first. A file deleted in between is left out;
    // one shared in between waits for the next list.
    std::string body;
    body.reserve (frameBytes + chosen.entryBytes);
    body += xmlDeclaration;
    body += openingTag;
    auto next = chosen.fileIds.begin();
    const auto end = chosen.fileIds.end();

    if (next != end)
        database.forNewestFiles (fileType, maximumScannedFiles, [&] (const ServiceDatabase::FileSummary& file)
                                 {
            // The chosen ids are walked in step with the newest-first scan, so they must descend.
            // An id above the current file was deleted since the first pass and is passed over.
            // Example: chosen 9, 7, 4 with 7 deleted, and the scan sees 9, 8, 5, 4. 9 is written,
            // 8 matches nothing, 7 is passed over at 5, and 4 is written.
            while (next != end && *next > file.id)
                ++next;

            // Returning false stops the scan once every chosen id has been passed.
            if (next == end)
                return false;

            if (*next == file.id)
            {
                ListBytes entry;
                entryOf (file, entry);

                // Each entry is measured again and written only if it still fits with the closing
                // tag, so the body never goes past maximumListBytes, whatever the first pass
                // measured.
                if (body.size() + entry.bytes + closingTag.size() <= maximumListBytes)
                {
                    ListText text { body };
                    entryOf (file, text);
                }

                ++next;
            }

            return next != end; });

    body += closingTag;
    return ServiceReply::xml (std::move (body));
}

ServiceReply CloudScript::load (const formFields::Fields& fields, const ReplyRoom& room)
{
    const auto fileId = fileIdOf (fields);

    if (fileId == 0)
        return ServiceReply::badRequest();

    std::string data;
    // Without a room any size is allowed; otherwise the room decides for a download of that many
    // bytes.
    const auto mayHold = [&room] (std::size_t bytes)
    { return ! room || room (ReplyKind::download, bytes); };

    switch (database.readFileData (fileId, mayHold, data))
    {
        case ServiceDatabase::ReadResult::read: return ServiceReply::text (std::move (data));
        case ServiceDatabase::ReadResult::refused: return ServiceReply::busy();
        case ServiceDatabase::ReadResult::notFound: break;
    }

    return ServiceReply::text ("No such file.", 404);
}

CloudScript::Answer CloudScript::remove (const formFields::Fields& fields)
{
    const auto deviceId = deviceIdOf (fields);
    const auto fileId = fileIdOf (fields);

    if (deviceId.empty() || fileId == 0)
        return ServiceReply::badRequest();

    const auto ownerKey = deviceKeyFor (deviceId);

    // Anyone may ask to delete any id: only a deletion that would delete
    // waits for the writer (which checks again), the others are answered
    // from a read at once, so that made-up deletions never keep the
    // writer's queue full.
    const auto owner = database.ownerOf (fileId);

    if (! owner)
        return deletionReply (ServiceDatabase::DeleteResult::notFound);

    if (*owner != ownerKey)
        return deletionReply (ServiceDatabase::DeleteResult::notOwner);

    // A deletion leaves isSave false, so it holds nothing to give back.
    PendingWrite deletion (*this);
    deletion.ownerKey = ownerKey;
    deletion.fileId = fileId;
    return deletion;
}

ServiceReply CloudScript::deleteFile (const PendingWrite& deletion)
{
    return deletionReply (database.deleteFile (deletion.fileId, deletion.ownerKey));
}

CloudScript::Answer CloudScript::save (formFields::Fields& fields, const std::string& clientAddress)
{
    const auto deviceId = deviceIdOf (fields);
    const int fileType = fileTypeOf (fields);
    // Non-const pointers, because the texts are moved into the upload once every check passes.
    auto* userName = field (fields, "unm");
    auto* fileName = field (fields, "fnm");
    auto* description = field (fields, "fnt");
    auto* data = field (fields, "fdt");

    // Every field must be present and within its limits. User and file names must not be empty,
    // the notes may be, and the data needs at least 4 Base64 characters. User names also refuse <
    // and >.
    if (deviceId.empty() || fileType == 0 || userName == nullptr || fileName == nullptr
        || description == nullptr || data == nullptr
        || ! fieldChecks::isCleanText (*userName, 1, maximumUserNameChars)
        || userName->find_first_of ("<>") != std::string::npos
        || ! fieldChecks::isCleanText (*fileName, 1, maximumFileNameChars)
        || ! fieldChecks::isCleanText (*description, 0, maximumDescriptionChars)
        || ! fieldChecks::isBase64 (*data, 4, maximumDataChars))
        return ServiceReply::badRequest();

    const auto ownerKey = deviceKeyFor (deviceId);
    // The cost counted against the budget and the quotas is the sum of the four texts as sent, the
    // data in its Base64 form.
    const auto uploadBytes = (std::int64_t) (userName->size() + fileName->size() + description->size() + data->size());

    // First, so that an upload refused for the budget uses up nobody's quota.
    if (database.storedBytes() + uploadBytes > maximumDatabaseBytes)
        return cloudIsFull();

    // The per-device rate limit is taken before the quotas, so its token has to be returned if the
    // quotas refuse.
    if (! saveLimiter.tryTake (ownerKey))
        return ServiceReply::text ("Too many uploads from this device. Please wait a minute and retry.", 429);

    // The moment is kept in the write, so giveBack returns the quota with the same time it was
    // taken at.
    const auto takenAt = UploadQuotas::Clock::now();

    // A refused upload takes nothing, the save it took of the burst included.
    if (const auto verdict = quotas.tryTake (ownerKey, clientAddress, uploadBytes, takenAt); verdict != UploadQuotas::Verdict::accepted)
    {
        saveLimiter.giveBack (ownerKey);
        return quotaRefusal (verdict);
    }

    // From here on, whatever keeps the file from being stored gives back
    // what it took. The texts move on: the parsed fields are not used again.
    PendingWrite upload (*this);
    upload.isSave = true;
    upload.ownerKey = ownerKey;
    upload.userName = std::move (*userName);
    upload.file = { fileType, std::move (*fileName), std::move (*description), std::move (*data), clientAddress };
    upload.uploadBytes = uploadBytes;
    upload.quotaTakenAt = takenAt;
    return upload;
}

ServiceReply CloudScript::storeFile (PendingWrite& upload)
{
    // Again as it is written: saves checked at the same moment may each
    // have fitted alone.
    if (database.storedBytes() + upload.uploadBytes > maximumDatabaseBytes)
        return cloudIsFull();

    try
    {
        // now() gives the upload's time in seconds, which list later shows as its date.
        database.saveFile (upload.ownerKey, upload.userName, upload.file, now());
    }
    catch (const ServiceDatabase::DatabaseError& failure)
    {
        // Only a full disk becomes a reply, the same one as the budget check. Any other failure
        // propagates, and the destructor gives the quota back.
        if (! failure.isFull())
            throw;

        std::cerr << "mrv-service: an upload found the disk full (" << failure.what() << ")" << std::endl;
        return cloudIsFull();
    }

    // The write is settled only once the file is stored, so the token and quota stay taken; each
    // earlier return leaves them to be given back.
    upload.settle();
    return ServiceReply::text ("Your file \"" + upload.file.fileName + "\" is now shared in the Cloud. Thank you!");
}
