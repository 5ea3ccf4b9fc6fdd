#include "engine/DeferredChangeQueue.h"

#include <cstddef>

namespace
{
    constexpr float fadeSeconds = 0.05f; // the wait and each fade
}

DeferredChangeQueue::DeferredChangeQueue (float sampleRate)
    : step (1.0f / (fadeSeconds * sampleRate)),
      waitLength (static_cast<int> (fadeSeconds * sampleRate))
{
}

bool DeferredChangeQueue::push (const DeferredChange& change)
{
    return waiting.push (change);
}
