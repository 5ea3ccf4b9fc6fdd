#include "engine/effects/Limiter.h"

#include <cstddef>

namespace
{
    constexpr float defaultAttackMs = 50.0f;
    constexpr float defaultReleaseMs = 1000.0f;
}

Limiter::Limiter (float sampleRate)
    : follower (sampleRate, defaultAttackMs, defaultReleaseMs, 0.0f)
{
    setAttack (defaultAttackMs);
    setRelease (defaultReleaseMs);
}

void Limiter::setAttack (float ms)
{
    attackMs = ms;
    follower.setTimes (attackMs, releaseMs);
}

void Limiter::setRelease (float ms)
{
    releaseMs = ms;
    follower.setTimes (attackMs, releaseMs);
}

void Limiter::setRatioChoice (int choice)
{
    const int lastChoice = static_cast<int> (limiterRatioTable.size()) - 1;
    setRatio (limiterRatioTable[static_cast<std::size_t> (std::clamp (choice, 0, lastChoice))]);
}
