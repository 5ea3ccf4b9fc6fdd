/*
 * Drives ServiceDatabase on files in a scratch directory. It covers saving, listing through
 * forEachFile, loading, deletion checked against the owner's key, and the operator's removals by
 * id, owner and age. Further tests upgrade a first-schema database built with raw SQLite calls,
 * reopen a current one, measure the file after removals and feed the constructor plain text. Most
 * tests end with SQLite's integrity check.
 */
#include "DeviceKey.h"
#include "ServiceDatabase.h"
#include "service/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
    // A visit's summary points into the row: kept as copies here.
    struct StoredFile
    {
        std::int64_t id;
        std::string fileName, userName;
    };

    // Keeps forEachFile's order, which these tests read as newest first, and copies id, name and
    // user name into owned strings so they outlive the visit.
    std::vector<StoredFile> filesOf (ServiceDatabase& database, int fileType)
    {
        std::vector<StoredFile> files;
        database.forEachFile (fileType, [&files] (const auto& file)
        {
            files.push_back ({ file.id, std::string (file.fileName), std::string (file.userName) });
        });
        return files;
    }
}

TEST (ServiceDatabase, StoresListsLoadsAndDeletesOnlyForTheOwner)
{
    serviceTest::ScratchDirectory scratch;
    ServiceDatabase database (scratch.file ("service.db"));
    // Write-ahead logging, whose log file later tests measure.
    EXPECT_EQ (database.journalMode(), "wal");

    const auto alice = deviceKeyFor ("alice-device-id-0000000000000000000000000=");
    const auto bob = deviceKeyFor ("bob-device-id-000000000000000000000000000=");

    // Text that would change a statement if it were pasted into SQL.
    const std::string trickyName = "x'); DROP TABLE files; --";

    // saveFile takes the owner key, the user name, the file as type, name, notes, data and sender,
    // and the upload time, and it returns the new file's id.
    const auto first = database.saveFile (alice, "Alice", { 1, trickyName, "notes", "QUJD", "" }, 1709596800);
    // Same owner, another name: the listing below still shows Alice for this file.
    const auto second = database.saveFile (alice, "Someone Else", { 1, "Second", "", "REVG", "" }, 1709596800);
    database.saveFile (bob, "Bob", { 2, "Map", "", "R0hJ", "" }, 1709596800);

    // The name registered with the first save stays the owner's.
    EXPECT_EQ (database.findUserName (alice), "Alice");
    EXPECT_FALSE (database.findUserName (deviceKeyFor ("nobody")));

    const auto programs = filesOf (database, 1);
    ASSERT_EQ (programs.size(), 2u);
    // Two program files (type 1): the later save lists first, and the tricky name comes back
    // unchanged.
    EXPECT_EQ (programs[0].id, second);   // newest first
    EXPECT_EQ (programs[1].fileName, trickyName);
    EXPECT_EQ (programs[0].userName, "Alice");
    EXPECT_EQ (database.loadFileData (first), "QUJD");

    // Bob's key does not own the file, so the delete is refused and the data stays.
    EXPECT_EQ (database.deleteFile (first, bob), ServiceDatabase::DeleteResult::notOwner);
    EXPECT_EQ (database.loadFileData (first), "QUJD");
    EXPECT_EQ (database.deleteFile (first, alice), ServiceDatabase::DeleteResult::deleted);
    EXPECT_EQ (database.deleteFile (first, alice), ServiceDatabase::DeleteResult::notFound);

    // A deleted file's id never names another file.
    const auto third = database.saveFile (alice, "Alice", { 1, "Third", "", "QUJD", "" }, 1709596800);
    // Files 1 to 3 existed and 1 is gone; the new id must be above 3, Bob's map, the only type 2
    // file.
    EXPECT_GT (third, filesOf (database, 2).front().id);

    EXPECT_EQ (database.integrityCheck(), "ok");
}

TEST (ServiceDatabase, TheOperatorRemovesFilesByIdDeviceAndAge)
{
    serviceTest::ScratchDirectory scratch;
    ServiceDatabase database (scratch.file ("service.db"));
    const auto alice = deviceKeyFor ("alice");
    const auto bob = deviceKeyFor ("bob");

    // Upload times of 1000, 2000 and 3000 (twice) give the age removal below a clear cut at 2500.
    const auto old = database.saveFile (alice, "Alice", { 1, "Old", "", "QUJD", "" }, 1000);
    const auto bobs = database.saveFile (bob, "Bob", { 1, "Bob's", "", "QUJD", "" }, 2000);
    database.saveFile (alice, "Alice", { 1, "New", "", "QUJD", "" }, 3000);
    database.saveFile (alice, "Alice", { 2, "Map", "", "QUJD", "" }, 3000);

    // removeFile returns how many rows went: one, then zero for an id already gone.
    EXPECT_EQ (database.removeFile (bobs), 1);
    EXPECT_EQ (database.removeFile (bobs), 0);
    EXPECT_FALSE (database.loadFileData (bobs));

    // Before 2500 only Old (1000) remains, since Bob's (2000) is already removed, so the count is
    // one.
    EXPECT_EQ (database.removeFilesUploadedBefore (2500), 1);
    EXPECT_FALSE (database.loadFileData (old));
    EXPECT_EQ (filesOf (database, 1).size(), 1u);

    // Alice's New and Map both go, across both file types.
    EXPECT_EQ (database.removeFilesOf (alice), 2);
    EXPECT_TRUE (filesOf (database, 1).empty());
    EXPECT_TRUE (filesOf (database, 2).empty());
    EXPECT_EQ (database.integrityCheck(), "ok");
}

TEST (ServiceDatabase, AFirstSchemaDatabaseIsUpgradedWithItsFiles)
{
    serviceTest::ScratchDirectory scratch;
    const auto path = scratch.file ("service.db");

    {
        // Builds a version-1 database by hand, with no sender column and one file whose id is 1.
        sqlite3* old = nullptr;
        sqlite3_open (path.c_str(), &old);
        sqlite3_exec (old, R"sql(
            PRAGMA journal_mode = WAL;
            PRAGMA application_id = 1297241650;
            PRAGMA user_version = 1;
            CREATE TABLE users (owner_key TEXT PRIMARY KEY, user_name TEXT NOT NULL, registered INTEGER NOT NULL) WITHOUT ROWID;
            CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, file_type INTEGER NOT NULL, file_name TEXT NOT NULL,
                                file_notes TEXT NOT NULL, user_name TEXT NOT NULL, owner_key TEXT NOT NULL, uploaded INTEGER NOT NULL);
            CREATE INDEX files_listing ON files (file_type, id, file_name, file_notes, user_name, owner_key, uploaded);
            CREATE TABLE file_data (id INTEGER PRIMARY KEY REFERENCES files (id) ON DELETE CASCADE, data TEXT NOT NULL);
            INSERT INTO files (file_type, file_name, file_notes, user_name, owner_key, uploaded) VALUES (1, 'Kept', '', 'Old', 'k', 1);
            INSERT INTO file_data (id, data) VALUES (1, 'QUJD');
        )sql", nullptr, nullptr, nullptr);
        sqlite3_close (old);
    }

    ServiceDatabase database (path);
    // The new save carries a sender, which the version-1 table had no column for.
    database.saveFile ("k2", "New", { 1, "Added", "", "REVG", "203.0.113.7" }, 2);

    std::vector<std::string> senders;
    database.forEachFile (1, [&senders] (const auto& file) { senders.emplace_back (file.sender); });
    // Newest first: the new file with its sender, then the old one with an empty sender.
    EXPECT_EQ (senders, (std::vector<std::string> { "203.0.113.7", "" }));
    EXPECT_EQ (database.loadFileData (1), "QUJD");
    EXPECT_EQ (database.integrityCheck(), "ok");

    // Rewritten once, so that removed files give their room back.
    EXPECT_EQ (database.autoVacuumMode(), "incremental");
}

TEST (ServiceDatabase, ACurrentDatabaseOpensWithoutAWrite)
{
    serviceTest::ScratchDirectory scratch;
    const auto path = scratch.file ("service.db");
    // The first open creates the database with one file and closes it at the end of the statement.
    ServiceDatabase (path).saveFile ("k", "Name", { 1, "File", "", "QUJD", "" }, 1);

    // Nothing logged (its header, written with the first entry, stays
    // clear): on a full disk it could not be written.
    ServiceDatabase database (path);
    EXPECT_EQ (database.loadFileData (1), "QUJD");
    EXPECT_EQ (serviceTest::logHeaderOf (path), std::string (32, '\0'));
}

TEST (ServiceDatabase, RemovalsGiveTheirRoomBackToTheDisk)
{
    serviceTest::ScratchDirectory scratch;
    const auto path = scratch.file ("service.db");
    ServiceDatabase database (path);
    EXPECT_EQ (database.autoVacuumMode(), "incremental");

    // Twelve files of 512 KB, owned by owners 0, 1 and 2 in turn and uploaded at 1000 to 1011.
    const std::string data (512 * 1024, 'A');
    std::vector<std::int64_t> ids;

    for (int i = 0; i < 12; ++i)
        ids.push_back (database.saveFile ("owner " + std::to_string (i % 3), "Name", { 1, "File", "", data, "" }, 1000 + i));

    // The database's own file, as long as its pages make it once all that
    // the log holds is in it (the log keeps its room whatever it holds).
    const auto fileBytes = [&path]
    {
        sqlite3* other = nullptr;
        sqlite3_stmt* pages = nullptr;
        sqlite3_open (path.c_str(), &other);
        sqlite3_prepare_v2 (other, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()", -1, &pages, nullptr);
        // A separate connection multiplies page count by page size; a failed step gives 0.
        const auto bytes = sqlite3_step (pages) == SQLITE_ROW ? sqlite3_column_int64 (pages, 0) : 0;
        sqlite3_finalize (pages);
        sqlite3_close (other);
        return (std::int64_t) bytes;
    };

    const auto before = fileBytes();
    // Seven go: ids[0] by its owner, ids[1] by id, owner 2's files 2, 5, 8 and 11, and, of what is
    // left before 1004, only file 3 (1003).
    EXPECT_EQ (database.deleteFile (ids[0], "owner 0"), ServiceDatabase::DeleteResult::deleted);
    EXPECT_EQ (database.removeFile (ids[1]), 1);
    EXPECT_EQ (database.removeFilesOf ("owner 2"), 4);
    EXPECT_EQ (database.removeFilesUploadedBefore (1004), 1);

    // Seven files of 512 KB gone, and their room with them: the file as
    // short as its pages, the log no longer than its room.
    EXPECT_LT (fileBytes(), before - 7 * (std::int64_t) data.size());
    // The file on disk has been cut to exactly its pages.
    EXPECT_EQ ((std::int64_t) std::filesystem::file_size (path), fileBytes());
    EXPECT_LE ((std::int64_t) std::filesystem::file_size (database.logFilePath()), ServiceDatabase::logRoomBytes);
    EXPECT_EQ (database.integrityCheck(), "ok");
    // ids[4], owner 1 at 1004, outlived every removal and still loads in full.
    EXPECT_EQ (database.loadFileData (ids[4]), data);
}

TEST (ServiceDatabase, RefusesAFileThatIsNotOurs)
{
    serviceTest::ScratchDirectory scratch;

    // The text is long enough to be read as a header, and the constructor throws DatabaseError.
    std::ofstream (scratch.file ("text.db")) << "not a database at all, just some text that is long enough to be read";
    EXPECT_THROW (ServiceDatabase (scratch.file ("text.db")), ServiceDatabase::DatabaseError);
}
