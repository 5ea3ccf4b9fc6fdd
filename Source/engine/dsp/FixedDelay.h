#pragma once

#include <memory>

// Delay of constant length over an owned array of `length` floats. The write
// slot is reused for the read one call later, so the output is the input of
// length - 1 calls ago.
class FixedDelay
{
public:
    // Replaces the array with n zeroed floats and restarts the line.
    void resize (int n);

    float process (float x)
    {
        data[writePos] = x;
        if (++writePos >= length)
            writePos = 0;
        return data[writePos];
    }

    int writePos = 0;
    int length = 0;
    std::unique_ptr<float[]> data;
};
