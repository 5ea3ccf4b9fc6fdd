/*
 * Checks stackBlurImage against a slow, direct reference blur on random images of every pixel
 * format. It then checks radius clamping, the divisor table from stackBlurDivisor, flat and
 * half-transparent images, and an invalid image. The reference divides with the same
 * stackBlurDivisor values as the code under test, so the comparison is exact to the byte,
 * truncation included.
 */
#include "ui/StackBlur.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
int channelsOf (const juce::Image& image)
{
    switch (image.getFormat())
    {
        case juce::Image::ARGB:           return 4;
        case juce::Image::RGB:            return 3;
        case juce::Image::SingleChannel:  return 1;
        case juce::Image::UnknownFormat:
        // Unknown formats give zero channels, so the byte loops below read or write nothing.
        default:                          return 0;
    }
}

// The image's channel bytes, row by row, without padding.
std::vector<int> bytesOf (const juce::Image& image)
{
    // Going through BitmapData skips any row or pixel padding, so two images compare by their
    // channel bytes alone.
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<int> bytes;

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            for (int c = 0; c < channelsOf (image); ++c)
                bytes.push_back (pixels.getPixelPointer (x, y)[c]);

    return bytes;
}

juce::Image randomImage (juce::Image::PixelFormat format, int width, int height, juce::int64 seed)
{
    // The image is left uncleared because every channel byte is written below. The seed makes the
    // same input for both the reference and the real blur.
    juce::Image image (format, width, height, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    juce::Random random (seed);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channelsOf (image); ++c)
                pixels.getPixelPointer (x, y)[c] = (juce::uint8) random.nextInt (256);

    return image;
}

// The blur written out directly: every output is the tent-weighted sum of
// its 2r + 1 neighbours (weights 1 .. r + 1 .. 1, the same as two box blurs
// of r + 1 pixels), edges repeating, divided as the published algorithm
// divides; rows first, then columns over the rounded rows.
std::vector<int> referenceBlur (std::vector<int> bytes, int width, int height, int channels, int radius)
{
    // For radius 2 the weights 1, 2, 3, 2, 1 add to (r + 1)^2 = 9, and the divisor is (sum x 456)
    // >> 12, roughly a division by 9. A flat 255 gives 255 x 9 x 456 >> 12 = 255.
    auto divisor = stackBlurDivisor (radius);

    // indexOf maps a line, a position along it and a channel to the flat index, so the same pass
    // code runs along rows and then along columns.
    auto pass = [&] (int lines, int length, auto&& indexOf)
    {
        // Writing into a separate buffer keeps every sum on the previous pass's values, never on
        // ones already blurred in this pass.
        std::vector<int> out (bytes.size());

        for (int line = 0; line < lines; ++line)
            for (int position = 0; position < length; ++position)
                for (int c = 0; c < channels; ++c)
                {
                    juce::uint64 sum = 0;

                    for (int k = -radius; k <= radius; ++k)
                    {
                        // Clamping the neighbour repeats the edge pixel. This also covers images
                        // smaller than the radius, such as the 1 x 1 case with radius 254.
                        auto neighbour = juce::jlimit (0, length - 1, position + k);
                        // The sums are 64-bit. At radius 254 the weights add to 255 x 255 = 65025,
                        // so a channel of 255 sums to 16581375, and times the multiplier 259 that
                        // reaches 4294576125, beyond a signed 32-bit int. Shifted right by 24 it
                        // gives 255.
                        sum += (juce::uint64) (radius + 1 - std::abs (k)) * (juce::uint64) bytes[(size_t) indexOf (line, neighbour, c)];
                    }

                    out[(size_t) indexOf (line, position, c)] = (int) ((sum * divisor.multiplier) >> divisor.shift);
                }

        bytes = out;
    };

    pass (height, width, [&] (int y, int x, int c) { return (y * width + x) * channels + c; });
    pass (width, height, [&] (int x, int y, int c) { return (y * width + x) * channels + c; });
    return bytes;
}
}

TEST (StackBlur, MatchesTheTentWeightedSumOnSmallImages)
{
    struct Size { int width, height; };

    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        for (auto size : { Size { 1, 1 }, Size { 1, 5 }, Size { 6, 1 }, Size { 3, 2 }, Size { 7, 9 }, Size { 23, 11 } })
        {
            for (auto radius : { 2, 3, 5, 30, 254 })
            {
                // The seed changes only with width and radius, so each such pair sees its own
                // data.
                auto image = randomImage (format, size.width, size.height, size.width * 1000 + radius);
                auto channels = channelsOf (image);
                auto expected = referenceBlur (bytesOf (image), size.width, size.height, channels, radius);

                stackBlurImage (image, (unsigned int) radius);

                ASSERT_EQ (bytesOf (image), expected) << channels << " channels, " << size.width << "x" << size.height
                                                      << ", radius " << radius;
            }
        }
    }
}

TEST (StackBlur, RadiusIsClampedToTwoThrough254)
{
    auto blurredWith = [] (unsigned int radius)
    {
        auto image = randomImage (juce::Image::ARGB, 40, 30, 7);
        stackBlurImage (image, radius);
        return bytesOf (image);
    };

    // Radii 0 and 1 must act as 2, and anything above 254 as 254. Radius 3 must differ, which
    // shows the clamp is not too wide. The fixed seed keeps the input the same for every call.
    EXPECT_EQ (blurredWith (0), blurredWith (2));
    EXPECT_EQ (blurredWith (1), blurredWith (2));
    EXPECT_NE (blurredWith (3), blurredWith (2));
    EXPECT_EQ (blurredWith (255), blurredWith (254));
    EXPECT_EQ (blurredWith (1000), blurredWith (254));

    // The published divisors: (sum x multiplier) >> shift.
    struct Entry { int radius; juce::uint32 multiplier; int shift; };

    for (auto e : { Entry { 0, 512, 9 }, Entry { 2, 456, 12 }, Entry { 3, 512, 13 }, Entry { 10, 271, 15 },
                    Entry { 45, 496, 20 }, Entry { 253, 261, 24 }, Entry { 254, 259, 24 } })
    {
        EXPECT_EQ (stackBlurDivisor (e.radius).multiplier, e.multiplier) << e.radius;
        EXPECT_EQ (stackBlurDivisor (e.radius).shift, e.shift) << e.radius;
    }
}

TEST (StackBlur, FlatImagesStayFlatAndTransparencyIsKept)
{
    juce::Image flat (juce::Image::ARGB, 37, 23, false);
    flat.clear (flat.getBounds(), juce::Colour (0xFF336699));
    auto before = bytesOf (flat);
    stackBlurImage (flat, 9);
    EXPECT_EQ (bytesOf (flat), before) << "edges repeat the edge pixel: no dark border";

    // Left half clear, right half opaque stripes: away from the border both stay as they were.
    juce::Image halves (juce::Image::ARGB, 60, 20, true);

    // Columns 30 to 59 get opaque colours of changing hue. Columns 0 to 29 stay transparent from
    // the cleared image.
    for (int x = 30; x < 60; ++x)
        halves.clear ({ x, 0, 1, 20 }, juce::Colour::fromHSV ((float) x / 60.0f, 1.0f, 1.0f, 1.0f));

    stackBlurImage (halves, 4);

    for (int y = 0; y < 20; ++y)
    {
        // Columns 5 and 20 lie ten or more pixels from the first opaque column, beyond the reach
        // of radius 4, and column 40 lies ten pixels inside it. Column 59 sees only opaque pixels
        // and its repeated edge, so all keep their alpha.
        EXPECT_EQ (halves.getPixelAt (5, y).getARGB(), 0u);
        EXPECT_EQ (halves.getPixelAt (20, y).getARGB(), 0u);
        EXPECT_EQ (halves.getPixelAt (40, y).getAlpha(), 255);
        EXPECT_EQ (halves.getPixelAt (59, y).getAlpha(), 255);
    }

    juce::Image invalid;
    // An invalid image must be left as it is, with nothing blurred.
    stackBlurImage (invalid, 5);
    EXPECT_FALSE (invalid.isValid());
}
