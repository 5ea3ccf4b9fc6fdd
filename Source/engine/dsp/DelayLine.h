#pragma once

#include <vector>

// Delay line of variable length (1..capacity) inside a buffer sized once.
// The ring uses length + 1 slots (the buffer's spare entry covers the longest
// length), so the output is the input of exactly `length` calls earlier: a
// line of length 1 returns the previous input.
class DelayLine
{
public:
    // Sizes the line and sets its length to the whole capacity.
    void allocate (int n);

    // As allocate, but the length stays at least 1.
    void resize (int n);

    // Clamps n to 1..capacity and restarts the line. Only the tail of the
    // buffer is cleared, so part of the old signal can still play out.
    void setLength (int n);

    // setLength (int (capacity * fraction))
    void setLengthFraction (float fraction);

    float process (float x)
    {
        buffer[writePos] = x;
        if (++writePos > length)
            writePos = 0;
        return buffer[writePos];
    }

    // The same as `count` calls of process (output may not be input), as a
    // few plain copies: the outputs from the ring's oldest inputs and from
    // the block's own, then the block's last inputs into the ring.
    void processBlock (const float* input, float* output, int count);

    int writePos = 0;
    int capacity = 0;
    int length = 0;              // 1..capacity: the delay in samples
    std::vector<float> buffer;   // capacity + 1 entries, ring positions 0..length
};
