#pragma once

#include <cstddef>

// Bytes from the operating system's random source (getrandom), fit for
// secrets. False when the source fails, which leaves the buffer unusable.
namespace platform
{
    bool fillWithSecureRandomBytes (void* buffer, std::size_t numBytes);
}
