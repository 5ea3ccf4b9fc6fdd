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

// The column pass, for a strip of neighbouring bytes of a row (every channel
// of a few neighbouring pixels) side by side, walking down the rows. Each
// byte is a lane with its own sums and its own stack, so the work per row is
// one simple loop over contiguous memory, which the compiler vectorises, and
// every row is read and written once a strip instead of once a column.
constexpr int stripLanes = 64;

void blurColumnStrip (std::uint8_t* const top, const int lanes, const int rows, const int lineStride, const int radius,
                      const std::uint32_t multiplier, const int shift, std::uint8_t* const stack) noexcept
{
    const int windowSize = 2 * radius + 1;
    const int lastRow = rows - 1;

    std::uint32_t sum[stripLanes] = {}, sumIn[stripLanes] = {}, sumOut[stripLanes] = {};
    const std::uint8_t* source = top;

    for (int i = 0; i <= radius; ++i)
    {
        auto* entry = stack + i * stripLanes;

        for (int j = 0; j < lanes; ++j)
        {
            entry[j] = source[j];
            sum[j] += (std::uint32_t) source[j] * (std::uint32_t) (i + 1);
            sumOut[j] += source[j];
        }
    }

    for (int i = 1; i <= radius; ++i)
    {
        if (i <= lastRow)
            source += lineStride;

        auto* entry = stack + (i + radius) * stripLanes;

        for (int j = 0; j < lanes; ++j)
        {
            entry[j] = source[j];
            sum[j] += (std::uint32_t) source[j] * (std::uint32_t) (radius + 1 - i);
            sumIn[j] += source[j];
        }
    }

    int stackPointer = radius;
    int sourceRow = radius < lastRow ? radius : lastRow;
    source = top + sourceRow * lineStride;
    std::uint8_t* destination = top;

    for (int y = 0; y < rows; ++y)
    {
        int oldest = stackPointer + windowSize - radius;

        if (oldest >= windowSize)
            oldest -= windowSize;

        if (sourceRow < lastRow)
        {
            source += lineStride;
            ++sourceRow;
        }

        auto* leaving = stack + oldest * stripLanes;

        for (int j = 0; j < lanes; ++j)
        {
            destination[j] = (std::uint8_t) ((sum[j] * multiplier) >> shift);
            sum[j] -= sumOut[j];
            sumOut[j] -= leaving[j];
            leaving[j] = source[j];
            sumIn[j] += source[j];
            sum[j] += sumIn[j];
        }

        if (++stackPointer >= windowSize)
            stackPointer = 0;

        auto* centre = stack + stackPointer * stripLanes;

        for (int j = 0; j < lanes; ++j)
        {
            sumOut[j] += centre[j];
            sumIn[j] -= centre[j];
        }

        destination += lineStride;
    }
}

template <int channels>
void blurImage (juce::Image::BitmapData& pixels, int radius)
{
    const auto divisor = stackBlurDivisor (radius);
    const auto windowSize = (std::size_t) (2 * radius + 1);
    std::vector<std::uint8_t> stack (windowSize * (std::size_t) juce::jmax (channels, stripLanes));

    for (int y = 0; y < pixels.height; ++y)
        blurLine<channels> (pixels.getLinePointer (y), pixels.width, pixels.pixelStride, radius,
                            divisor.multiplier, divisor.shift, stack.data());

    // A row's channels lie packed together in every format blurred here.
    if (pixels.pixelStride == channels)
    {
        const int rowBytes = pixels.width * channels;

        for (int offset = 0; offset < rowBytes; offset += stripLanes)
            blurColumnStrip (pixels.getLinePointer (0) + offset, juce::jmin (stripLanes, rowBytes - offset), pixels.height,
                             pixels.lineStride, radius, divisor.multiplier, divisor.shift, stack.data());
        return;
    }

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
