#include "engine/dsp/FixedDelay.h"

#include <cstddef>

void FixedDelay::resize (int n)
{
    length = n;
    data = std::make_unique<float[]> (static_cast<std::size_t> (n)); // value-initialised: zeros
    writePos = 0;
}
