#pragma once

#include <juce_graphics/juce_graphics.h>

// Pictures decoded from embedded resource bytes, once per process: every
// editor of every instance in the process shares the decoded image, which
// stays until the framework shuts down (the artwork is read-only, so sharing
// is safe). Keyed by the bytes themselves, so different data that happens to
// sit at a reused address is never mistaken for an earlier picture.
// Message thread, as every user of a picture.
namespace SharedResourceImages
{
    // The decoded picture, or an invalid image when the bytes are no picture.
    juce::Image get (const void* data, int sizeInBytes);

    // How many pictures the process holds, and their pixel bytes.
    int getNumHeld();
    size_t getHeldPixelBytes();
}
