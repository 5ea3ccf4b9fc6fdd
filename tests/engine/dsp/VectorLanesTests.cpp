#include "engine/dsp/VectorLanes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

// The engine's samples must not depend on the form the lanes take: the
// vector form in use gives, lane for lane and bit for bit, what the plain
// lanes give.
namespace
{
    namespace lanes = VectorLanes;
    namespace plain = VectorLanes::plain;

    using Four = std::array<float, 4>;
    using FourInts = std::array<int, 4>;

    // The lanes in order, whichever form holds them.
    template <typename Lanes>
    Four of (const Lanes& v)
    {
        static_assert (sizeof (v) == sizeof (Four));
        Four out;
        std::memcpy (out.data(), &v, sizeof (out));
        return out;
    }

    template <typename Lanes>
    FourInts intsOf (const Lanes& v)
    {
        static_assert (sizeof (v) == sizeof (FourInts));
        FourInts out;
        std::memcpy (out.data(), &v, sizeof (out));
        return out;
    }

    template <typename A>
    bool sameBits (const A& a, const A& b)
    {
        return std::memcmp (a.data(), b.data(), sizeof (a)) == 0;
    }

    const float tiny = std::numeric_limits<float>::denorm_min();

    // Eight rows of four: signs, fractions either side of one half, large
    // and tiny values, a denormal and a zero of each sign.
    alignas (32) const float rows[8][4] {
        { 1.5f, -1.5f, 2.5f, -2.5f },
        { 0.1f, 0.2f, 0.3f, 0.7f },
        { -0.99f, 0.99f, 1.0e7f, -1.0e7f },
        { tiny, -tiny, 0.0f, -0.0f },
        { 3.0f, 1.0f / 3.0f, 1024.75f, 65535.5f },
        { -7.25f, 7.25f, 0.5f, -0.5f },
        { 123456.7f, -0.001f, 2.0e-20f, 42.0f },
        { 1.0f, 2.0f, 3.0f, 4.0f },
    };
}

TEST (VectorLanes, ArithmeticMatchesThePlainLanesBitForBit)
{
    for (int r = 0; r + 3 < 8; ++r)
    {
        const auto a = lanes::load4 (rows[r]), b = lanes::load4 (rows[r + 1]), c = lanes::load4 (rows[r + 2]);
        const auto pa = plain::load4 (rows[r]), pb = plain::load4 (rows[r + 1]), pc = plain::load4 (rows[r + 2]);
        const float k = rows[r + 3][0];

        lanes::Float4 sum = a;
        sum += b * c - a;
        plain::Float4 plainSum = pa;
        plainSum += pb * pc - pa;

        EXPECT_TRUE (sameBits (of (sum), of (plainSum))) << "row " << r;
        EXPECT_TRUE (sameBits (of (k * a + b * k), of (k * pa + pb * k))) << "row " << r;
        EXPECT_TRUE (sameBits (of (lanes::broadcast (k)), of (plain::broadcast (k)))) << "row " << r;
    }

    // Eight lanes: products summed into a running total.
    lanes::Float8 total {};
    plain::Float8 plainTotal {};
    for (int r = 0; r < 8; r += 2)
    {
        total += lanes::load8 (rows[r]) * lanes::load8 (rows[7 - r - 1]);
        plainTotal += plain::load8 (rows[r]) * plain::load8 (rows[7 - r - 1]);
    }
    for (int i = 0; i < 8; ++i)
    {
        const float lane = total[i], plainLane = plainTotal[i];
        EXPECT_EQ (std::memcmp (&lane, &plainLane, sizeof (float)), 0) << "lane " << i;
    }
}

TEST (VectorLanes, WindowsAndTransposeMoveTheSameLanes)
{
    const auto low = lanes::load4 (rows[7]), high = lanes::load4 (rows[4]);
    const auto plainLow = plain::load4 (rows[7]), plainHigh = plain::load4 (rows[4]);

    EXPECT_EQ (of (lanes::window4<0> (low, high)), (Four { 1.0f, 2.0f, 3.0f, 4.0f }));
    EXPECT_EQ (of (lanes::window4<1> (low, high)), (Four { 2.0f, 3.0f, 4.0f, 3.0f }));
    EXPECT_TRUE (sameBits (of (lanes::window4<2> (low, high)), of (plain::window4<2> (plainLow, plainHigh))));
    EXPECT_TRUE (sameBits (of (lanes::window4<3> (low, high)), of (plain::window4<3> (plainLow, plainHigh))));
    EXPECT_TRUE (sameBits (of (lanes::window4<4> (low, high)), of (plain::window4<4> (plainLow, plainHigh))));

    lanes::Float4 t[4] { lanes::loadAligned4 (rows[0]), lanes::loadAligned4 (rows[1]), lanes::loadAligned4 (rows[2]), lanes::loadAligned4 (rows[4]) };
    lanes::transpose4 (t[0], t[1], t[2], t[3]);
    plain::Float4 p[4] { plain::loadAligned4 (rows[0]), plain::loadAligned4 (rows[1]), plain::loadAligned4 (rows[2]), plain::loadAligned4 (rows[4]) };
    plain::transpose4 (p[0], p[1], p[2], p[3]);

    EXPECT_EQ (of (t[1]), (Four { -1.5f, 0.2f, 0.99f, 1.0f / 3.0f })) << "lane 1 of every row";
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (sameBits (of (t[i]), of (p[i]))) << "row " << i;
}

TEST (VectorLanes, ConversionsAndMasksMatchThePlainLanes)
{
    for (const auto& row : rows)
    {
        const auto x = lanes::load4 (row);
        const auto px = plain::load4 (row);
        EXPECT_EQ (intsOf (lanes::truncateToInt (x)), intsOf (plain::truncateToInt (px)));
        EXPECT_TRUE (sameBits (of (lanes::toFloat (lanes::truncateToInt (x))), of (plain::toFloat (plain::truncateToInt (px)))));
    }
    EXPECT_EQ (intsOf (lanes::truncateToInt (lanes::load4 (rows[0]))), (FourInts { 1, -1, 2, -2 })) << "towards zero";

    // The wrap of a ring index: past the length, the length comes off.
    alignas (16) const int positions[4] { 0, 9, 10, 11 };
    const lanes::Int4 length { 10, 10, 10, 10 };
    const plain::Int4 plainLength { 10, 10, 10, 10 };
    const auto next = lanes::loadAlignedInt4 (positions) + 1;
    const auto plainNext = plain::loadAlignedInt4 (positions) + 1;

    EXPECT_EQ (intsOf (next - ((next > length) & length)), (FourInts { 1, 10, 1, 2 }));
    EXPECT_EQ (intsOf (next - ((next > length) & length)), intsOf (plainNext - ((plainNext > plainLength) & plainLength)));
    EXPECT_EQ (intsOf (next & (next < length)), intsOf (plainNext & (plainNext < plainLength)));
    EXPECT_EQ (intsOf (next & (next < length)), (FourInts { 1, 0, 0, 0 }));
}
