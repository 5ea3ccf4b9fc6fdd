#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Everything the service keeps, in one SQLite file: shared files, the users
// who shared them, notifications and the latest version of each product.
// The journal is a write-ahead log synced on every commit, so a file whose
// save was answered survives the process being killed, and readers (lists,
// downloads) never wait for a writer. Every value reaches SQL as a bound
// parameter of a prepared statement.
//
// Safe to use from any number of threads at once: each call borrows a
// connection of its own from a pool.
class ServiceDatabase
{
public:
    struct DatabaseError : std::runtime_error
    {
        explicit DatabaseError (const std::string& message, int sqliteCode = 0, int systemErrorCode = 0)
            : std::runtime_error (message), code (sqliteCode), systemError (systemErrorCode) {}

        // The disk (or the database's own page limit) has no room left.
        bool isFull() const noexcept;

        // Another writer (another process: an operator's command, a backup)
        // held the database for longer than a writer waits.
        bool isBusy() const noexcept;

        int code;        // SQLite's extended result code, 0 when none
        int systemError; // errno behind it, 0 when none
    };

    // Valid only during the visit (it points into the database's row).
    struct FileSummary
    {
        std::int64_t id = 0;
        std::string_view fileName, fileNotes, userName, ownerKey;
        std::string_view sender;            // the uploader's address key, empty for files older than it
        std::int64_t uploadedSeconds = 0;   // since 1970, UTC
    };

    struct NewFile
    {
        int fileType = 0;
        std::string fileName, fileNotes, data;
        std::string sender;   // the uploader's address key (NetworkAddress::limitKeyOf)
    };

    struct Notification
    {
        std::int64_t id = 0;
        std::string productCode, osName, created, link, text;
    };

    enum class DeleteResult { deleted, notFound, notOwner };

    // The service creates its database (and its tables) at its first start;
    // the operator's commands only ever open one that is there.
    enum class Opening
    {
        createIfMissing,
        existingOnly
    };

    // Opens the file and sets the log's room and the spare aside (as far
    // as there is room). A database whose tables are current is only read,
    // so that the service starts on a full disk (serving lists and
    // downloads); an older one is brought up to date. With createIfMissing,
    // a database made before deleted files' pages went back to the disk is
    // converted once, when the disk has room for it. Throws DatabaseError
    // when the file cannot be opened, is not a database of ours, was made by
    // a newer version of the service (it is left as it is), or, with
    // existingOnly, is not there.
    explicit ServiceDatabase (const std::string& path, Opening opening = Opening::createIfMissing);

    // On a full disk nothing can be written unless its room is there
    // already: SQLite logs every change before it makes it. So the log
    // keeps logRoomBytes of room of its own (its file is never shortened
    // below it, and is kept, emptied, when the service stops or is
    // killed): a deletion is logged into that room and needs no new room,
    // however often the service was stopped or killed before. Beside it,
    // spareBytes are kept in "<database>-spare" for what does need new
    // room (the log's index at a start, a log that another program
    // removed): a start or a change that finds the disk full gives up
    // spareStepBytes of it at a time and tries again. Each deletion gives
    // the pages it freed back to the disk (the log emptied, the file
    // shortened). Both rooms are set aside again whenever there is room:
    // at a start and around every change. Uploads never take them: a file
    // is saved only when the disk has room for it.
    static constexpr std::int64_t logRoomBytes = 2 * 1024 * 1024;
    static constexpr std::int64_t spareBytes = 4 * 1024 * 1024;
    static constexpr std::int64_t spareStepBytes = 64 * 1024;
    std::string spareFilePath() const { return path + "-spare"; }
    std::string logFilePath() const { return path + "-wal"; }
    ~ServiceDatabase();

    ServiceDatabase (const ServiceDatabase&) = delete;
    ServiceDatabase& operator= (const ServiceDatabase&) = delete;

    // The user name registered for an owner (a device key), if any.
    std::optional<std::string> findUserName (const std::string& ownerKey);

    // Stores a file under the owner's registered user name; an owner seen for
    // the first time is registered with proposedUserName. Returns the new
    // file's id (ids are never reused).
    std::int64_t saveFile (const std::string& ownerKey, const std::string& proposedUserName,
                           const NewFile& file, std::int64_t nowSeconds);

    // Every file of a type, newest first, without its data.
    void forEachFile (int fileType, const std::function<void (const FileSummary&)>& visit);

    // The newest files of a type, at most maximumCount, newest first, until
    // visit returns false.
    void forNewestFiles (int fileType, std::int64_t maximumCount, const std::function<bool (const FileSummary&)>& visit);

    std::optional<std::string> loadFileData (std::int64_t fileId);

    // A file's data, read once straight into `data` (SQLite makes no copy
    // of its own) and only after mayHold, when given, has agreed to its
    // size in bytes, which is looked up first.
    enum class ReadResult
    {
        read,
        notFound,
        refused
    };
    ReadResult readFileData (std::int64_t fileId, const std::function<bool (std::size_t bytes)>& mayHold, std::string& data);

    // The owner (device key) of a file, if there is such a file.
    std::optional<std::string> ownerOf (std::int64_t fileId);

    // Only the owner removes a file. Every removal gives the room its file
    // took back to the disk.
    DeleteResult deleteFile (std::int64_t fileId, const std::string& ownerKey);

    // The operator's removals, whoever shared the files; each returns how
    // many files went.
    std::int64_t removeFile (std::int64_t fileId);
    std::int64_t removeFilesOf (const std::string& ownerKey);
    std::int64_t removeFilesUploadedBefore (std::int64_t secondsSince1970);

    std::vector<Notification> notifications();
    std::int64_t addNotification (const Notification& notification);
    bool removeNotification (std::int64_t notificationId);

    std::optional<std::string> latestVersion (const std::string& productCode);

    // An empty version removes the product's entry.
    void setLatestVersion (const std::string& productCode, const std::string& version);

    // The bytes the database's pages hold, not counting free pages.
    std::int64_t storedBytes();

    // SQLite's own check of the whole file: "ok" when it is sound.
    std::string integrityCheck();
    std::string journalMode();
    std::string autoVacuumMode(); // "incremental" once freed pages go back to the disk

private:
    class Connection;
    class Statement;
    class Transaction;
    class Lease;

    std::unique_ptr<Connection> openConnection();

    // Runs a change that frees space (or a start); each time it finds the
    // disk full, again after giving up a step of the spare.
    template <typename Change>
    auto freeingSpace (Change&& change) -> decltype (change());

    void createOrUpgrade (Connection&, Opening);
    void convertToIncrementalVacuum (Connection&);

    // After a removal: the log emptied into the file and the file shortened
    // by its free pages. Best effort: the removal is made whatever happens.
    void giveBackFreedPages();

    template <typename Value>
    std::int64_t removeFilesWhere (const char* sql, const Value& value);

    template <typename Value>
    std::optional<std::string> firstText (const char* sql, const Value& value);

    // The log's room and the spare, as far as there is room. Best effort.
    void keepRoomAside();
    void keepLogRoom (Connection&);
    void startLogOver();
    void setSpareAside();
    bool drawOnSpare();

    // At the end: the log emptied into the file and its header cleared
    // (nothing in it could be read into another database put in this
    // one's place), its room kept for the next start.
    void clearLogKeepingItsRoom();
    std::int64_t availableDiskBytes() const;

    std::string path;
    int openFlags = 0;
    std::mutex poolLock;
    std::vector<std::unique_ptr<Connection>> idleConnections;
};
