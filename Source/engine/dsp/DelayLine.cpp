#include "engine/dsp/DelayLine.h"

#include "engine/dsp/HotLoop.h"

#include <algorithm>
#include <cstddef>

void DelayLine::allocate (int n)
{
    capacity = n;
    length = n;
    writePos = 0;
    buffer.assign (static_cast<std::size_t> (n) + 1, 0.0f);
}

void DelayLine::resize (int n)
{
    capacity = n;
    length = std::max (n, 1);
    writePos = 0;
    // The ring needs length + 1 slots even when n is 0.
    buffer.assign (static_cast<std::size_t> (length) + 1, 0.0f);
}

void DelayLine::setLength (int n)
{
    length = std::max (1, std::min (n, capacity));

    // Clears capacity - length .. capacity - 1; the owner accepts the short
    // discontinuity and the rest of the old signal playing out once.
    // (With capacity 0 the range would start before the buffer.)
    const int firstCleared = std::max (capacity - length, 0);
    std::fill (buffer.begin() + firstCleared, buffer.begin() + std::max (capacity, firstCleared), 0.0f);

    writePos = 0;
}

void DelayLine::setLengthFraction (float fraction)
{
    setLength (static_cast<int> (static_cast<float> (capacity) * fraction));
}

MRV_HOT_LOOP void DelayLine::processBlock (const float* input, float* output, int count)
{
    float* ring = buffer.data();
    int pos = writePos;
    for (int i = 0; i < count;)
    {
        if (pos == length)
        {
            // The write at the last slot wraps, and the read takes slot 0.
            ring[pos] = input[i];
            pos = 0;
            output[i++] = ring[0];
            continue;
        }

        const int stretch = std::min (count - i, length - pos);
        std::copy (ring + pos + 1, ring + pos + 1 + stretch, output + i);
        std::copy (input + i, input + i + stretch, ring + pos);
        pos += stretch;
        i += stretch;
    }
    writePos = pos;
}
