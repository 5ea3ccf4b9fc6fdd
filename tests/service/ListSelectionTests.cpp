#include "ListSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
    constexpr ListSelection::Share unlimited { 1000000, 100000000 };

    // How many of the chosen ids lie in [first, last].
    long chosenWithin (const ListSelection::Choice& choice, std::int64_t first, std::int64_t last)
    {
        return std::count_if (choice.fileIds.begin(), choice.fileIds.end(), [=] (std::int64_t id)
                              { return id >= first && id <= last; });
    }
}

TEST (ListSelection, NetworksTakeTurnsNewestFirstWithinEach)
{
    ListSelection selection ({ 6, 100000 }, unlimited, unlimited, unlimited);

    for (std::int64_t id = 20; id > 10; --id)
        selection.offer (id, 100, "device a", "10.0.1.1", "10.0.1.0/24");

    for (std::int64_t id = 10; id > 0; --id)
        selection.offer (id, 100, "device b", "10.0.2.1", "10.0.2.0/24");

    const auto choice = selection.choose();
    EXPECT_EQ (choice.fileIds, (std::vector<std::int64_t> { 20, 19, 18, 10, 9, 8 }));
    EXPECT_EQ (choice.entryBytes, 600u);
}

// Ten networks sharing many files with large entries, newest of all, and one
// network with small ones: the turns go by the part of the list filled, in
// entries or in bytes, whichever is larger, so the small network gets its
// share of the list however much the others sent.
TEST (ListSelection, LargeEntriesBuyNoLargerShareOfTheList)
{
    ListSelection selection ({ 100, 100000 }, unlimited, unlimited, unlimited);
    std::int64_t id = 1000;

    for (int n = 0; n < 10; ++n)
        for (int i = 0; i < 20; ++i)
            selection.offer (id--, 2000, "flood " + std::to_string (n * 100 + i), "10.1." + std::to_string (n) + ".1",
                             "10.1." + std::to_string (n) + ".0/24");

    const auto quietNewest = id;

    for (int i = 0; i < 50; ++i)
        selection.offer (id--, 100, "quiet " + std::to_string (i), "192.0.2." + std::to_string (i), "192.0.2.0/24");

    const auto choice = selection.choose();
    EXPECT_LE (choice.entryBytes, 100000u);
    EXPECT_GE (chosenWithin (choice, id + 1, quietNewest), 100 / 11);

    // Each flood network holds no more bytes than a fair share, give or take an entry.
    for (int n = 0; n < 10; ++n)
        EXPECT_LE (chosenWithin (choice, 1000 - n * 20 - 19, 1000 - n * 20) * 2000, 100000 / 11 + 2000) << n;
}

TEST (ListSelection, FilesOfUnknownSendersAreEachANetworkOfTheirOwn)
{
    ListSelection selection ({ 10, 100000 }, unlimited, unlimited, unlimited);

    for (std::int64_t id = 100; id > 80; --id)
        selection.offer (id, 100, "flood " + std::to_string (id), "10.0.1.1", "10.0.1.0/24");

    for (std::int64_t id = 5; id > 0; --id)
        selection.offer (id, 100, "owner " + std::to_string (id), {}, {});

    const auto choice = selection.choose();
    EXPECT_EQ (chosenWithin (choice, 1, 5), 5);
    EXPECT_EQ (choice.fileIds.front(), 100);
}

TEST (ListSelection, EachSenderStaysWithinItsShare)
{
    // A device's two, an address's three, a network's four; what one of
    // them leaves out, the network's older files make up for.
    ListSelection selection ({ 100, 100000 }, { 2, 100000 }, { 3, 100000 }, { 4, 100000 });
    std::int64_t id = 100;

    for (int i = 0; i < 5; ++i)
        selection.offer (id--, 100, "prolific", "10.0.0.1", "10.0.0.0/24");

    for (int i = 0; i < 5; ++i)
        selection.offer (id--, 100, "device " + std::to_string (i), "10.0.0.2", "10.0.0.0/24");

    const auto choice = selection.choose();
    EXPECT_EQ (choice.fileIds, (std::vector<std::int64_t> { 100, 99, 95, 94 }));
}
