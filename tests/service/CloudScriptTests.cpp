#include "CloudScript.h"
#include "ProductFeeds.h"
#include "service/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using serviceTest::formEscaped;
using serviceTest::saveBody;

namespace
{
    struct CloudScriptFixture : public ::testing::Test
    {
        serviceTest::ScratchDirectory scratch;
        ServiceDatabase database { scratch.file ("service.db") };
        SaveRateLimiter limiter;
        UploadQuotas quotas;
        CloudScript cloud { database, limiter, quotas, CloudScript::defaultMaximumDatabaseBytes,
                            [] { return std::int64_t (1709596800); } };   // 5 March 2024

        std::string owner = serviceTest::newDeviceId();
        std::string stranger = serviceTest::newDeviceId();

        ServiceReply list (int fileType, const std::string& deviceId)
        {
            return cloud.handleGet ("a=list&ftp=" + std::to_string (fileType) + "&did=" + formEscaped (deviceId));
        }
    };
}

TEST_F (CloudScriptFixture, ShowsTheUploadersIdOnlyToTheUploaderAndLetsOnlyThemDelete)
{
    ASSERT_EQ (cloud.handlePost (saveBody (owner, "Organist", 1, "Gospel <B3> & \"more\"", "Full drawbars", "QUJD")).status, 200);

    const auto own = list (1, owner);
    EXPECT_NE (own.body.find ("DeviceID=\"" + owner + "\""), std::string::npos);
    EXPECT_NE (own.body.find ("FileName=\"Gospel &lt;B3&gt; &amp; &quot;more&quot;\""), std::string::npos);
    EXPECT_NE (own.body.find ("Date=\"5/3/2024\""), std::string::npos);

    for (const auto& other : { list (1, stranger), ServiceReply (cloud.handleGet ("a=list&ftp=1")) })
    {
        EXPECT_EQ (other.body.find (owner), std::string::npos);
        EXPECT_NE (other.body.find ("DeviceID=\"other\""), std::string::npos);
    }

    EXPECT_EQ (cloud.handleGet ("a=del&fid=1&did=" + formEscaped (stranger)).status, 403);
    EXPECT_EQ (cloud.handleGet ("a=load&fid=1").body, "QUJD");
    EXPECT_EQ (cloud.handleGet ("a=del&fid=1&did=" + formEscaped (owner)).status, 200);
    EXPECT_EQ (cloud.handleGet ("a=load&fid=1").status, 404);
}

TEST_F (CloudScriptFixture, RefusesMalformedFieldsAndStoresNothing)
{
    const std::string name32 (32, 'n'), name33 (33, 'n'), name257 (257, 'f');
    const std::string bigData (CloudScript::maximumDataChars + 4, 'A');

    struct Case { const char* why; std::string body; };
    const Case saves[] = {
        { "no device id",           "a=save&unm=Abcd&ftp=1&fnm=File&fnt=Notes&fdt=QUJD" },
        { "device id not Base64",   saveBody ("not base64 at all!!", "Abcd", 1, "File", "Notes", "QUJD") },
        { "device id too short",    saveBody ("QUJD", "Abcd", 1, "File", "Notes", "QUJD") },
        { "file type 0",            saveBody (owner, "Abcd", 0, "File", "Notes", "QUJD") },
        { "file type 6",            saveBody (owner, "Abcd", 6, "File", "Notes", "QUJD") },
        { "user name too long",     saveBody (owner, name33, 1, "File", "Notes", "QUJD") },
        { "user name with <",       saveBody (owner, "<Abcd>", 1, "File", "Notes", "QUJD") },
        { "empty file name",        saveBody (owner, "Abcd", 1, "", "Notes", "QUJD") },
        { "file name too long",     saveBody (owner, "Abcd", 1, name257, "Notes", "QUJD") },
        { "control character",      saveBody (owner, "Abcd", 1, "File\x01", "Notes", "QUJD") },
        { "malformed UTF-8",        saveBody (owner, "Abcd", 1, "File\xc3", "Notes", "QUJD") },
        { "data not Base64",        saveBody (owner, "Abcd", 1, "File", "Notes", "QUJ") },
        { "data too large",         saveBody (owner, "Abcd", 1, "File", "Notes", bigData) },
        { "a field twice",          saveBody (owner, "Abcd", 1, "File", "Notes", "QUJD") + "&fnm=Other" },
        { "not a save",             "a=del&fid=1&did=" + formEscaped (owner) },
    };

    for (const auto& save : saves)
        EXPECT_EQ (cloud.handlePost (save.body).status, 400) << save.why;

    const char* const queries[] = {
        "a=find", "a=list", "a=list&ftp=x", "a=load&fid=0", "a=load&fid=-1", "a=load&fid=1%20OR%201=1",
        "a=del&fid=1", "a=save", "a=unknown", "", "a=find&did=%zz",
    };

    for (const auto* query : queries)
        EXPECT_EQ (cloud.handleGet (query).status, 400) << query;

    EXPECT_EQ (cloud.handlePost (saveBody (owner, name32, 1, "File", "", "QUJD")).status, 200);
    const auto stored = list (1, owner).body;
    EXPECT_EQ (std::count (stored.begin(), stored.end(), '\n'), 4);   // declaration, two tags, one file
}

TEST_F (CloudScriptFixture, LimitsSavesPerDevice)
{
    int accepted = 0;

    for (int i = 0; i < SaveRateLimiter::defaultBurst + 1; ++i)
    {
        const auto reply = cloud.handlePost (saveBody (owner, "Abcd", 5, "Script " + std::to_string (i), "", "QUJD"));
        accepted += reply.status == 200 ? 1 : 0;

        if (i == SaveRateLimiter::defaultBurst)
        {
            EXPECT_EQ (reply.status, 429);
        }
    }

    EXPECT_EQ (accepted, SaveRateLimiter::defaultBurst);
    EXPECT_EQ (cloud.handlePost (saveBody (stranger, "Efgh", 5, "Other device", "", "QUJD")).status, 200);
}

TEST_F (CloudScriptFixture, FeedsServeNotificationsAndVersions)
{
    ProductFeeds feeds (database);
    database.addNotification ({ 0, "MRV2", "Linux", "2024-03-05 10:00:00", "https://example.org/?a=1&b=2", "New <sounds> & more" });

    const auto notifications = feeds.notifications().body;
    EXPECT_NE (notifications.find ("<Entry ID=\"1\" Product_Code=\"MRV2\" OS_Name=\"Linux\""), std::string::npos);
    EXPECT_NE (notifications.find ("Link=\"https://example.org/?a=1&amp;b=2\">New &lt;sounds&gt; &amp; more</Entry>"), std::string::npos);

    EXPECT_EQ (feeds.latestVersion ("PID=MRV2").body, "");
    database.setLatestVersion ("MRV2", "2.4.0");
    EXPECT_EQ (feeds.latestVersion ("PID=MRV2").body, "2.4.0");
    EXPECT_EQ (feeds.latestVersion ("").status, 400);
}

TEST (CloudScriptDates, DayMonthYearOfUtcTimes)
{
    struct Case { std::int64_t seconds; const char* text; };
    const Case cases[] = {
        { 0,           "1/1/1970" },
        { -1,          "31/12/1969" },
        { 951782400,   "29/2/2000" },
        { 1709164799,  "28/2/2024" },
        { 1709164800,  "29/2/2024" },
        { 1709596800,  "5/3/2024" },
        { 1735689599,  "31/12/2024" },
        { 4102444800,  "1/1/2100" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CloudScript::dateText (c.seconds), c.text) << c.seconds;
}

TEST_F (CloudScriptFixture, OneDeviceIdHasOneSpelling)
{
    ASSERT_EQ (cloud.handlePost (saveBody (owner, "Organist", 1, "Mine", "", "QUJD")).status, 200);

    // The same 32 bytes with the last character's unused bits set, and the
    // id without its padding: neither is a device, so neither may delete.
    const auto alphabet = std::string ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    auto sameBytes = owner;
    sameBytes[42] = alphabet[alphabet.find (owner[42]) + 1];

    for (const auto& spelling : { sameBytes, owner.substr (0, 43), owner + "AAAA" })
    {
        EXPECT_EQ (cloud.handleGet ("a=del&fid=1&did=" + formEscaped (spelling)).status, 400) << spelling;
        EXPECT_EQ (cloud.handlePost (saveBody (spelling, "Other", 1, "Theirs", "", "QUJD")).status, 400) << spelling;
    }

    EXPECT_EQ (cloud.handleGet ("a=load&fid=1").body, "QUJD");

    // A "+" that arrived as a space (the client's URL class decodes it) is still the id.
    auto spaced = owner;
    std::replace (spaced.begin(), spaced.end(), '+', ' ');
    EXPECT_EQ (cloud.handleGet ("a=find&did=" + formEscaped (spaced)).body, "Organist");
}

TEST_F (CloudScriptFixture, ListsFitTheClientsLimitWhateverTheNames)
{
    // The longest names allowed, made only of characters XML must escape:
    // each entry is about 8 KB, and 700 of them would be 5.6 MB.
    const std::string quotes (CloudScript::maximumFileNameChars, '"');
    const std::string ampersands (CloudScript::maximumDescriptionChars, '&');
    serviceTest::insertFiles (scratch.file ("service.db"), 700, 1, quotes, ampersands);
    serviceTest::insertFiles (scratch.file ("service.db"), 3, 1, "Newest", "");

    const auto reply = list (1, owner);
    ASSERT_EQ (reply.status, 200);
    EXPECT_LE (reply.body.size(), CloudScript::maximumListBytes);
    EXPECT_EQ (reply.body.substr (reply.body.size() - 12), "</FILELIST>\n");

    // Newest first, and whole entries only.
    EXPECT_EQ (reply.body.find ("<FILE ID=\"703\" FileName=\"Newest\""), reply.body.find ("<FILE "));
    const auto entries = std::count (reply.body.begin(), reply.body.end(), '\n') - 3;
    EXPECT_GT (entries, 200);
    EXPECT_EQ ((long) std::count (reply.body.begin(), reply.body.end(), '<') - 3, entries);

    // Plain names: capped by count.
    serviceTest::insertFiles (scratch.file ("service.db"), (int) CloudScript::maximumListedFiles + 10, 2, "Map", "");
    const auto maps = list (2, owner).body;
    EXPECT_EQ (std::count (maps.begin(), maps.end(), '\n') - 3, CloudScript::maximumListedFiles);
}

TEST_F (CloudScriptFixture, EachSenderFillsAtMostItsShareOfAList)
{
    const auto path = scratch.file ("service.db");
    const auto count = [] (const std::string& text, const std::string& what)
    {
        std::size_t found = 0;

        for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
            ++found;

        return found;
    };

    // One device that shares a lot; many devices at one address; many
    // addresses of one network; then someone else, long ago.
    serviceTest::insertFiles (path, 1, 1, "Someone's", "", "QUJD", {}, [] (int) { return std::string ("203.0.114.9"); });
    serviceTest::insertFiles (path, 150, 1, "Mine", "", "QUJD", [] (int) { return std::string ("prolific"); },
                              [] (int) { return std::string ("203.0.113.1"); });
    serviceTest::insertFiles (path, 250, 1, "Crowd", "", "QUJD", {}, [] (int) { return std::string ("198.51.100.7"); });
    serviceTest::insertFiles (path, 500, 1, "Net", "", "QUJD", {}, [] (int i) { return "192.0.2." + std::to_string (i % 250); });

    const auto body = list (1, stranger).body;
    EXPECT_EQ (count (body, "FileName=\"Mine\""), (std::size_t) CloudScript::deviceListShare.files);
    EXPECT_EQ (count (body, "FileName=\"Crowd\""), (std::size_t) CloudScript::addressListShare.files);
    EXPECT_EQ (count (body, "FileName=\"Net\""), (std::size_t) CloudScript::networkListShare.files);
    EXPECT_EQ (count (body, "FileName=\"Someone&apos;s\""), 1u);

    // Bytes count as well as entries: names of 8 KB fill an address's share in 16.
    serviceTest::insertFiles (path, 100, 2, std::string (CloudScript::maximumFileNameChars, '"'),
                              std::string (CloudScript::maximumDescriptionChars, '"'), "QUJD", {},
                              [] (int) { return std::string ("2001:db8:1:2::/64"); });
    const auto maps = list (2, stranger).body;
    const auto escapedNames = (CloudScript::maximumFileNameChars + CloudScript::maximumDescriptionChars) * 6;
    const auto listedMaps = (std::size_t) std::count (maps.begin(), maps.end(), '\n') - 3;
    EXPECT_LE (listedMaps, CloudScript::addressListShare.bytes / escapedNames);
    EXPECT_GE (listedMaps, CloudScript::addressListShare.bytes / (escapedNames + 512));
}

TEST_F (CloudScriptFixture, PastTheSizeBudgetOnlyUploadsAreRefused)
{
    ASSERT_EQ (cloud.handlePost (saveBody (owner, "Organist", 1, "Before", "", "QUJD")).status, 200);

    CloudScript full (database, limiter, quotas, database.storedBytes() + 1000);
    const auto refused = full.handlePost (saveBody (owner, "Organist", 1, "Too much", "", std::string (2000, 'A')));
    EXPECT_EQ (refused.status, 507);
    EXPECT_NE (refused.body.find ("full"), std::string::npos);

    EXPECT_EQ (full.handleGet ("a=load&fid=1").body, "QUJD");
    EXPECT_NE (list (1, stranger).body.find ("Before"), std::string::npos);
    EXPECT_EQ (full.handleGet ("a=del&fid=1&did=" + formEscaped (owner)).status, 200);
    EXPECT_EQ (full.handlePost (saveBody (owner, "Organist", 1, "Small", "", "QUJD")).status, 200);
}

TEST_F (CloudScriptFixture, AnUploadThatIsNotStoredUsesUpNoQuota)
{
    auto limits = UploadQuotas::defaultLimits();
    limits.perDevice.uploadsPerHour = 2;
    UploadQuotas tightQuotas (limits);

    // Room for one file of 20,000 characters, not two.
    CloudScript tight (database, limiter, tightQuotas, database.storedBytes() + 30000);
    const auto upload = [&] (const std::string& name, std::size_t dataChars)
    {
        return tight.answerPost (saveBody (owner, "Organist", 1, name, "", std::string (dataChars, 'A')), "10.0.0.1");
    };
    const auto status = [] (const CloudScript::Answer& answer)
    {
        return std::holds_alternative<ServiceReply> (answer) ? std::get<ServiceReply> (answer).status : 0;   // 0: to be written
    };

    auto first = upload ("First", 20000);
    auto second = upload ("Second", 20000);
    ASSERT_EQ (status (first), 0);
    ASSERT_EQ (status (second), 0);
    EXPECT_EQ (status (upload ("Third", 4)), 429);   // the device's two are taken

    // Both fitted when they were checked; the second no longer does when written.
    EXPECT_EQ (tight.write (std::move (std::get<CloudScript::PendingWrite> (first))).status, 200);
    EXPECT_EQ (tight.write (std::move (std::get<CloudScript::PendingWrite> (second))).status, 507);

    // Neither it nor a save dropped unwritten (too busy, the service stopping) keeps its place.
    {
        const auto dropped = upload ("Dropped", 4);
        ASSERT_EQ (status (dropped), 0);
    }

    auto small = upload ("Small", 4);
    ASSERT_EQ (status (small), 0);
    EXPECT_EQ (tight.write (std::move (std::get<CloudScript::PendingWrite> (small))).status, 200);
    EXPECT_EQ (status (upload ("One too many", 4)), 429);
}

TEST_F (CloudScriptFixture, AnUploadRefusedByAQuotaTakesNothingFromTheBurst)
{
    // One upload an hour from each address; two saves at once for a device.
    auto limits = UploadQuotas::defaultLimits();
    limits.perAddress.uploadsPerHour = 1;
    UploadQuotas tightQuotas (limits);
    SaveRateLimiter twoSaves (2, std::chrono::hours (1));
    CloudScript tight (database, twoSaves, tightQuotas);
    const auto upload = [&] (const std::string& deviceId, const std::string& address)
    {
        return tight.handlePost (saveBody (deviceId, "Organist", 1, "File", "", "QUJD"), address);
    };

    ASSERT_EQ (upload (stranger, "10.0.0.1").status, 200);

    // The address's quota refuses the owner, however often it tries...
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (upload (owner, "10.0.0.1").status, 429) << i;

    // ...and the owner's two saves are still there, from anywhere else.
    EXPECT_EQ (upload (owner, "10.0.1.1").status, 200);
    EXPECT_EQ (upload (owner, "10.0.2.1").status, 200);

    const auto third = upload (owner, "10.0.3.1");
    EXPECT_EQ (third.status, 429);
    EXPECT_NE (third.body.find ("Too many uploads from this device"), std::string::npos) << third.body;
}
