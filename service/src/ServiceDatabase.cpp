#include "ServiceDatabase.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <unordered_map>

namespace
{
    // "MRV2": marks the file as ours, so that the service never writes its
    // tables into some other program's database.
    constexpr std::int64_t applicationId = 0x4d525632;
    // 2: each file keeps the address it came from, for fair lists.
    constexpr int schemaVersion = 2;

    // PRAGMA auto_vacuum: free pages are moved to the end of the file and
    // cut off on request (set when the file is made, or by a VACUUM).
    constexpr std::int64_t incrementalVacuum = 2;

    // Free pages given back to the disk in one go, at least: each step is
    // logged before it is made, so on a full disk it takes a few times as
    // much of the log's room as it moves (well within it).
    constexpr std::int64_t leastPagesMovedAtOnce = 64;

    // Room a save needs on the disk beside its text, at least.
    constexpr std::int64_t saveMarginBytes = 64 * 1024;

    // Writers queue behind each other for this long before a request fails.
    constexpr int busyTimeoutMs = 5000;

    // Connections kept open between requests; more are opened under load.
    constexpr std::size_t maximumIdleConnections = 32;

    // Each connection reads the file through a memory map of up to this
    // size, instead of copying every page it reads.
    constexpr const char* memoryMapPragma = "PRAGMA mmap_size = 268435456";

    // The log is copied into the file (and then used again from its start)
    // once it holds this many pages (1 MB) instead of SQLite's 1000, well
    // within the log's own room.
    constexpr const char* logLimitPragma = "PRAGMA wal_autocheckpoint = 256";

    // A log that grew past its room (a long reader kept it from starting
    // over) is cut back to it, never shorter, once it starts over. Set to
    // none before a connection closes: the last one would otherwise cut
    // the log to nothing.
    const std::string logSizePragma = "PRAGMA journal_size_limit = " + std::to_string (ServiceDatabase::logRoomBytes);
    constexpr const char* keepLogAtClosePragma = "PRAGMA journal_size_limit = -1";

    // The log's header: cleared, the log holds nothing (SQLite reads a log
    // with no valid header as empty).
    constexpr std::size_t logHeaderBytes = 32;

    // A removed file's pages are cut off the file, or written over, by the
    // vacuum that follows every removal. Zeroing them first as well (the
    // default of Debian's SQLite) would log every byte removed, in one
    // transaction: more than a full disk has room for.
    constexpr const char* removedPagesPragma = "PRAGMA secure_delete = FAST";

    const char* const schema = R"sql(
        CREATE TABLE IF NOT EXISTS users (
            owner_key   TEXT PRIMARY KEY,
            user_name   TEXT NOT NULL,
            registered  INTEGER NOT NULL
        ) WITHOUT ROWID;

        CREATE TABLE IF NOT EXISTS files (
            id          INTEGER PRIMARY KEY AUTOINCREMENT,
            file_type   INTEGER NOT NULL,
            file_name   TEXT NOT NULL,
            file_notes  TEXT NOT NULL,
            user_name   TEXT NOT NULL,
            owner_key   TEXT NOT NULL,
            uploaded    INTEGER NOT NULL,
            sender      TEXT NOT NULL DEFAULT ''
        );

        -- Holds every column a list reads, so a list reads the index alone.
        CREATE INDEX IF NOT EXISTS files_by_type
            ON files (file_type, id, file_name, file_notes, user_name, owner_key, sender, uploaded);

        -- The contents apart from the descriptions: a list reads only the
        -- small rows above, however large the files are.
        CREATE TABLE IF NOT EXISTS file_data (
            id    INTEGER PRIMARY KEY REFERENCES files (id) ON DELETE CASCADE,
            data  TEXT NOT NULL
        );

        CREATE TABLE IF NOT EXISTS notifications (
            id            INTEGER PRIMARY KEY AUTOINCREMENT,
            product_code  TEXT NOT NULL,
            os_name       TEXT NOT NULL,
            created       TEXT NOT NULL,
            link          TEXT NOT NULL,
            text          TEXT NOT NULL
        );

        CREATE TABLE IF NOT EXISTS versions (
            product_code  TEXT PRIMARY KEY,
            version       TEXT NOT NULL
        ) WITHOUT ROWID;
    )sql";

    // From the first schema: the uploader's address, unknown (empty) for
    // the files shared before it was kept, and the list's index with it.
    const char* const upgradeFromFirstSchema = R"sql(
        ALTER TABLE files ADD COLUMN sender TEXT NOT NULL DEFAULT '';
        DROP INDEX IF EXISTS files_listing;
    )sql";
}

bool ServiceDatabase::DatabaseError::isFull() const noexcept
{
    // Growing the log's index (at a start) fails as an I/O error.
    return (code & 0xff) == SQLITE_FULL || code == SQLITE_IOERR_SHMSIZE
           || ((code & 0xff) == SQLITE_IOERR && systemError == ENOSPC);
}

bool ServiceDatabase::DatabaseError::isBusy() const noexcept
{
    return (code & 0xff) == SQLITE_BUSY;
}

//==============================================================================
class ServiceDatabase::Connection
{
public:
    Connection (const std::string& path, int flags)
    {
        if (sqlite3_open_v2 (path.c_str(), &handle, flags, nullptr) != SQLITE_OK)
        {
            const std::string message = handle != nullptr ? sqlite3_errmsg (handle) : "out of memory";
            sqlite3_close (handle);
            throw DatabaseError ("cannot open " + path + ": " + message);
        }

        sqlite3_extended_result_codes (handle, 1);
        sqlite3_busy_timeout (handle, busyTimeoutMs);

        // A file that is not a database fails here, and no destructor closes it.
        try
        {
            execute ("PRAGMA synchronous = FULL");
            execute ("PRAGMA foreign_keys = ON");
            execute (memoryMapPragma);
            execute (removedPagesPragma);
            execute (logLimitPragma);
            execute (logSizePragma.c_str());

            // The log and its index stay when the last connection closes:
            // their room is what the next start and deletion write into.
            int keep = 1;
            sqlite3_file_control (handle, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
        }
        catch (const DatabaseError&)
        {
            sqlite3_close (handle);
            throw;
        }
    }

    ~Connection()
    {
        for (auto& [sql, statement] : statements)
            sqlite3_finalize (statement);

        sqlite3_close (handle);
    }

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    // Fixed statements only (pragmas, the schema): nothing from a request.
    void execute (const char* sql)
    {
        char* message = nullptr;

        if (sqlite3_exec (handle, sql, nullptr, nullptr, &message) != SQLITE_OK)
        {
            const std::string text = message != nullptr ? message : "unknown error";
            sqlite3_free (message);
            throw failure (text);
        }
    }

    // The connection's last error, with what SQLite names as its cause.
    DatabaseError failure (const std::string& message) const
    {
        return DatabaseError (message, sqlite3_extended_errcode (handle), sqlite3_system_errno (handle));
    }

    std::int64_t integerPragma (const char* sql)
    {
        sqlite3_stmt* statement = prepared (sql);
        const int result = sqlite3_step (statement);
        const auto value = result == SQLITE_ROW ? sqlite3_column_int64 (statement, 0) : 0;
        sqlite3_reset (statement);

        if (result != SQLITE_ROW && result != SQLITE_DONE)
            throw failure (sqlite3_errmsg (handle));

        return value;
    }

    // Copies the whole log into the file, so that the next change is
    // logged from its start again: in the room the log has (RESTART), or
    // with that room given back to the disk (TRUNCATE). False when a reader
    // still needs the log.
    bool emptyLog (int mode = SQLITE_CHECKPOINT_RESTART)
    {
        int logFrames = 0, copiedFrames = 0;
        const int result = sqlite3_wal_checkpoint_v2 (handle, nullptr, mode, &logFrames, &copiedFrames);

        if (result == SQLITE_BUSY)
            return false;

        if (result != SQLITE_OK)
            throw failure (sqlite3_errmsg (handle));

        return logFrames == copiedFrames;
    }

    // Copies into the file what of the log it can without waiting for
    // anyone; how many of the log's entries it could not (a reader still
    // needs them). Each needs room in the file when it is copied there.
    std::int64_t entriesOnlyInLog()
    {
        int logFrames = 0, copiedFrames = 0;
        const int result = sqlite3_wal_checkpoint_v2 (handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);

        if (result == SQLITE_BUSY) // another copying: none counted as copied
            return std::max (0, logFrames);

        if (result != SQLITE_OK)
            throw failure (sqlite3_errmsg (handle));

        return std::max (0, logFrames - copiedFrames);
    }

    // Each statement is compiled once per connection; the key is the
    // address of its (static) text.
    sqlite3_stmt* prepared (const char* sql)
    {
        if (const auto found = statements.find (sql); found != statements.end())
            return found->second;

        sqlite3_stmt* statement = nullptr;

        if (sqlite3_prepare_v3 (handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            throw failure (sqlite3_errmsg (handle));

        statements.emplace (sql, statement);
        return statement;
    }

    sqlite3* handle = nullptr;

private:
    std::unordered_map<const char*, sqlite3_stmt*> statements;
};

//==============================================================================
// One use of a prepared statement; its bindings and state are reset after.
class ServiceDatabase::Statement
{
public:
    Statement (Connection& connectionToUse, const char* sql)
        : connection (connectionToUse), statement (connectionToUse.prepared (sql)) {}

    ~Statement()
    {
        sqlite3_reset (statement);
        sqlite3_clear_bindings (statement);
    }

    Statement (const Statement&) = delete;
    Statement& operator= (const Statement&) = delete;

    // The text must outlive the statement's use (it is not copied).
    Statement& bind (int index, const std::string& text)
    {
        check (sqlite3_bind_text64 (statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
        return *this;
    }

    Statement& bind (int index, std::int64_t value)
    {
        check (sqlite3_bind_int64 (statement, index, value));
        return *this;
    }

    // True while there is a row to read.
    bool step()
    {
        const int result = sqlite3_step (statement);

        if (result == SQLITE_ROW)
            return true;

        if (result == SQLITE_DONE)
            return false;

        throw connection.failure (sqlite3_errmsg (connection.handle));
    }

    void run() { while (step()) {} }

    std::int64_t integer (int column) { return sqlite3_column_int64 (statement, column); }

    // Valid until the next step or the end of this use.
    std::string_view textView (int column)
    {
        const auto* bytes = reinterpret_cast<const char*> (sqlite3_column_text (statement, column));
        return bytes != nullptr ? std::string_view (bytes, (std::size_t) sqlite3_column_bytes (statement, column)) : std::string_view();
    }

    std::string text (int column) { return std::string (textView (column)); }

private:
    void check (int result)
    {
        if (result != SQLITE_OK)
            throw DatabaseError (sqlite3_errmsg (connection.handle), result);
    }

    Connection& connection;
    sqlite3_stmt* statement;
};

//==============================================================================
// A write transaction that takes the write lock at once (so two writers never
// deadlock upgrading a read) and rolls back unless committed.
class ServiceDatabase::Transaction
{
public:
    explicit Transaction (Connection& connectionToUse) : connection (connectionToUse)
    {
        Statement (connection, "BEGIN IMMEDIATE").run();
    }

    ~Transaction()
    {
        if (! committed)
            sqlite3_exec (connection.handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    Transaction (const Transaction&) = delete;
    Transaction& operator= (const Transaction&) = delete;

    void commit()
    {
        Statement (connection, "COMMIT").run();
        committed = true;
    }

private:
    Connection& connection;
    bool committed = false;
};

//==============================================================================
// A connection borrowed from the pool for one call.
class ServiceDatabase::Lease
{
public:
    explicit Lease (ServiceDatabase& databaseToUse) : database (databaseToUse)
    {
        {
            const std::lock_guard<std::mutex> guard (database.poolLock);

            if (! database.idleConnections.empty())
            {
                connection = std::move (database.idleConnections.back());
                database.idleConnections.pop_back();
            }
        }

        if (connection == nullptr)
            connection = database.openConnection();
    }

    ~Lease()
    {
        const std::lock_guard<std::mutex> guard (database.poolLock);

        if (database.idleConnections.size() < maximumIdleConnections)
            database.idleConnections.push_back (std::move (connection));
    }

    Lease (const Lease&) = delete;
    Lease& operator= (const Lease&) = delete;

    Connection& operator*() { return *connection; }

private:
    ServiceDatabase& database;
    std::unique_ptr<Connection> connection;
};

//==============================================================================
template <typename Change>
auto ServiceDatabase::freeingSpace (Change&& change) -> decltype (change())
{
    for (;;)
    {
        try
        {
            return change();
        }
        catch (const DatabaseError& failure)
        {
            if (! failure.isFull() || ! drawOnSpare())
                throw;
        }
    }
}

ServiceDatabase::ServiceDatabase (const std::string& databasePath, Opening opening)
    : path (databasePath),
      openFlags (SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE
                 | (opening == Opening::createIfMissing ? SQLITE_OPEN_CREATE : 0))
{
    // SQLite takes an empty file for a new database.
    std::error_code ignored;

    if (opening == Opening::existingOnly
        && (! std::filesystem::is_regular_file (path, ignored) || std::filesystem::file_size (path, ignored) == 0))
        throw DatabaseError ("there is no mrv-service database at " + path);

    // The first read sets up the log's index, which takes room on the disk.
    auto connection = freeingSpace ([this]
                                    {
        auto opened = openConnection();
        opened->integerPragma ("PRAGMA application_id");
        return opened; });

    createOrUpgrade (*connection, opening);
    idleConnections.push_back (std::move (connection));
    keepRoomAside();
}

// Writes nothing when the tables are current.
void ServiceDatabase::createOrUpgrade (Connection& connection, Opening opening)
{
    const auto existingId = connection.integerPragma ("PRAGMA application_id");

    if (existingId != 0 && existingId != applicationId)
        throw DatabaseError (path + " belongs to another program");

    // A newer service's tables may hold what this one would misread or
    // lose, and it would take a lowered version for one still to upgrade.
    const auto storedVersion = connection.integerPragma ("PRAGMA user_version");

    if (storedVersion > schemaVersion)
        throw DatabaseError (path + " was made by a newer version of mrv-service (its tables are of version "
                             + std::to_string (storedVersion) + ", this one knows up to " + std::to_string (schemaVersion)
                             + "); it is left as it is");

    const bool isNew = connection.integerPragma ("PRAGMA page_count") == 0;

    if (opening == Opening::existingOnly && (isNew || storedVersion == 0))
        throw DatabaseError ("there is no mrv-service database at " + path);

    // Only before the first page is written: later it takes rewriting the file.
    if (isNew)
        connection.execute ("PRAGMA auto_vacuum = INCREMENTAL");

    // The journal mode is stored in the file: set once, kept by every
    // connection that opens it later.
    std::string journalMode;
    {
        Statement query (connection, "PRAGMA journal_mode");
        journalMode = query.step() ? query.text (0) : std::string();
    }

    if (journalMode != "wal")
    {
        Statement journal (connection, "PRAGMA journal_mode = WAL");

        if (! journal.step() || journal.text (0) != "wal")
            throw DatabaseError ("cannot use a write-ahead log for " + path);
    }

    if (storedVersion < schemaVersion)
    {
        Transaction transaction (connection);

        if (storedVersion == 1)
            connection.execute (upgradeFromFirstSchema);

        connection.execute (schema);
        connection.execute (("PRAGMA application_id = " + std::to_string (applicationId)).c_str());
        connection.execute (("PRAGMA user_version = " + std::to_string (schemaVersion)).c_str());
        transaction.commit();
    }

    if (opening == Opening::createIfMissing && ! isNew && connection.integerPragma ("PRAGMA auto_vacuum") != incrementalVacuum)
        convertToIncrementalVacuum (connection);
}

// A database made before freed pages went back to the disk keeps them (for
// new files) until it is rewritten whole, which takes room for a copy of it
// in the log: done once, at a start that finds that much room.
void ServiceDatabase::convertToIncrementalVacuum (Connection& connection)
{
    const auto bytesOf = [] (const std::string& file)
    {
        std::error_code error;
        const auto size = std::filesystem::file_size (file, error);
        return error ? std::int64_t (0) : (std::int64_t) size;
    };

    const auto needed = 2 * (bytesOf (path) + bytesOf (path + "-wal")) + spareBytes;

    if (availableDiskBytes() < needed)
    {
        std::cerr << "mrv-service: " << path << " keeps the room of deleted files for new ones: giving it back to the disk "
                  << "takes rewriting it once, at a start with " << needed / (1024 * 1024) + 1 << " MB free" << std::endl;
        return;
    }

    std::cerr << "mrv-service: rewriting " << path << " once, so that deleted files give their room back to the disk" << std::endl;

    try
    {
        connection.execute ("PRAGMA auto_vacuum = INCREMENTAL");
        connection.execute ("VACUUM");
        connection.emptyLog (SQLITE_CHECKPOINT_TRUNCATE); // the copy's room back; the log's own is set aside after
    }
    catch (const DatabaseError& failure)
    {
        std::cerr << "mrv-service: " << path << " stays as it is (" << failure.what() << ")" << std::endl;
    }
}

std::int64_t ServiceDatabase::availableDiskBytes() const
{
    const auto folder = std::filesystem::path (path).parent_path();
    struct statvfs disk = {};

    if (::statvfs (folder.empty() ? "." : folder.c_str(), &disk) != 0)
        return 0;

    return (std::int64_t) disk.f_bavail * (std::int64_t) disk.f_frsize;
}

void ServiceDatabase::keepRoomAside()
{
    try
    {
        Lease connection (*this);
        keepLogRoom (*connection);
    }
    catch (const DatabaseError&)
    {
        // Held up by another writer, or no connection: next time.
    }

    setSpareAside();
}

// Best effort: a deletion logged from the log's start has all its room.
void ServiceDatabase::startLogOver()
{
    try
    {
        Lease connection (*this);
        (*connection).emptyLog();
    }
    catch (const DatabaseError&)
    {
        // The rest of the log could not be copied (no room for it in the
        // file yet): the deletion follows it, in the room that is left.
    }
}

namespace
{
    // A regular file of ours, opened for writing; -1 when it is not there
    // or not a regular file (then left alone).
    int openRegularForWriting (const std::string& file, int extraFlags = 0)
    {
        const int descriptor = ::open (file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | extraFlags, 0600);
        struct stat status = {};

        if (descriptor >= 0 && (::fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode)))
        {
            ::close (descriptor);
            return -1;
        }

        return descriptor;
    }

    std::int64_t sizeOf (int descriptor)
    {
        struct stat status = {};
        return ::fstat (descriptor, &status) == 0 ? (std::int64_t) status.st_size : -1;
    }

    // Grows the file to `wanted` bytes (zeros), as far as `available`
    // allows; on failure it keeps the size it had. Nothing when it is that
    // long already.
    void growTo (int descriptor, std::int64_t wanted, std::int64_t available)
    {
        constexpr std::int64_t blockBytes = 4096;
        const auto size = sizeOf (descriptor);
        const auto target = std::min (wanted, size + available / blockBytes * blockBytes);

        if (size < 0 || target <= size)
            return;

        // Only past its end, so that the library's fallback on a file
        // system without allocation (writing a zero into each block) never
        // touches what it holds. A failed allocation may have taken part of
        // it: given back.
        if (::posix_fallocate (descriptor, size, target - size) == 0)
            ::fsync (descriptor);
        else if (::ftruncate (descriptor, size) != 0)
            std::cerr << "mrv-service: cannot shorten a file grown in vain" << std::endl;
    }
}

// The log's file grown to its room with zeros after whatever it holds
// (SQLite writes over them as it logs, and reads no further than its last
// valid entry), under the write lock: SQLite changes the log's size only
// under it.
void ServiceDatabase::keepLogRoom (Connection& connection)
{
    std::error_code error;
    const auto size = std::filesystem::file_size (logFilePath(), error);

    if (error || (std::int64_t) size >= logRoomBytes)
        return;

    const Transaction writeLock (connection);
    const int log = openRegularForWriting (logFilePath());

    if (log < 0)
        return;

    growTo (log, logRoomBytes, availableDiskBytes());
    ::close (log);
}

// Up to spareBytes, as far as there is room (on a fuller disk, all that is
// free): the spare's room is what keeps a start possible.
void ServiceDatabase::setSpareAside()
{
    const int spare = openRegularForWriting (spareFilePath(), O_CREAT);

    if (spare < 0)
        return; // the folder refuses it, or something else has its name: no spare

    growTo (spare, spareBytes, availableDiskBytes());
    ::close (spare);
}

bool ServiceDatabase::drawOnSpare()
{
    const int file = ::open (spareFilePath().c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);

    if (file < 0)
        return false;

    struct stat status = {};
    bool drawn = false;
    std::int64_t left = 0;

    if (::fstat (file, &status) == 0 && S_ISREG (status.st_mode) && status.st_size > 0)
    {
        left = std::max<std::int64_t> (0, (std::int64_t) status.st_size - spareStepBytes);
        drawn = ::ftruncate (file, left) == 0;
    }

    ::close (file);

    if (drawn)
        std::cerr << "mrv-service: the disk is full; " << left / 1024 << " KB of the spare room beside " << path << " left" << std::endl;

    return drawn;
}

void ServiceDatabase::giveBackFreedPages()
{
    try
    {
        Lease lease (*this);
        auto& connection = *lease;
        const bool shortens = connection.integerPragma ("PRAGMA auto_vacuum") == incrementalVacuum;
        const auto pageBytes = connection.integerPragma ("PRAGMA page_size");

        // Each step is logged before it is made, in the log's own room:
        // emptied after each, the log never holds more than one.
        bool logEmptied = freeingSpace ([&]
                                        { return connection.emptyLog(); });

        for (auto freePages = connection.integerPragma ("PRAGMA freelist_count"); shortens && logEmptied && freePages > 0;)
        {
            const auto pages = std::min (freePages, std::max (leastPagesMovedAtOnce, availableDiskBytes() / 4 / pageBytes));
            const auto step = "PRAGMA incremental_vacuum(" + std::to_string (pages) + ")";
            freeingSpace ([&]
                          { connection.execute (step.c_str()); });
            logEmptied = freeingSpace ([&]
                                       { return connection.emptyLog(); });

            const auto stillFree = connection.integerPragma ("PRAGMA freelist_count");

            if (stillFree >= freePages)
                break;

            freePages = stillFree;
        }

        // Large steps on a roomy disk may have grown the log past its room:
        // the rest goes back too (the room itself is set aside below).
        std::error_code error;

        if (logEmptied && (std::int64_t) std::filesystem::file_size (logFilePath(), error) > logRoomBytes && ! error)
            connection.emptyLog (SQLITE_CHECKPOINT_TRUNCATE);
    }
    catch (const DatabaseError& failure)
    {
        std::cerr << "mrv-service: the room of removed files goes back to the disk later (" << failure.what() << ")" << std::endl;
    }

    keepRoomAside();
}

void ServiceDatabase::clearLogKeepingItsRoom()
{
    const auto take = [this]
    {
        std::unique_ptr<Connection> connection;

        if (! idleConnections.empty())
        {
            connection = std::move (idleConnections.back());
            idleConnections.pop_back();
        }

        return connection != nullptr ? std::move (connection) : openConnection();
    };

    auto holder = take();
    auto checkpointer = take();
    bool cleared = false;

    // All of it in the file once no reader needs it; then, with no other
    // writer able to log anything, cleared if nothing came in between.
    if (checkpointer->emptyLog())
    {
        const Transaction writeLock (*holder);
        const int log = checkpointer->emptyLog (SQLITE_CHECKPOINT_PASSIVE) ? openRegularForWriting (logFilePath()) : -1;

        if (log >= 0)
        {
            static constexpr char nothing[logHeaderBytes] = {};
            cleared = ::pwrite (log, nothing, sizeof (nothing), 0) == (ssize_t) sizeof (nothing) && ::fdatasync (log) == 0;
            ::close (log);
        }
    }

    idleConnections.push_back (std::move (holder));
    idleConnections.push_back (std::move (checkpointer));

    // Otherwise the last connection to close cuts the log to nothing, as
    // SQLite does: its room is lost, but nothing is left in it.
    if (cleared)
        for (auto& connection : idleConnections)
            connection->execute (keepLogAtClosePragma);
}

ServiceDatabase::~ServiceDatabase()
{
    try
    {
        clearLogKeepingItsRoom();
    }
    catch (const DatabaseError&)
    {
        // Left as SQLite leaves it: emptied into the file by the last connection.
    }
}

std::unique_ptr<ServiceDatabase::Connection> ServiceDatabase::openConnection()
{
    return std::make_unique<Connection> (path, openFlags);
}

// sql: a fixed SELECT of one text with one parameter, the value.
template <typename Value>
std::optional<std::string> ServiceDatabase::firstText (const char* sql, const Value& value)
{
    Lease connection (*this);
    Statement query (*connection, sql);
    query.bind (1, value);

    if (query.step())
        return query.text (0);

    return std::nullopt;
}

std::optional<std::string> ServiceDatabase::findUserName (const std::string& ownerKey)
{
    return firstText ("SELECT user_name FROM users WHERE owner_key = ?1", ownerKey);
}

std::int64_t ServiceDatabase::saveFile (const std::string& ownerKey, const std::string& proposedUserName,
                                        const NewFile& file, std::int64_t nowSeconds)
{
    keepRoomAside();

    Lease connection (*this);
    const auto pageBytes = (*connection).integerPragma ("PRAGMA page_size");
    const auto logBytesToCopy = (*connection).entriesOnlyInLog() * pageBytes;
    Transaction transaction (*connection);

    // Only with room for the file (on the disk, or among the file's free
    // pages), and for what the log holds that the file does not have yet:
    // the log's room and the spare are the deletions'. What SQLite takes
    // beside the text itself (page headers, the tables' own pages) is well
    // within a 64th of it and a few pages more.
    const auto textBytes = (std::int64_t) (proposedUserName.size() + file.fileName.size() + file.fileNotes.size() + file.data.size());
    const auto freeInFile = (*connection).integerPragma ("PRAGMA freelist_count") * pageBytes;

    if (availableDiskBytes() + freeInFile < textBytes + textBytes / 64 + saveMarginBytes + logBytesToCopy)
        throw DatabaseError ("no room on the disk for the file", SQLITE_FULL);

    std::string userName = proposedUserName;
    {
        Statement query (*connection, "SELECT user_name FROM users WHERE owner_key = ?1");
        query.bind (1, ownerKey);

        if (query.step())
            userName = query.text (0);
        else
            Statement (*connection, "INSERT INTO users (owner_key, user_name, registered) VALUES (?1, ?2, ?3)")
                .bind (1, ownerKey).bind (2, proposedUserName).bind (3, nowSeconds).run();
    }

    Statement (*connection, "INSERT INTO files (file_type, file_name, file_notes, user_name, owner_key, uploaded, sender) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind (1, (std::int64_t) file.fileType).bind (2, file.fileName).bind (3, file.fileNotes)
        .bind (4, userName).bind (5, ownerKey).bind (6, nowSeconds).bind (7, file.sender).run();

    const auto fileId = sqlite3_last_insert_rowid ((*connection).handle);
    Statement (*connection, "INSERT INTO file_data (id, data) VALUES (?1, ?2)").bind (1, fileId).bind (2, file.data).run();
    transaction.commit();
    return fileId;
}

void ServiceDatabase::forEachFile (int fileType, const std::function<void (const FileSummary&)>& visit)
{
    forNewestFiles (fileType, -1, [&visit] (const FileSummary& file)
    {
        visit (file);
        return true;
    });
}

void ServiceDatabase::forNewestFiles (int fileType, std::int64_t maximumCount, const std::function<bool (const FileSummary&)>& visit)
{
    Lease connection (*this);
    // A negative limit is none.
    Statement query (*connection, "SELECT id, file_name, file_notes, user_name, owner_key, uploaded, sender "
                                  "FROM files WHERE file_type = ?1 ORDER BY id DESC LIMIT ?2");
    query.bind (1, (std::int64_t) fileType).bind (2, maximumCount);

    FileSummary summary;

    while (query.step())
    {
        summary.id = query.integer (0);
        summary.fileName = query.textView (1);
        summary.fileNotes = query.textView (2);
        summary.userName = query.textView (3);
        summary.ownerKey = query.textView (4);
        summary.uploadedSeconds = query.integer (5);
        summary.sender = query.textView (6);

        if (! visit (summary))
            break;
    }
}

std::optional<std::string> ServiceDatabase::loadFileData (std::int64_t fileId)
{
    std::string data;

    if (readFileData (fileId, {}, data) != ReadResult::read)
        return std::nullopt;

    return data;
}

ServiceDatabase::ReadResult ServiceDatabase::readFileData (std::int64_t fileId, const std::function<bool (std::size_t)>& mayHold,
                                                           std::string& data)
{
    Lease connection (*this);
    auto* handle = (*connection).handle;

    // The value's size is in its row's header: known before any of it is read.
    sqlite3_blob* blob = nullptr;

    if (const int opened = sqlite3_blob_open (handle, "main", "file_data", "data", fileId, 0, &blob); opened != SQLITE_OK)
    {
        const DatabaseError failure (sqlite3_errmsg (handle), sqlite3_extended_errcode (handle));

        // SQLITE_ERROR is also what a missing row gives.
        if (opened == SQLITE_ERROR)
        {
            Statement query (*connection, "SELECT count(*) FROM file_data WHERE id = ?1");
            query.bind (1, fileId);

            if (query.step() && query.integer (0) == 0)
                return ReadResult::notFound;
        }

        throw failure;
    }

    const std::unique_ptr<sqlite3_blob, int (*) (sqlite3_blob*)> closer (blob, sqlite3_blob_close);
    const auto bytes = (std::size_t) std::max (0, sqlite3_blob_bytes (blob));

    if (mayHold && ! mayHold (bytes))
        return ReadResult::refused;

    data.resize (bytes);

    if (const int read = sqlite3_blob_read (blob, data.data(), (int) bytes, 0); read != SQLITE_OK)
    {
        std::string().swap (data);
        throw DatabaseError (sqlite3_errmsg (handle), read);
    }

    return ReadResult::read;
}

std::optional<std::string> ServiceDatabase::ownerOf (std::int64_t fileId)
{
    return firstText ("SELECT owner_key FROM files WHERE id = ?1", fileId);
}

ServiceDatabase::DeleteResult ServiceDatabase::deleteFile (std::int64_t fileId, const std::string& ownerKey)
{
    keepRoomAside();
    startLogOver();

    const auto result = freeingSpace ([&]
                                      {
        Lease connection (*this);
        Transaction transaction (*connection);

        {
            Statement query (*connection, "SELECT owner_key FROM files WHERE id = ?1");
            query.bind (1, fileId);

            if (! query.step())
                return DeleteResult::notFound;

            if (query.text (0) != ownerKey)
                return DeleteResult::notOwner;
        }

        Statement (*connection, "DELETE FROM files WHERE id = ?1").bind (1, fileId).run();
        transaction.commit();
        return DeleteResult::deleted; });

    if (result == DeleteResult::deleted)
        giveBackFreedPages();

    return result;
}

// sql: a fixed DELETE on files with one parameter, the value.
template <typename Value>
std::int64_t ServiceDatabase::removeFilesWhere (const char* sql, const Value& value)
{
    keepRoomAside();
    startLogOver();

    const auto removed = freeingSpace ([&]
                                       {
        Lease connection (*this);
        Statement (*connection, sql).bind (1, value).run();
        return (std::int64_t) sqlite3_changes64 ((*connection).handle); });

    if (removed > 0)
        giveBackFreedPages();

    return removed;
}

std::int64_t ServiceDatabase::removeFile (std::int64_t fileId)
{
    return removeFilesWhere ("DELETE FROM files WHERE id = ?1", fileId);
}

std::int64_t ServiceDatabase::removeFilesOf (const std::string& ownerKey)
{
    return removeFilesWhere ("DELETE FROM files WHERE owner_key = ?1", ownerKey);
}

std::int64_t ServiceDatabase::removeFilesUploadedBefore (std::int64_t secondsSince1970)
{
    return removeFilesWhere ("DELETE FROM files WHERE uploaded < ?1", secondsSince1970);
}

std::vector<ServiceDatabase::Notification> ServiceDatabase::notifications()
{
    Lease connection (*this);
    Statement query (*connection, "SELECT id, product_code, os_name, created, link, text FROM notifications ORDER BY id");

    std::vector<Notification> result;

    while (query.step())
        result.push_back ({ query.integer (0), query.text (1), query.text (2), query.text (3), query.text (4), query.text (5) });

    return result;
}

std::int64_t ServiceDatabase::addNotification (const Notification& notification)
{
    Lease connection (*this);
    Statement (*connection, "INSERT INTO notifications (product_code, os_name, created, link, text) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind (1, notification.productCode).bind (2, notification.osName).bind (3, notification.created)
        .bind (4, notification.link).bind (5, notification.text).run();

    return sqlite3_last_insert_rowid ((*connection).handle);
}

bool ServiceDatabase::removeNotification (std::int64_t notificationId)
{
    Lease connection (*this);
    Statement (*connection, "DELETE FROM notifications WHERE id = ?1").bind (1, notificationId).run();
    return sqlite3_changes ((*connection).handle) > 0;
}

std::optional<std::string> ServiceDatabase::latestVersion (const std::string& productCode)
{
    Lease connection (*this);
    Statement query (*connection, "SELECT version FROM versions WHERE product_code = ?1");
    query.bind (1, productCode);

    if (query.step())
        return query.text (0);

    return std::nullopt;
}

void ServiceDatabase::setLatestVersion (const std::string& productCode, const std::string& version)
{
    Lease connection (*this);

    if (version.empty())
        Statement (*connection, "DELETE FROM versions WHERE product_code = ?1").bind (1, productCode).run();
    else
        Statement (*connection, "INSERT INTO versions (product_code, version) VALUES (?1, ?2) "
                                "ON CONFLICT (product_code) DO UPDATE SET version = excluded.version")
            .bind (1, productCode).bind (2, version).run();
}

std::int64_t ServiceDatabase::storedBytes()
{
    Lease connection (*this);
    Statement query (*connection, "SELECT (page_count - freelist_count) * page_size "
                                  "FROM pragma_page_count(), pragma_freelist_count(), pragma_page_size()");
    return query.step() ? query.integer (0) : 0;
}

std::string ServiceDatabase::integrityCheck()
{
    Lease connection (*this);
    Statement query (*connection, "PRAGMA integrity_check");
    std::string result;

    while (query.step())
        result += (result.empty() ? "" : "\n") + query.text (0);

    return result;
}

std::string ServiceDatabase::journalMode()
{
    Lease connection (*this);
    Statement query (*connection, "PRAGMA journal_mode");
    return query.step() ? query.text (0) : std::string();
}

std::string ServiceDatabase::autoVacuumMode()
{
    Lease connection (*this);

    switch ((*connection).integerPragma ("PRAGMA auto_vacuum"))
    {
        case 0: return "none";
        case 1: return "full";
        case incrementalVacuum: return "incremental";
        default: return "unknown";
    }
}
