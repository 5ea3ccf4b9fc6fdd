#include "engine/effects/SpringReverb.h"

#include "engine/dsp/HotLoop.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace
{
    // Comb delays in seconds, groups A..D. Each comb's buffer holds twice its
    // delay; only the first half is in use.
    constexpr std::array<float, SpringReverb::lineCount> lineSeconds {
        0.001f, 0.0011f, 0.0013f, 0.0016f,
        0.0177f, 0.0194f, 0.0225f, 0.0257f,
        0.0418f, 0.0435f, 0.0471f, 0.0494f,
        0.0674f, 0.0677f, 0.0678f, 0.068f,
    };
    constexpr float capacityPerDelay = 2.0f;
    constexpr float lengthOfCapacity = 0.5f;

    constexpr int groupD = 3;
    constexpr float groupDFeedbackScale = 0.94f; // the longest springs die sooner

    constexpr float initialTimbre = 0.5f;
    constexpr float initialDecay = 0.5f;
    constexpr float initialDamp = 0.5f;

    constexpr float toneResonance = 0.8f;
    constexpr float tankLimit = 2.0f;

    // Longer than the longest spring, several times over.
    constexpr float tailWindowSeconds = 0.4f;
}

SpringReverb::SpringReverb (float rate)
    : tail (static_cast<int> (rate * tailWindowSeconds))
{
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        auto& line = lines[i];
        line.resize (static_cast<int> (rate * capacityPerDelay * lineSeconds[i])); // zeroed, pos 0
        // The entries from capacity - length upwards are already zero.
        line.length = std::max (1, static_cast<int> (static_cast<float> (line.capacity) * lengthOfCapacity));
    }

    setDecay (initialDecay); // 0.94 and 0.8836
    setDamp (initialDamp);   // 0.6 / 0.4
    setTimbre (initialTimbre);
    inputFilter.set (0.15f, 0.1f);
    outputFilter.set (0.4f, 0.1f);
}

MRV_HOT_LOOP void SpringReverb::processSample (float& left, float& right)
{
    resting = false; // the block renderer watches the tail afresh

    float b = (left + right) * level;
    b = b - inputFilter.lowpass (b);

    const auto outA = stepGroup (0, b);
    const float a = (outA[0] - outA[1] + outA[2] - outA[3]) * cross;

    b = b * (1.0f + a);
    const auto outB = stepGroup (1, b);
    const float tB = toneFilterB.lowpass (outB[0] - outB[1] + outB[2] - outB[3]);

    b = b * (1.0f + tB);
    const auto outC = stepGroup (2, b);
    const float tC = toneFilterC.lowpass (outC[0] - outC[1] + outC[2] - outC[3]);

    b = tB + a + tC + b;
    const auto outD = stepGroup (groupD, b);
    const float d = outD[0] + outD[1] - outD[2] - outD[3];

    const float o = outputFilter.lowpass (0.5f * tB + a + 0.5f * tC + d);

    // |o + 1| - |o - 1|, that is 2 o limited to +-2, written as the clamp: in
    // float the sum of absolutes overshoots 2 by rounding for |o| > 1 and
    // collapses for |o| beyond 2^24.
    const float r = std::clamp (o + o, -tankLimit, tankLimit);
    left += r;
    right += r;
}

void SpringReverb::clear()
{
    // The combs' damping states too: each feeds its buffer again on the next
    // step, so keeping them would bring the old tail straight back.
    for (auto& line : lines)
    {
        line.clear();
        line.dampState = 0.0f;
    }

    for (TwoPoleFilter* filter : { &inputFilter, &outputFilter, &toneFilterB, &toneFilterC })
    {
        filter->s1 = 0.0f;
        filter->s2 = 0.0f;
    }
}

void SpringReverb::setLevel (float x)
{
    level = 0.025f * x * x;
}

void SpringReverb::setTimbre (float x)
{
    toneFilterB.set (0.4f * x + 0.37f, toneResonance);
    toneFilterC.set (0.4f * x + 0.46f, toneResonance);
}

void SpringReverb::setDecay (float x)
{
    const float feedback = 0.08f * x + 0.9f;
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].setFeedback (i >= groupD * linesPerGroup ? feedback * groupDFeedbackScale : feedback);
}

void SpringReverb::setDamp (float x)
{
    for (auto& line : lines)
        line.setDamp (0.2f * x + 0.5f);
}

void SpringReverb::processBlock (float* left, float* right, int count)
{
    const bool inputQuiet = TailWatch::isQuiet (TailWatch::peakOfSum (left, right, count) * level);

    if (resting)
    {
        if (inputQuiet)
            return;
        resting = false;
    }

    // What it adds is watched only while nothing comes in.
    float outputPeak = 0.0f;
    auto run = [&] (auto watching)
    {
        for (int i = 0; i < count; ++i)
        {
            const float before = left[i];
            processSample (left[i], right[i]);
            if constexpr (decltype (watching)::value)
                outputPeak = std::max (outputPeak, std::fabs (left[i] - before));
        }
    };
    if (inputQuiet)
        run (std::true_type {});
    else
        run (std::false_type {});

    if (tail.quietLongEnough (inputQuiet, outputPeak, count) && memoryPeak() <= TailWatch::memoryFloor)
    {
        clear();
        resting = true;
    }
}

float SpringReverb::memoryPeak() const
{
    float peak = 0.0f;
    for (const TwoPoleFilter* filter : { &inputFilter, &outputFilter, &toneFilterB, &toneFilterC })
        peak = std::max ({ peak, std::fabs (filter->s1), std::fabs (filter->s2) });
    for (const auto& line : lines)
        peak = std::max ({ peak, std::fabs (line.dampState), TailWatch::peakOf (line.buffer.get(), line.length) });
    return peak;
}
