#pragma once

// Generator models: the output level of every tone wheel as measured on one
// organ, on an arbitrary linear scale (about 3 to 105). Entry 0 of the levels
// stands for "no wheel" and is always 0.
struct GeneratorModel
{
    static constexpr int nameCapacity = 128;
    static constexpr int levelCount = 92;

    char name[nameCapacity];
    float level[levelCount];
};

namespace ToneWheelModels
{
    constexpr int modelCount = 23;
}

extern const GeneratorModel generatorModelTable[ToneWheelModels::modelCount];
