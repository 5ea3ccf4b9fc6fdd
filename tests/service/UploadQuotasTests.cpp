#include "UploadQuotas.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Verdict = UploadQuotas::Verdict;

namespace
{
    // Small figures: device 3 an hour / 5 a day, address 4 / 6, network 5 / 7,
    // everyone 6 / 8; bytes 1000 an hour and 2000 a day for each; no shares.
    UploadQuotas::Limits smallLimits()
    {
        return { { 3, 5, 1000, 2000 }, { 4, 6, 1000, 2000 }, { 5, 7, 1000, 2000 }, { 6, 8, 1000, 2000 }, 1, 1 };
    }
}

TEST (UploadQuotas, NewDeviceIdsStillMeetTheAddressesNetworksAndServicesQuota)
{
    UploadQuotas quotas (smallLimits());
    const auto start = UploadQuotas::Clock::now();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 10, start), Verdict::accepted);

    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 10, start), Verdict::deviceQuotaFull);

    // A fresh device id from the same address: the address's fourth, then full.
    EXPECT_EQ (quotas.tryTake ("fresh 1", "10.0.0.1", 10, start), Verdict::accepted);
    EXPECT_EQ (quotas.tryTake ("fresh 2", "10.0.0.1", 10, start), Verdict::addressQuotaFull);

    // The same /24 has one more; another network shares what is left of everyone's six.
    EXPECT_EQ (quotas.tryTake ("a", "10.0.0.2", 10, start), Verdict::accepted);
    EXPECT_EQ (quotas.tryTake ("b", "10.0.0.3", 10, start), Verdict::networkQuotaFull);
    EXPECT_EQ (quotas.tryTake ("c", "10.0.1.1", 10, start), Verdict::accepted);
    EXPECT_EQ (quotas.tryTake ("d", "10.0.2.1", 10, start), Verdict::serviceQuotaFull);

    // IPv6: a /48 is one network.
    UploadQuotas ipv6 (smallLimits());

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (ipv6.tryTake ("d" + std::to_string (i), "2001:db8:1:" + std::to_string (i) + "::/64", 10, start), Verdict::accepted);

    EXPECT_EQ (ipv6.tryTake ("e", "2001:db8:1:99::/64", 10, start), Verdict::networkQuotaFull);
    EXPECT_EQ (ipv6.tryTake ("e", "2001:db8:2::/64", 10, start), Verdict::accepted);
}

TEST (UploadQuotas, NoHourEverTakesMoreThanTheHoursFigure)
{
    UploadQuotas quotas (smallLimits());
    const auto start = UploadQuotas::Clock::now();

    // Bytes count too: 900 of the hour's 1000, then 200 more does not fit.
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 900, start), Verdict::accepted);
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 200, start + 1min), Verdict::deviceQuotaFull);
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 100, start + 50min), Verdict::accepted);

    // Just before the first upload is an hour old, nothing more; just after, its bytes are free.
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 1, start + 59min), Verdict::deviceQuotaFull);
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 900, start + 61min), Verdict::accepted);

    // Three an hour: never four within any hour, whatever the moment.
    UploadQuotas counted (smallLimits());
    int acceptedInFirstHour = 0;

    for (auto at = start; at < start + 1h; at += 5min)
        acceptedInFirstHour += counted.tryTake ("device", "10.0.0.1", 1, at) == Verdict::accepted ? 1 : 0;

    EXPECT_EQ (acceptedInFirstHour, 3);
    EXPECT_EQ (counted.tryTake ("device", "10.0.0.1", 1, start + 1h), Verdict::accepted);

    // The day's count: five for the device, whatever the hours between.
    EXPECT_EQ (counted.tryTake ("device", "10.0.0.1", 1, start + 2h), Verdict::accepted);
    EXPECT_EQ (counted.tryTake ("device", "10.0.0.1", 1, start + 3h), Verdict::deviceQuotaFull);
    EXPECT_EQ (counted.tryTake ("device", "10.0.0.1", 1, start + 25h), Verdict::accepted);
}

TEST (UploadQuotas, AnAddressAndANetworkTakeAtMostTheirShareOfEveryones)
{
    auto limits = UploadQuotas::defaultLimits();
    limits.total.uploadsPerHour = 100;
    UploadQuotas quotas (limits);

    EXPECT_EQ (quotas.getLimits().perAddress.uploadsPerHour, 100 / UploadQuotas::addressShareDivisor);
    EXPECT_EQ (quotas.getLimits().perNetwork.uploadsPerHour, 100 / UploadQuotas::networkShareDivisor);
    EXPECT_EQ (quotas.getLimits().perAddress.uploadsPerDay, UploadQuotas::defaultLimits().total.uploadsPerDay / 50);

    // Own figures smaller than the share stay; a tiny total still lets one through.
    EXPECT_EQ (UploadQuotas().getLimits().perAddress.uploadsPerHour, 1000 / UploadQuotas::addressShareDivisor);
    limits.total.uploadsPerHour = 3;
    EXPECT_EQ (UploadQuotas (limits).getLimits().perAddress.uploadsPerHour, 1);
    EXPECT_GE (UploadQuotas (limits).getLimits().perAddress.bytesPerHour, UploadQuotas::smallestShareBytes);
}

TEST (UploadQuotas, AnUploadGivenBackCountsForNobody)
{
    UploadQuotas quotas (smallLimits());
    const auto start = UploadQuotas::Clock::now();

    // The device's three, the last one given back: there is room for one more.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ (quotas.tryTake ("device", "10.0.0.1", 300, start + std::chrono::seconds (i)), Verdict::accepted);

    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 1, start + 10s), Verdict::deviceQuotaFull);
    quotas.giveBack ("device", "10.0.0.1", 300, start + 2s);
    EXPECT_EQ (quotas.tryTake ("device", "10.0.0.1", 400, start + 11s), Verdict::accepted);

    // Its bytes too (300 + 300 + 400 of the hour's 1000), and for the address, network and everyone.
    EXPECT_EQ (quotas.tryTake ("other", "10.0.0.1", 1, start + 12s), Verdict::addressQuotaFull);
    quotas.giveBack ("device", "10.0.0.1", 400, start + 11s);
    EXPECT_EQ (quotas.tryTake ("other", "10.0.0.1", 400, start + 13s), Verdict::accepted);

    // Nothing given back that was never taken.
    quotas.giveBack ("device", "10.0.0.1", 300, start + 5s);
    EXPECT_EQ (quotas.tryTake ("third", "10.0.0.1", 1, start + 14s), Verdict::addressQuotaFull);
}
