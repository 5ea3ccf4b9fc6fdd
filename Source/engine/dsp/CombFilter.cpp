#include "engine/dsp/CombFilter.h"

#include <algorithm>
#include <cstddef>

void CombFilter::resize (int n)
{
    pos = 0;
    capacity = n;
    length = n;
    buffer = std::make_unique<float[]> (static_cast<std::size_t> (n)); // value-initialised: zeros
    feedback = 0.0f;
    damp = 0.0f;
    undamp = 1.0f;
}

void CombFilter::clear()
{
    std::fill (buffer.get(), buffer.get() + capacity, 0.0f);
}
