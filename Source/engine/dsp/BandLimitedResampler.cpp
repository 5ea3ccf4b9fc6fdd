#include "engine/dsp/BandLimitedResampler.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double passBandShare = 0.9;   // of the lower rate's Nyquist frequency
    constexpr double zeroCrossingsPerSide = 16.0;
    constexpr double kaiserBeta = 9.0;
    constexpr double pi = 3.14159265358979323846;

    // The zeroth-order modified Bessel function, by its series.
    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 64 && term > sum * 1.0e-12; ++k)
        {
            const double half = x / (2.0 * k);
            term *= half * half;
            sum += term;
        }
        return sum;
    }

    std::int64_t millihertz (double rate)
    {
        return std::max<std::int64_t> (1, std::llround (rate * 1000.0));
    }
}

void BandLimitedResampler::prepare (double inputRate, double outputRate, int maximumOutputBlockSize)
{
    inputStep = millihertz (inputRate);
    outputStep = millihertz (outputRate);
    maximumOutputBlock = std::max (1, maximumOutputBlockSize);

    // Cut-off in cycles per input sample, and the kernel's reach.
    const double cutoff = 0.5 * std::min (1.0, outputRate / inputRate) * passBandShare;
    const double halfWidth = zeroCrossingsPerSide / (2.0 * cutoff);
    halfTaps = std::max (1, (int) std::ceil (halfWidth));

    kernelTable.assign ((size_t) (halfTaps * tableResolution + 2), 0.0f);
    const double windowNorm = besselI0 (kaiserBeta);

    for (size_t i = 0; i < kernelTable.size(); ++i)
    {
        const double x = (double) i / tableResolution;
        if (x >= halfWidth)
            break;
        const double ratio = x / halfWidth;
        const double window = besselI0 (kaiserBeta * std::sqrt (1.0 - ratio * ratio)) / windowNorm;
        const double arg = 2.0 * cutoff * x;
        const double sinc = arg == 0.0 ? 1.0 : std::sin (pi * arg) / (pi * arg);
        kernelTable[i] = (float) (2.0 * cutoff * sinc * window);
    }

    const double step = (double) inputStep / (double) outputStep;
    maximumInputBlock = (int) std::ceil (maximumOutputBlock * step) + 2;
    latencyOutputSamples = (int) std::lround (halfTaps / step);

    ringSize = 1;
    while (ringSize < 2 * halfTaps + maximumInputBlock + 4)
        ringSize *= 2;

    for (auto& channel : history)
        channel.assign ((size_t) ringSize * 2, 0.0f);

    weights.assign ((size_t) (2 * halfTaps), 0.0f);
    reset();
}

void BandLimitedResampler::reset()
{
    for (auto& channel : history)
        std::fill (channel.begin(), channel.end(), 0.0f);

    nextIndex = 0;
    fractionNumerator = 0;
    pushedCount = 0;
}

int BandLimitedResampler::inputNeeded (int outputCount) const noexcept
{
    if (outputCount <= 0)
        return 0;

    const std::int64_t lastIndex = nextIndex + (fractionNumerator + (std::int64_t) (outputCount - 1) * inputStep) / outputStep;
    return (int) std::max<std::int64_t> (0, lastIndex + halfTaps + 1 - pushedCount);
}

void BandLimitedResampler::push (const float* const* input, int count) noexcept
{
    const std::int64_t mask = ringSize - 1;

    for (int c = 0; c < channels; ++c)
    {
        float* ring = history[c].data();
        const float* source = input[c];

        for (int i = 0; i < count; ++i)
        {
            const auto position = (size_t) ((pushedCount + i) & mask);
            ring[position] = source[i];
            ring[position + (size_t) ringSize] = source[i];
        }
    }

    pushedCount += count;
}

float BandLimitedResampler::kernelAt (float distance) const noexcept
{
    const float position = std::abs (distance) * (float) tableResolution;
    const auto index = (size_t) position;

    if (index + 1 >= kernelTable.size())
        return 0.0f;

    const float t = position - (float) index;
    return kernelTable[index] + t * (kernelTable[index + 1] - kernelTable[index]);
}

void BandLimitedResampler::pull (float* const* output, int outputCount) noexcept
{
    const std::int64_t mask = ringSize - 1;
    const int taps = 2 * halfTaps;

    for (int n = 0; n < outputCount; ++n)
    {
        const float fraction = (float) ((double) fractionNumerator / (double) outputStep);

        // Taps at input indices nextIndex - halfTaps + 1 .. nextIndex + halfTaps.
        float sum = 0.0f;
        for (int t = 0; t < taps; ++t)
        {
            const float w = kernelAt ((float) (t - halfTaps + 1) - fraction);
            weights[(size_t) t] = w;
            sum += w;
        }

        // Unity gain at every fraction.
        const float scale = sum != 0.0f ? 1.0f / sum : 0.0f;
        const auto start = (size_t) ((nextIndex - halfTaps + 1) & mask);

        for (int c = 0; c < channels; ++c)
        {
            const float* window = history[c].data() + start;
            float value = 0.0f;
            for (int t = 0; t < taps; ++t)
                value += weights[(size_t) t] * window[t];
            output[c][n] = value * scale;
        }

        fractionNumerator += inputStep;
        nextIndex += fractionNumerator / outputStep;
        fractionNumerator %= outputStep;
    }
}
