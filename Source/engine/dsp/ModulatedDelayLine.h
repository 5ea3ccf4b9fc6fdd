#pragma once

#include <cassert>
#include <vector>

// Delay line read at a modulated, linearly interpolated position. The ring
// occupies positions 1..size of a buffer of size + 1 entries (entry 0 only
// takes the priming write of resizeFromStart). Counting the current input as
// 0 samples old, the output is (size - 1) - (m + 0.5) * size samples old: the
// oldest sample at m = -0.5, the current input at (m + 0.5) * size = size - 1,
// and over the last sample before +0.5 a blend from the newest back to the
// oldest.
class ModulatedDelayLine
{
public:
    // Sizes the ring, clears it and primes it with one process (0, 0).
    void resize (int n);

    // As resize, but the priming write goes to entry 0 instead of entry n.
    void resizeFromStart (int n);

    // The owner keeps m within -0.5..+0.5.
    float process (float x, float m)
    {
        assert (m >= -0.5f && m <= 0.5f);

        buffer[writePos] = x;
        if (++writePos > size)
            writePos -= size;

        readOffset = (m + 0.5f) * static_cast<float> (size);
        const int wholeOffset = static_cast<int> (readOffset);

        readIndex = writePos + wholeOffset;
        if (readIndex > size)
            readIndex -= size;

        nextIndex = readIndex + 1;
        if (nextIndex > size)
            nextIndex -= size;

        const float fraction = readOffset - static_cast<float> (wholeOffset);
        return buffer[readIndex] + (buffer[nextIndex] - buffer[readIndex]) * fraction;
    }

    int size = 0;
    int writePos = 0;
    std::vector<float> buffer;
    float readOffset = 0.0f; // read position relative to the write position, in samples
    int readIndex = 0;
    int nextIndex = 0;

private:
    void resizeWithWritePos (int n, int firstWritePos);
};
