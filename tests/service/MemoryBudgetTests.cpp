#include "MemoryBudget.h"

#include <gtest/gtest.h>

TEST (MemoryBudget, OneAddressTakesItsShareAndNeverTheWhole)
{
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
