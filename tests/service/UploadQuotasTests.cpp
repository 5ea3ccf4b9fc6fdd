#include "UploadQuotas.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Verdict = UploadQuotas::Verdict;

namespace
{
    // Small figures: device 3 an hour / 5 a day, address 4 / 6, everyone 6 / 8;
    // bytes 1000 an hour and 2000 a day for each.
    UploadQuotas::Limits smallLimits()
    {
        return { { 3, 5, 1000, 2000 }, { 4, 6, 1000, 2000 }, { 6, 8, 1000, 2000 } };
    }
}

TEST (UploadQuotas, NewDeviceIdsStillMeetTheAddressesAndTheServicesQuota)
{
    UploadQuotas quotas (smallLimits());
    const auto start = UploadQuotas::Clock::now();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 10, start), Verdict::accepted);

    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 10, start), Verdict::deviceQuotaFull);

    // A fresh device id from the same address: the address's fourth, then full.
    EXPECT_EQ (quotas.tryTake ("fresh 1", "10.0.0.1", 10, start), Verdict::accepted);
    EXPECT_EQ (quotas.tryTake ("fresh 2", "10.0.0.1", 10, start), Verdict::addressQuotaFull);

    // Other addresses share what everyone may upload together (six an hour).
    EXPECT_EQ (quotas.tryTake ("a", "10.0.0.2", 10, start), Verdict::accepted);
    EXPECT_EQ (quotas.tryTake ("b", "10.0.0.3", 10, start), Verdict::accepted);
    EXPECT_EQ (quotas.tryTake ("c", "10.0.0.4", 10, start), Verdict::serviceQuotaFull);
}

TEST (UploadQuotas, RefusalsTakeNothingAndQuotasDrainWithTime)
{
    UploadQuotas quotas (smallLimits());
    const auto start = UploadQuotas::Clock::now();

    // Bytes count too: 900 of the hour's 1000, then 200 more does not fit.
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 900, start), Verdict::accepted);
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 200, start), Verdict::deviceQuotaFull);
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 100, start), Verdict::accepted);

    // Half an hour later half the hour's bytes are free again.
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 600, start + 30min), Verdict::deviceQuotaFull);
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 450, start + 30min), Verdict::accepted);

    // The day's count: five for the device, whatever the hours between.
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 1, start + 2h), Verdict::accepted);
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 1, start + 3h), Verdict::accepted);
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 1, start + 4h), Verdict::deviceQuotaFull);
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 1, start + 30h), Verdict::accepted);
}
