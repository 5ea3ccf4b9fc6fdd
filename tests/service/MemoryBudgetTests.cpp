/*
 * Exercises MemoryBudget. Each hold is checked against its address's share, against the total and,
 * when a third limit is given, against its network's share. A refused hold counts nothing.
 */
#include "MemoryBudget.h"

#include <gtest/gtest.h>

TEST (MemoryBudget, OneAddressTakesItsShareAndNeverTheWhole)
{
    // Total 100, each address 40: a's 30 plus 20 would be 50, so it is refused; later, c's 30 on
    // top of 80 would make 110.
    MemoryBudget budget (100, 40);

    EXPECT_TRUE (budget.hold ("a", 30));
    EXPECT_FALSE (budget.hold ("a", 20));     // past a's share: nothing counted
    EXPECT_TRUE (budget.hold ("a", 10));
    EXPECT_TRUE (budget.hold ("b", 40));
    EXPECT_FALSE (budget.hasRoom ("c", 30));  // past the total
    EXPECT_TRUE (budget.hold ("c", 20));
    EXPECT_EQ (budget.heldInTotal(), 100u);

    budget.release ("a", 40);
    EXPECT_TRUE (budget.hasRoom ("c", 20));
    EXPECT_TRUE (budget.hold ("a", 40));
    EXPECT_EQ (budget.heldInTotal(), 100u);
}

TEST (MemoryBudget, OneNetworkTakesItsShareWhateverItsAddresses)
{
    MemoryBudget budget (100, 20, 30);

    EXPECT_TRUE (budget.hold ("192.0.2.1", 20));
    EXPECT_TRUE (budget.hold ("192.0.2.2", 10));
    EXPECT_FALSE (budget.hold ("192.0.2.3", 1));         // past 192.0.2.0/24's share
    EXPECT_TRUE (budget.hold ("198.51.100.1", 20));      // another network's is its own
    EXPECT_TRUE (budget.hold ("2001:db8:1:1::/64", 20)); // IPv6: /64s of one /48
    EXPECT_FALSE (budget.hasRoom ("2001:db8:1:2::/64", 11));
    EXPECT_TRUE (budget.hold ("2001:db8:2:1::/64", 20));

    budget.release ("192.0.2.1", 20);
    EXPECT_TRUE (budget.hold ("192.0.2.3", 20));
    EXPECT_EQ (budget.heldInTotal(), 90u);
}
