/*
 * Checks SaveRateLimiter's per-device allowance: a burst of saves, then one more each interval,
 * with saves given back returned only up to the burst.
 */
#include "SaveRateLimiter.h"

#include <gtest/gtest.h>

TEST (SaveRateLimiter, BurstThenOneSavePerIntervalPerDevice)
{
    using namespace std::chrono_literals;
    SaveRateLimiter limiter (3, 10s);
    const auto start = SaveRateLimiter::Clock::now();

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (limiter.tryTake ("a", start));

    EXPECT_FALSE (limiter.tryTake ("a", start + 1s));
    EXPECT_TRUE (limiter.tryTake ("b", start + 1s));     // devices are separate
    // Eleven seconds in, one ten-second interval has passed, so one save is back for a; a second
    // later there is none.
    EXPECT_TRUE (limiter.tryTake ("a", start + 11s));
    EXPECT_FALSE (limiter.tryTake ("a", start + 12s));
}

TEST (SaveRateLimiter, ASaveGivenBackCanBeTakenAgain)
{
    SaveRateLimiter limiter (2, std::chrono::hours (1));
    const auto now = SaveRateLimiter::Clock::now();

    ASSERT_TRUE (limiter.tryTake ("device", now));
    ASSERT_TRUE (limiter.tryTake ("device", now));
    EXPECT_FALSE (limiter.tryTake ("device", now));

    limiter.giveBack ("device");
    EXPECT_TRUE (limiter.tryTake ("device", now));
    EXPECT_FALSE (limiter.tryTake ("device", now));

    // Never above its burst.
    for (int i = 0; i < 5; ++i)
        limiter.giveBack ("device");

    // Five give-backs on an empty allowance leave two saves, the burst, not five.
    EXPECT_TRUE (limiter.tryTake ("device", now));
    EXPECT_TRUE (limiter.tryTake ("device", now));
    EXPECT_FALSE (limiter.tryTake ("device", now));
}
