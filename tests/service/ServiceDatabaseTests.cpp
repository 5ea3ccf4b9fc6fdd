#include "DeviceKey.h"
#include "SaveRateLimiter.h"
#include "ServiceDatabase.h"
#include "service/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
    // A visit's summary points into the row: kept as copies here.
    struct StoredFile
    {
        std::int64_t id;
        std::string fileName, userName;
    };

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
    EXPECT_EQ (database.journalMode(), "wal");

    const auto alice = deviceKeyFor ("alice-device-id-0000000000000000000000000=");
    const auto bob = deviceKeyFor ("bob-device-id-000000000000000000000000000=");

    // Text that would change a statement if it were pasted into SQL.
    const std::string trickyName = "x'); DROP TABLE files; --";

    const auto first = database.saveFile (alice, "Alice", { 1, trickyName, "notes", "QUJD" }, 1709596800);
    const auto second = database.saveFile (alice, "Someone Else", { 1, "Second", "", "REVG" }, 1709596800);
    database.saveFile (bob, "Bob", { 2, "Map", "", "R0hJ" }, 1709596800);

    // The name registered with the first save stays the owner's.
    EXPECT_EQ (database.findUserName (alice), "Alice");
    EXPECT_FALSE (database.findUserName (deviceKeyFor ("nobody")));

    const auto programs = filesOf (database, 1);
    ASSERT_EQ (programs.size(), 2u);
    EXPECT_EQ (programs[0].id, second);   // newest first
    EXPECT_EQ (programs[1].fileName, trickyName);
    EXPECT_EQ (programs[0].userName, "Alice");
    EXPECT_EQ (database.loadFileData (first), "QUJD");

    EXPECT_EQ (database.deleteFile (first, bob), ServiceDatabase::DeleteResult::notOwner);
    EXPECT_EQ (database.loadFileData (first), "QUJD");
    EXPECT_EQ (database.deleteFile (first, alice), ServiceDatabase::DeleteResult::deleted);
    EXPECT_EQ (database.deleteFile (first, alice), ServiceDatabase::DeleteResult::notFound);

    // A deleted file's id never names another file.
    const auto third = database.saveFile (alice, "Alice", { 1, "Third", "", "QUJD" }, 1709596800);
    EXPECT_GT (third, filesOf (database, 2).front().id);

    EXPECT_EQ (database.integrityCheck(), "ok");
}

TEST (ServiceDatabase, RefusesAFileThatIsNotOurs)
{
    serviceTest::ScratchDirectory scratch;

    std::ofstream (scratch.file ("text.db")) << "not a database at all, just some text that is long enough to be read";
    EXPECT_THROW (ServiceDatabase (scratch.file ("text.db")), ServiceDatabase::DatabaseError);
}

TEST (SaveRateLimiter, BurstThenOneSavePerIntervalPerDevice)
{
    using namespace std::chrono_literals;
    SaveRateLimiter limiter (3, 10s);
    const auto start = SaveRateLimiter::Clock::now();

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (limiter.tryTake ("a", start));

    EXPECT_FALSE (limiter.tryTake ("a", start + 1s));
    EXPECT_TRUE (limiter.tryTake ("b", start + 1s));     // devices are separate
    EXPECT_TRUE (limiter.tryTake ("a", start + 11s));
    EXPECT_FALSE (limiter.tryTake ("a", start + 12s));
}
