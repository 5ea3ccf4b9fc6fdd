#pragma once

#include "engine/EngineRandom.h"

// White noise of about -1..+1, scaled by the argument of process. Draws from
// the engine's shared generator, so every source advances the same sequence.
class NoiseSource
{
public:
    explicit NoiseSource (EngineRandom& randomToUse) : random (randomToUse) {}

    float process (float x)
    {
        const float u = static_cast<float> (random.next()) * uniformScale; // 0 <= u < 1
        lastUniform = u;
        lastOutput = (6.0f * third * u - 3.0f * (third - 1.0f)) * scale;
        return lastOutput * x;
    }

    int bits = 15;
    float fullScale = 32767.0f;
    float third = 10923.0f; // a third of full scale
    float scale = 1.0f / 32767.0f;
    float lastUniform = 0.0f;
    float lastOutput = 0.0f;

private:
    static constexpr float uniformScale = 3.0517578e-5f; // 1 / 32768

    EngineRandom& random;
};
