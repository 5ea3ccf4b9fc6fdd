#include "ui/StackBlur.h"

#include <array>
#include <vector>

namespace
{
constexpr int minimumRadius = 2;
constexpr int maximumRadius = 254;
constexpr int tableSize = maximumRadius + 1;

// The multiplier and shift tables published with the algorithm, rebuilt from
// the rule behind them: for the weight sum d = (radius + 1)^2 the shift is the
// largest s with 2^s <= 512 d and the multiplier is 2^s / d rounded up (so
// radius 2 gives 456 >> 12, radius 254 gives 259 >> 24).
struct DivisorTables
{
    std::array<std::uint32_t, tableSize> multipliers {};
    std::array<int, tableSize> shifts {};
};

constexpr DivisorTables makeDivisorTables()
{
    DivisorTables tables;

    for (int radius = 0; radius < tableSize; ++radius)
    {
        const std::uint64_t weightSum = (std::uint64_t) (radius + 1) * (std::uint64_t) (radius + 1);
        int shift = 0;

        while (((std::uint64_t) 1 << (shift + 1)) <= 512 * weightSum)
            ++shift;

        const std::uint64_t power = (std::uint64_t) 1 << shift;
        tables.multipliers[(std::size_t) radius] = (std::uint32_t) ((power + weightSum - 1) / weightSum);
        tables.shifts[(std::size_t) radius] = shift;
    }

    return tables;
}

constexpr DivisorTables divisorTables = makeDivisorTables();

// The sums stay in 32 bits: a full white window times the multiplier is below 2^32.
constexpr bool productsFitIn32Bits()
{
    for (int radius = 0; radius < tableSize; ++radius)
    {
        const std::uint64_t largestSum = 255ull * (std::uint64_t) (radius + 1) * (std::uint64_t) (radius + 1);

        if (largestSum * divisorTables.multipliers[(std::size_t) radius] > 0xFFFFFFFFull)
            return false;
    }

    return true;
}

static_assert (productsFitIn32Bits(), "stack blur sums must fit in 32 bits");

// One row or column of count pixels, step bytes apart, blurred in place. The
// stack holds 2 x radius + 1 pixels of the window; the sums are kept per
// channel: all weighted, the incoming (right) half and the outgoing (left)
// half.
template <int channels>
void blurLine (std::uint8_t* const first, const int count, const int step, const int radius,
               const std::uint32_t multiplier, const int shift, std::uint8_t* const stack) noexcept
{
    const int windowSize = 2 * radius + 1;
    const int lastIndex = count - 1;

    std::uint32_t sum[channels] = {}, sumIn[channels] = {}, sumOut[channels] = {};
    const std::uint8_t* source = first;

    for (int i = 0; i <= radius; ++i)
    {
        auto* entry = stack + i * channels;

        for (int c = 0; c < channels; ++c)
        {
            entry[c] = source[c];
            sum[c] += (std::uint32_t) source[c] * (std::uint32_t) (i + 1);
            sumOut[c] += source[c];
        }
    }

    for (int i = 1; i <= radius; ++i)
    {
        if (i <= lastIndex)
            source += step;

        auto* entry = stack + (i + radius) * channels;

        for (int c = 0; c < channels; ++c)
        {
            entry[c] = source[c];
            sum[c] += (std::uint32_t) source[c] * (std::uint32_t) (radius + 1 - i);
            sumIn[c] += source[c];
        }
    }

    int stackPointer = radius;
    int sourceIndex = radius < lastIndex ? radius : lastIndex;
    source = first + sourceIndex * step;
    std::uint8_t* destination = first;

    for (int x = 0; x < count; ++x)
    {
        for (int c = 0; c < channels; ++c)
        {
            destination[c] = (std::uint8_t) ((sum[c] * multiplier) >> shift);
            sum[c] -= sumOut[c];
        }

        destination += step;

        int oldest = stackPointer + windowSize - radius;

        if (oldest >= windowSize)
            oldest -= windowSize;

        auto* entry = stack + oldest * channels;

        if (sourceIndex < lastIndex)
        {
            source += step;
            ++sourceIndex;
        }

        for (int c = 0; c < channels; ++c)
        {
            sumOut[c] -= entry[c];
            entry[c] = source[c];
            sumIn[c] += source[c];
            sum[c] += sumIn[c];
        }

        if (++stackPointer >= windowSize)
            stackPointer = 0;

        entry = stack + stackPointer * channels;

        for (int c = 0; c < channels; ++c)
        {
            sumOut[c] += entry[c];
            sumIn[c] -= entry[c];
        }
    }
}

template <int channels>
void blurImage (juce::Image::BitmapData& pixels, int radius)
{
    const auto divisor = stackBlurDivisor (radius);
    std::vector<std::uint8_t> stack ((std::size_t) ((2 * radius + 1) * channels));

    for (int y = 0; y < pixels.height; ++y)
        blurLine<channels> (pixels.getLinePointer (y), pixels.width, pixels.pixelStride, radius,
                            divisor.multiplier, divisor.shift, stack.data());

    for (int x = 0; x < pixels.width; ++x)
        blurLine<channels> (pixels.getPixelPointer (x, 0), pixels.height, pixels.lineStride, radius,
                            divisor.multiplier, divisor.shift, stack.data());
}
}

StackBlurDivisor stackBlurDivisor (int radius)
{
    auto index = (std::size_t) juce::jlimit (0, maximumRadius, radius);
    return { divisorTables.multipliers[index], divisorTables.shifts[index] };
}

void stackBlurImage (juce::Image& image, unsigned int radius)
{
    if (! image.isValid())
        return;

    auto clampedRadius = (int) juce::jlimit ((unsigned int) minimumRadius, (unsigned int) maximumRadius, radius);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    switch (image.getFormat())
    {
        case juce::Image::ARGB:           blurImage<4> (pixels, clampedRadius); break;
        case juce::Image::RGB:            blurImage<3> (pixels, clampedRadius); break;
        case juce::Image::SingleChannel:  blurImage<1> (pixels, clampedRadius); break;
        case juce::Image::UnknownFormat:
        default:                          break;
    }
}
