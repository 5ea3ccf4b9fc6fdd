#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

// Values reach the controls from host automation, stored programs and
// layouts; turning them into ids, frames or pages must stay defined for NaN
// and for values beyond the int range.
inline int truncateToInt (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(), value);
}
