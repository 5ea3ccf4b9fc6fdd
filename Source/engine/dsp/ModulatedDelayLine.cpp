#include "engine/dsp/ModulatedDelayLine.h"

#include <cstddef>

void ModulatedDelayLine::resize (int n)
{
    resizeWithWritePos (n, n);
}

void ModulatedDelayLine::resizeFromStart (int n)
{
    resizeWithWritePos (n, 0);
}

void ModulatedDelayLine::resizeWithWritePos (int n, int firstWritePos)
{
    assert (n >= 1);

    size = n;
    buffer.assign (static_cast<std::size_t> (n) + 1, 0.0f);
    writePos = firstWritePos;
    process (0.0f, 0.0f);
}
