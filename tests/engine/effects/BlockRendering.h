#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

// Shared by the effect units' tests: a unit rendered in blocks against the
// same unit rendered sample by sample.
namespace blockRendering
{
    // Both units get the same input and, before each block, the same change
    // (step 0, 1, ...); one renders processSample per sample, the other one
    // processBlock per block of the given sizes. Returns the largest
    // difference of any output sample (0 when they agree bit for bit).
    template <typename Unit>
    float largestDifference (Unit& single, Unit& blocked, const std::vector<int>& blockSizes,
                             const std::function<void (Unit&, int step)>& change,
                             const std::function<float (int sample)>& input)
    {
        float worst = 0.0f;
        int sample = 0;
        int step = 0;
        for (int size : blockSizes)
        {
            change (single, step);
            change (blocked, step);
            ++step;

            std::vector<float> left (static_cast<std::size_t> (size));
            std::vector<float> right (static_cast<std::size_t> (size));
            for (std::size_t i = 0; i < left.size(); ++i)
            {
                left[i] = input (sample + static_cast<int> (i));
                right[i] = 0.5f * input (sample + static_cast<int> (i) + 7);
            }
            std::vector<float> blockLeft = left;
            std::vector<float> blockRight = right;
            blocked.processBlock (blockLeft.data(), blockRight.data(), size);

            for (std::size_t i = 0; i < left.size(); ++i)
            {
                single.processSample (left[i], right[i]);
                worst = std::max ({ worst, std::fabs (blockLeft[i] - left[i]), std::fabs (blockRight[i] - right[i]) });
            }
            sample += size;
        }
        return worst;
    }

    // A test signal: a few partials with an envelope that comes and goes.
    inline float music (int sample)
    {
        const float t = static_cast<float> (sample);
        const float envelope = 0.5f + 0.5f * std::sin (0.0003f * t);
        return envelope * (0.4f * std::sin (0.031f * t) + 0.2f * std::sin (0.173f * t) + 0.1f * std::sin (0.71f * t));
    }
}
