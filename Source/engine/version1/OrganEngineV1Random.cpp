#include "engine/version1/OrganEngineV1Random.h"

namespace
{
    constexpr std::uint32_t fallbackSeed = 0x5eed1u;

    std::uint32_t seedFromDevice()
    {
        try
        {
            std::random_device device;
            return device();
        }
        catch (...)
        {
            return fallbackSeed;
        }
    }
}

OrganEngineV1Random::OrganEngineV1Random() : generator (seedFromDevice()) {}
