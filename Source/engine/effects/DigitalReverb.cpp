#include "engine/effects/DigitalReverb.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
    constexpr float ringAllpassStretch = 3.25f;

    // Line times in seconds: pre-delay, input all-passes, ring all-passes
    // (two per branch), ring delays (one per branch).
    constexpr std::array<float, DigitalReverb::lineCount> lineSeconds {
        0.25f,
        0.0047f, 0.0068f, 0.0101f, 0.0136f,
        0.0381f * ringAllpassStretch, 0.0534f * ringAllpassStretch,
        0.044f * ringAllpassStretch, 0.0409f * ringAllpassStretch,
        0.0482f * ringAllpassStretch, 0.0604f * ringAllpassStretch,
        0.0388f * ringAllpassStretch, 0.0421f * ringAllpassStretch,
        0.1086f, 0.0898f, 0.1213f, 0.1356f,
    };

    constexpr float maxPreDelaySeconds = 0.25f;
    constexpr float initialPreDelayFraction = 0.0496f;
    constexpr float initialRoomSize = 0.5f;
    constexpr float initialDiffusion = 0.7f;
    constexpr float initialDamp = 0.475f;
    constexpr float initialHighShelf = 0.01f;
    constexpr float initialLowShelf = 0.7f;

    // Four ring branches sweep their delays by these depths.
    constexpr float lfoOffset = 0.5f;
    constexpr float lfo1Depth = 0.0035f;
    constexpr float lfo2Depth = 0.003f;
    constexpr float lfo1RadiansPerSecond = 4.08407f;  // 1.3 pi
    constexpr float lfo2RadiansPerSecond = 5.6548667f; // 1.8 pi
    constexpr float quadratureOffset = 0.25f;         // radians behind the advancing read

    constexpr float ringAllpassExtraGain = 0.1f;
    constexpr float denormalGuard = 1.0e-8f;
}

void DigitalReverb::ReverbLine::allocate (int newCapacity)
{
    capacity = newCapacity;
    buffer.assign (static_cast<std::size_t> (capacity) + 1, 0.0f);
    length = capacity;
    pos = 0;
}

void DigitalReverb::ReverbLine::setLengthAndClear (int newLength)
{
    length = std::clamp (newLength, 1, capacity);
    // Only the ring in use: every later length change clears again.
    std::fill (buffer.begin(), buffer.begin() + length, 0.0f);
    pos = 0;
}

void DigitalReverb::ReverbLfo::build (float sampleRate, float offset, float depth, float radiansPerSecond)
{
    invSampleRate = 1.0f / sampleRate;
    increment = invSampleRate * radiansPerSecond;
    phase = 0.0f;

    for (int i = 0; i < tableSize; ++i)
        table[static_cast<std::size_t> (i)] = offset + depth * std::sin (static_cast<float> (i) * step);
    table[tableSize] = table[0];
    table[tableSize + 1] = table[0];
}

DigitalReverb::DigitalReverb (float rate)
    : sampleRate (rate),
      maxPreDelay (rate * maxPreDelaySeconds)
{
    highShelf.invSampleRate = 1.0f / rate;
    highShelf.coefficient = initialHighShelf;
    lowShelf.invSampleRate = 1.0f / rate;
    lowShelf.coefficient = initialLowShelf;

    lfo1.build (rate, lfoOffset, lfo1Depth, lfo1RadiansPerSecond);
    lfo2.build (rate, lfoOffset, lfo2Depth, lfo2RadiansPerSecond);

    // Every line gets its whole capacity now; later lengths only ever shrink
    // within it.
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].allocate (std::max (1, static_cast<int> (rate * lineSeconds[i])));

    for (std::size_t b = 0; b < branchCount; ++b)
    {
        damp[b] = initialDamp;
        undamp[b] = 1.0f - initialDamp;
    }
    setDiffusion (initialDiffusion);

    // No audio thread runs yet: the lengths are applied at once.
    const auto& preDelay = lines[preDelayLine];
    applyPreDelayLength (static_cast<int> (static_cast<float> (preDelay.capacity) * initialPreDelayFraction));
    applyRoomSize (0.92f * initialRoomSize * initialRoomSize + 0.08f);
}

// One ring branch: the fed-back delay read, two all-passes, the damping, and
// the result written into the branch's own delay.
inline float DigitalReverb::runBranch (int branch, int readLine, float u, float m)
{
    const auto b = static_cast<std::size_t> (branch);
    float v = u + decay * lines[static_cast<std::size_t> (readLine)].ringRead (m);
    v = lines[firstRingAllpass + 2 * b].allpass (v);
    v = lines[firstRingAllpass + 2 * b + 1].allpass (v);

    const float y = v * undamp[b] + damp[b] * dampState[b];
    dampState[b] = y;
    lines[firstRingDelay + b].write (y);
    return y;
}

void DigitalReverb::processSample (float& left, float& right)
{
    if (reconfiguring.load (std::memory_order_acquire))
    {
        applyPendingReconfiguration();
        left = 0.0f;
        right = 0.0f;
        return;
    }

    const float m1 = lfo1.process();
    float phase1 = lfo1.phase - quadratureOffset;
    if (phase1 < 0.0f)
        phase1 += ReverbLfo::pi;
    const float m2 = lfo1.read (phase1);

    const float m3 = lfo2.process();
    float phase2 = lfo2.phase - quadratureOffset;
    if (phase2 < 0.0f)
        phase2 += ReverbLfo::pi;
    const float m4 = lfo2.read (phase2);

    highShelf.process (left + right);
    lowShelf.process (highShelf.high);

    auto& preDelay = lines[preDelayLine];
    preDelay.write (lowShelf.low + denormalGuard);
    float u = preDelay.buffer[static_cast<std::size_t> (preDelay.pos)];

    for (int i = firstInputAllpass; i < firstRingAllpass; ++i)
        u = lines[static_cast<std::size_t> (i)].allpass (u);

    // Each branch reads the previous branch's delay, so the four form a ring.
    const float y1 = runBranch (0, firstRingDelay + 3, u, m1);
    runBranch (1, firstRingDelay + 0, u, m2);
    const float y3 = runBranch (2, firstRingDelay + 1, u, m3);
    runBranch (3, firstRingDelay + 2, u, m4);

    left += y1 * wet;
    right += y3 * wet;
}

void DigitalReverb::applyPendingReconfiguration()
{
    reconfiguring.store (false, std::memory_order_relaxed);

    const float factor = pendingRoomSizeFactor.exchange (-1.0f, std::memory_order_acquire);
    if (factor >= 0.0f)
        applyRoomSize (factor);

    const int preDelayLength = pendingPreDelayLength.exchange (-1, std::memory_order_acquire);
    if (preDelayLength >= 0)
        applyPreDelayLength (preDelayLength);
}

void DigitalReverb::applyRoomSize (float factor)
{
    for (int i = firstRingAllpass; i < firstRingDelay; ++i)
    {
        auto& line = lines[static_cast<std::size_t> (i)];
        line.setLengthAndClear (static_cast<int> (static_cast<float> (line.capacity) * factor));
    }
}

void DigitalReverb::applyPreDelayLength (int length)
{
    // The buffer keeps its samples; only the ring gets shorter or longer.
    auto& line = lines[preDelayLine];
    line.length = std::clamp (length, 1, line.capacity);
    if (line.pos >= line.length)
        line.pos = 0;
}

void DigitalReverb::clear()
{
    for (auto& line : lines)
    {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.pos = 0;
    }

    // The band state too: left alone it would kick one last impulse of the
    // old signal into the cleared lines.
    for (ReverbShelf* shelf : { &highShelf, &lowShelf })
    {
        shelf->low = 0.0f;
        shelf->band = 0.0f;
        shelf->high = 0.0f;
    }

    dampState.fill (0.0f);
}

void DigitalReverb::setRoomSize (float x)
{
    pendingRoomSizeFactor.store (0.92f * x * x + 0.08f, std::memory_order_release);
    reconfiguring.store (true, std::memory_order_release);
}

void DigitalReverb::setPreDelay (float x)
{
    const float fraction = 0.99f * x * x + 0.01f;
    const int length = static_cast<int> (fraction * static_cast<float> (lines[preDelayLine].capacity));
    pendingPreDelayLength.store (length, std::memory_order_release);
    reconfiguring.store (true, std::memory_order_release);
}

void DigitalReverb::setDiffusion (float x)
{
    const float g = std::sqrt (x) * 0.7f + 0.01f;
    for (int i = firstInputAllpass; i < firstRingAllpass; ++i)
        lines[static_cast<std::size_t> (i)].coefficient = g;
    for (int i = firstRingAllpass; i < firstRingDelay; ++i)
        lines[static_cast<std::size_t> (i)].coefficient = g + ringAllpassExtraGain;
}

void DigitalReverb::setDamp (float x)
{
    const float d = 0.95f * x;
    for (std::size_t b = 0; b < branchCount; ++b)
    {
        damp[b] = d;
        undamp[b] = 1.0f - d;
    }
}

void DigitalReverb::setDecay (float x)
{
    decay = 0.62f * x + 0.3f;
}

void DigitalReverb::setLevel (float x)
{
    wet = x * x;
}

// The shelves' coefficients are written in the corner's own terms: a corner of
// x^2 (or x) times a quarter of the rate, over the rate.
void DigitalReverb::setHighShelf (float x)
{
    highShelf.coefficient = x * x * maxPreDelay * highShelf.invSampleRate * 4.0f;
}

void DigitalReverb::setLowShelf (float x)
{
    lowShelf.coefficient = x * maxPreDelay * lowShelf.invSampleRate * 4.0f;
}
