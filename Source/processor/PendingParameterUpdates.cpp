#include "processor/PendingParameterUpdates.h"

#include <juce_core/juce_core.h>

bool PendingParameterUpdates::mark (int parameterIndex) noexcept
{
    if (! juce::isPositiveAndBelow (parameterIndex, numParameters))
        return false;

    if (marked[static_cast<size_t> (parameterIndex)].exchange (true, std::memory_order_acq_rel))
        return false;

    order.push (parameterIndex);
    return true;
}

int PendingParameterUpdates::takeNext() noexcept
{
    int parameterIndex = -1;

    if (! order.pop (parameterIndex))
        return -1;

    // Cleared before the editor is told, so that a change made after this
    // point is marked (and reported) again.
    marked[static_cast<size_t> (parameterIndex)].store (false, std::memory_order_release);
    return parameterIndex;
}
