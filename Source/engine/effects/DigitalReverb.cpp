#include "engine/effects/DigitalReverb.h"

#include "engine/dsp/HotLoop.h"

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

    // Longer than the pre-delay and a trip round the ring together.
    constexpr float tailWindowSeconds = 0.75f;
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
    : maxPreDelay (rate * maxPreDelaySeconds),
      tail (static_cast<int> (rate * tailWindowSeconds))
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
    resting = false; // the block renderer watches the tail afresh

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

//==============================================================================
// Block rendering

void DigitalReverb::processBlock (float* left, float* right, int count)
{
    const bool inputQuiet = TailWatch::isQuiet (TailWatch::peakOfSum (left, right, count));

    if (resting)
    {
        if (! inputQuiet)
            resting = false;
        else if (! restThrough (left, right, count))
            return;
    }

    float outputPeak = 0.0f;
    for (int done = 0; done < count;)
    {
        if (reconfiguring.load (std::memory_order_acquire))
        {
            applyPendingReconfiguration();
            left[done] = 0.0f;
            right[done] = 0.0f;
            ++done;
            continue;
        }

        const int length = std::min (count - done, safeChunkLength());
        if (inputQuiet)
        {
            // What it adds is watched only while nothing comes in.
            float before[maxChunkLength];
            std::copy (left + done, left + done + length, before);
            processChunk (left + done, right + done, length);
            for (int i = 0; i < length; ++i)
                outputPeak = std::max (outputPeak, std::fabs (left[done + i] - before[i]));
        }
        else
        {
            processChunk (left + done, right + done, length);
        }
        done += length;
    }

    if (tail.quietLongEnough (inputQuiet, outputPeak, count) && memoryPeak() <= TailWatch::memoryFloor)
    {
        silenceRings();
        resting = true;
    }
}

// While resting with nothing coming in: only the sweep turns and the
// pre-delay's position moves on, and a waiting reconfiguration takes its
// silent sample. A longer pre-delay brings back what lay beyond its ring (at
// the moment the position says): if that holds anything, the reverb wakes
// there. Returns false when it rested through the whole block; otherwise
// left, right and count are the samples it must render.
bool DigitalReverb::restThrough (float*& left, float*& right, int& count)
{
    auto& preDelay = lines[preDelayLine];
    for (int i = 0; i < count; ++i)
    {
        if (reconfiguring.load (std::memory_order_acquire))
        {
            const int previousLength = preDelay.length;
            applyPendingReconfiguration();
            left[i] = 0.0f;
            right[i] = 0.0f;

            if (preDelay.length > previousLength
                && TailWatch::peakOf (preDelay.buffer.data() + previousLength, preDelay.length - previousLength) > TailWatch::memoryFloor)
            {
                resting = false;
                tail.restart();
                left += i + 1;
                right += i + 1;
                count -= i + 1;
                return true;
            }
            continue;
        }

        lfo1.process();
        lfo2.process();
        if (++preDelay.pos >= preDelay.length)
            preDelay.pos = 0;
    }
    return false;
}

// What clear does to the rings in use, keeping every position, and the
// pre-delay's samples beyond its ring: a longer pre-delay plays them again.
void DigitalReverb::silenceRings()
{
    for (auto& line : lines)
        std::fill (line.buffer.begin(), line.buffer.begin() + line.length, 0.0f);

    for (ReverbShelf* shelf : { &highShelf, &lowShelf })
    {
        shelf->low = 0.0f;
        shelf->band = 0.0f;
        shelf->high = 0.0f;
    }

    dampState.fill (0.0f);
}

// The longest chunk whose samples depend on nothing the chunk itself writes:
// shorter than every all-pass, and than the nearest point any branch reads
// in its neighbour's delay.
int DigitalReverb::safeChunkLength() const
{
    int length = maxChunkLength;
    for (int i = firstInputAllpass; i < firstRingDelay; ++i)
        length = std::min (length, lines[static_cast<std::size_t> (i)].length);

    const float nearestRead = lfoOffset - std::max (lfo1Depth, lfo2Depth);
    for (int i = firstRingDelay; i < lineCount; ++i)
        length = std::min (length, static_cast<int> (static_cast<float> (lines[static_cast<std::size_t> (i)].length) * nearestRead) - 2);

    return std::max (length, 1);
}

MRV_HOT_LOOP void DigitalReverb::allpassChunk (ReverbLine& line, float* x, int count)
{
    const float g = line.coefficient;
    int pos = line.pos;
    for (int done = 0; done < count;)
    {
        const int run = std::min (count - done, line.length - pos);
        float* slot = line.buffer.data() + pos;
        float* in = x + done;
        for (int i = 0; i < run; ++i)
        {
            const float v = slot[i] - g * in[i];
            slot[i] = g * v + in[i];
            in[i] = v;
        }
        done += run;
        pos += run;
        if (pos >= line.length)
            pos = 0;
    }
    line.pos = pos;
}

MRV_HOT_LOOP void DigitalReverb::processChunk (float* left, float* right, int count)
{
    float u[maxChunkLength];
    float sweep[branchCount][maxChunkLength];

    // Sweeps, shelves and the pre-delay, sample by sample.
    auto& preDelay = lines[preDelayLine];
    for (int i = 0; i < count; ++i)
    {
        sweep[0][i] = lfo1.process();
        float phase1 = lfo1.phase - quadratureOffset;
        if (phase1 < 0.0f)
            phase1 += ReverbLfo::pi;
        sweep[1][i] = lfo1.read (phase1);

        sweep[2][i] = lfo2.process();
        float phase2 = lfo2.phase - quadratureOffset;
        if (phase2 < 0.0f)
            phase2 += ReverbLfo::pi;
        sweep[3][i] = lfo2.read (phase2);

        highShelf.process (left[i] + right[i]);
        lowShelf.process (highShelf.high);

        preDelay.write (lowShelf.low + denormalGuard);
        u[i] = preDelay.buffer[static_cast<std::size_t> (preDelay.pos)];
    }

    for (int i = firstInputAllpass; i < firstRingAllpass; ++i)
        allpassChunk (lines[static_cast<std::size_t> (i)], u, count);

    // The ring. Branch b reads the delay of branch b - 1 (branch 0 that of
    // branch 3) where that delay's write position stood at each sample: one
    // step further for branches 1..3, whose neighbour has already written
    // the sample.
    int startPos[branchCount];
    for (int b = 0; b < branchCount; ++b)
        startPos[b] = lines[static_cast<std::size_t> (firstRingDelay + b)].pos;

    float y[branchCount][maxChunkLength];
    for (int b = 0; b < branchCount; ++b)
    {
        const int readBranch = (b + branchCount - 1) % branchCount;
        const auto& readLine = lines[static_cast<std::size_t> (firstRingDelay + readBranch)];
        const int length = readLine.length;
        const float lineLength = static_cast<float> (length);
        int pos = startPos[readBranch] + (b > 0 ? 1 : 0);
        if (pos >= length)
            pos -= length;

        float* v = y[b];
        for (int i = 0; i < count; ++i)
        {
            const float offset = lineLength - lineLength * sweep[b][i];
            const int whole = static_cast<int> (offset);
            int at = pos + whole;
            if (at >= length)
                at -= length;
            int next = at + 1;
            if (next >= length)
                next -= length;
            const float a = readLine.buffer[static_cast<std::size_t> (at)];
            const float read = a + (readLine.buffer[static_cast<std::size_t> (next)] - a) * (offset - static_cast<float> (whole));
            v[i] = u[i] + decay * read;
            if (++pos >= length)
                pos = 0;
        }

        allpassChunk (lines[firstRingAllpass + 2 * static_cast<std::size_t> (b)], v, count);
        allpassChunk (lines[firstRingAllpass + 2 * static_cast<std::size_t> (b) + 1], v, count);

        auto& delay = lines[static_cast<std::size_t> (firstRingDelay + b)];
        const auto bi = static_cast<std::size_t> (b);
        float state = dampState[bi];
        for (int i = 0; i < count; ++i)
        {
            state = v[i] * undamp[bi] + damp[bi] * state;
            v[i] = state;
            delay.write (state);
        }
        dampState[bi] = state;
    }

    for (int i = 0; i < count; ++i)
    {
        left[i] += y[0][i] * wet;
        right[i] += y[2][i] * wet;
    }
}

float DigitalReverb::memoryPeak() const
{
    float peak = std::max ({ std::fabs (highShelf.low), std::fabs (highShelf.band), std::fabs (highShelf.high),
                             std::fabs (lowShelf.low), std::fabs (lowShelf.band), std::fabs (lowShelf.high) });
    for (float state : dampState)
        peak = std::max (peak, std::fabs (state));
    for (const auto& line : lines)
        peak = std::max (peak, TailWatch::peakOf (line.buffer.data(), line.length));
    return peak;
}
