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
    if (count <= 0)
        return;

    float* ring = buffer.data();
    const int slots = length + 1;

    // Sample i writes slot writePos + i and reads the slot after it: for the
    // first `length` samples one the block has not written (the ring's
    // oldest inputs, in order), later the block's own input i - length.
    const int fromRing = std::min (count, length);
    const int firstRead = writePos + 1 < slots ? writePos + 1 : 0;
    const int readHead = std::min (fromRing, slots - firstRead);
    std::copy_n (ring + firstRead, readHead, output);
    std::copy_n (ring, fromRing - readHead, output + readHead);
    std::copy_n (input, count - fromRing, output + fromRing);

    // What the ring holds afterwards: the block's last `slots` inputs (or
    // all of them) where the samples wrote them.
    const int written = std::min (count, slots);
    int firstWrite = (writePos + (count - written)) % slots;
    const int writeHead = std::min (written, slots - firstWrite);
    std::copy_n (input + count - written, writeHead, ring + firstWrite);
    std::copy_n (input + count - written + writeHead, written - writeHead, ring);

    writePos = (writePos + count) % slots;
}
