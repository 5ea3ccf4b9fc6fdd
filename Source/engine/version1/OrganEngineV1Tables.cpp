#include "engine/version1/OrganEngineV1Tables.h"

#include <cstddef>

namespace
{
    // Rows that follow a rule are built from it, so the rule is the documentation.

    // Pedal key k plays its fundamental (k + 1), two 16' helpers and the
    // upper partials of the pedal mixture; from key 12 the second helper
    // moves to the fifth above (k + 20).
    constexpr std::array<std::array<int, v1::pedalWheelCount>, v1::pedalKeyCount> makePedalWheelTable()
    {
        std::array<std::array<int, v1::pedalWheelCount>, v1::pedalKeyCount> table {};
        for (int k = 0; k < v1::pedalKeyCount; ++k)
            table[static_cast<std::size_t> (k)] = { k + 1, k < 12 ? k + 13 : k + 20, k + 13, k + 25, k + 32, k + 37, k + 41, k + 44 };
        return table;
    }

    // Key k (0 = MIDI note 36) and drawbar d play wheel k + offset[d], folded
    // down an octave at a time above wheel 91; the 16' of the lowest octave
    // repeats its 8' wheels (k + 13).
    constexpr std::array<std::array<int, v1::drawbarCount>, v1::manualKeyCount> makeKeyToWheelTable()
    {
        constexpr int highestWheel = 91;
        constexpr int drawbarOffset[v1::drawbarCount] { 1, 20, 13, 25, 32, 37, 41, 44, 49 };

        std::array<std::array<int, v1::drawbarCount>, v1::manualKeyCount> table {};
        for (int k = 0; k < v1::manualKeyCount; ++k)
        {
            for (int d = 0; d < v1::drawbarCount; ++d)
            {
                int wheel = k + drawbarOffset[d];
                while (wheel > highestWheel)
                    wheel -= 12;
                table[static_cast<std::size_t> (k)][static_cast<std::size_t> (d)] = wheel;
            }
            if (k < 12)
                table[static_cast<std::size_t> (k)][0] = k + 13;
        }
        return table;
    }
}

const std::array<std::array<int, v1::pedalWheelCount>, v1::pedalKeyCount> v1PedalWheelTable = makePedalWheelTable();

const std::array<std::array<int, v1::drawbarCount>, v1::manualKeyCount> v1KeyToWheelTable = makeKeyToWheelTable();

// Contact gain of each key and drawbar (16' first). The measured rows are keys
// 0, 1, 11, 12, 24, 36, 48 and 60; the rows between follow each drawbar's
// course between them on a monotone cubic curve (no overshoot, no kink at the
// measured keys), rounded to two decimals. The 16' column is drawn in two
// pieces because it jumps at key 12, where it stops repeating the 8' wheel.
const std::array<std::array<float, v1::drawbarCount>, v1::manualKeyCount> v1KeyGainTable { {
    { 0.50f, 0.83f, 0.88f, 0.97f, 1.21f, 0.77f, 1.15f, 0.70f, 0.70f }, // key 0 (measured)
    { 0.52f, 0.85f, 0.91f, 0.99f, 1.20f, 0.75f, 1.13f, 0.70f, 0.70f }, // key 1 (measured)
    { 0.52f, 0.85f, 0.91f, 0.99f, 1.18f, 0.74f, 1.11f, 0.70f, 0.70f }, // key 2
    { 0.52f, 0.85f, 0.90f, 0.98f, 1.16f, 0.74f, 1.10f, 0.69f, 0.70f }, // key 3
    { 0.52f, 0.85f, 0.90f, 0.97f, 1.13f, 0.73f, 1.09f, 0.68f, 0.69f }, // key 4
    { 0.52f, 0.84f, 0.89f, 0.95f, 1.09f, 0.73f, 1.07f, 0.66f, 0.68f }, // key 5
    { 0.51f, 0.84f, 0.87f, 0.94f, 1.05f, 0.73f, 1.06f, 0.65f, 0.68f }, // key 6
    { 0.50f, 0.84f, 0.86f, 0.93f, 1.01f, 0.73f, 1.05f, 0.64f, 0.67f }, // key 7
    { 0.50f, 0.83f, 0.84f, 0.91f, 0.97f, 0.73f, 1.03f, 0.62f, 0.66f }, // key 8
    { 0.48f, 0.83f, 0.82f, 0.90f, 0.92f, 0.72f, 1.01f, 0.61f, 0.64f }, // key 9
    { 0.47f, 0.83f, 0.79f, 0.89f, 0.87f, 0.72f, 0.99f, 0.60f, 0.63f }, // key 10
    { 0.45f, 0.83f, 0.77f, 0.89f, 0.82f, 0.71f, 0.96f, 0.60f, 0.62f }, // key 11 (measured)
    { 1.00f, 0.84f, 0.72f, 0.91f, 0.76f, 0.69f, 0.90f, 0.60f, 0.60f }, // key 12 (measured)
    { 1.00f, 0.84f, 0.72f, 0.91f, 0.75f, 0.67f, 0.88f, 0.60f, 0.58f }, // key 13
    { 1.00f, 0.84f, 0.72f, 0.90f, 0.75f, 0.65f, 0.86f, 0.59f, 0.57f }, // key 14
    { 1.00f, 0.83f, 0.72f, 0.90f, 0.74f, 0.64f, 0.84f, 0.58f, 0.56f }, // key 15
    { 1.00f, 0.82f, 0.71f, 0.89f, 0.74f, 0.62f, 0.83f, 0.57f, 0.54f }, // key 16
    { 1.00f, 0.82f, 0.71f, 0.88f, 0.74f, 0.60f, 0.82f, 0.56f, 0.53f }, // key 17
    { 1.00f, 0.81f, 0.71f, 0.87f, 0.74f, 0.58f, 0.81f, 0.55f, 0.52f }, // key 18
    { 1.00f, 0.80f, 0.71f, 0.86f, 0.73f, 0.57f, 0.81f, 0.53f, 0.51f }, // key 19
    { 1.00f, 0.79f, 0.71f, 0.84f, 0.73f, 0.55f, 0.80f, 0.52f, 0.50f }, // key 20
    { 1.00f, 0.78f, 0.71f, 0.83f, 0.73f, 0.54f, 0.79f, 0.50f, 0.49f }, // key 21
    { 1.00f, 0.77f, 0.71f, 0.82f, 0.73f, 0.52f, 0.78f, 0.49f, 0.48f }, // key 22
    { 1.00f, 0.77f, 0.71f, 0.80f, 0.72f, 0.51f, 0.77f, 0.48f, 0.47f }, // key 23
    { 1.00f, 0.76f, 0.71f, 0.79f, 0.72f, 0.49f, 0.76f, 0.47f, 0.46f }, // key 24 (measured)
    { 1.00f, 0.75f, 0.71f, 0.78f, 0.71f, 0.47f, 0.75f, 0.46f, 0.45f }, // key 25
    { 1.00f, 0.75f, 0.71f, 0.76f, 0.71f, 0.46f, 0.73f, 0.46f, 0.44f }, // key 26
    { 1.00f, 0.74f, 0.70f, 0.75f, 0.69f, 0.44f, 0.72f, 0.45f, 0.43f }, // key 27
    { 0.99f, 0.73f, 0.70f, 0.73f, 0.68f, 0.43f, 0.70f, 0.44f, 0.42f }, // key 28
    { 0.99f, 0.73f, 0.69f, 0.72f, 0.67f, 0.41f, 0.69f, 0.44f, 0.41f }, // key 29
    { 0.99f, 0.72f, 0.69f, 0.70f, 0.65f, 0.40f, 0.67f, 0.43f, 0.40f }, // key 30
    { 0.98f, 0.72f, 0.68f, 0.69f, 0.64f, 0.38f, 0.65f, 0.43f, 0.39f }, // key 31
    { 0.98f, 0.71f, 0.68f, 0.67f, 0.62f, 0.37f, 0.64f, 0.42f, 0.38f }, // key 32
    { 0.97f, 0.71f, 0.68f, 0.66f, 0.61f, 0.35f, 0.62f, 0.42f, 0.38f }, // key 33
    { 0.97f, 0.70f, 0.67f, 0.64f, 0.59f, 0.34f, 0.60f, 0.41f, 0.37f }, // key 34
    { 0.96f, 0.70f, 0.67f, 0.62f, 0.57f, 0.33f, 0.59f, 0.41f, 0.36f }, // key 35
    { 0.96f, 0.70f, 0.67f, 0.61f, 0.55f, 0.32f, 0.57f, 0.40f, 0.35f }, // key 36 (measured)
    { 0.96f, 0.70f, 0.67f, 0.60f, 0.53f, 0.31f, 0.55f, 0.39f, 0.34f }, // key 37
    { 0.95f, 0.70f, 0.68f, 0.58f, 0.50f, 0.30f, 0.53f, 0.38f, 0.33f }, // key 38
    { 0.95f, 0.70f, 0.68f, 0.57f, 0.47f, 0.29f, 0.52f, 0.38f, 0.33f }, // key 39
    { 0.95f, 0.71f, 0.69f, 0.55f, 0.43f, 0.28f, 0.50f, 0.37f, 0.32f }, // key 40
    { 0.94f, 0.71f, 0.70f, 0.54f, 0.40f, 0.27f, 0.48f, 0.36f, 0.31f }, // key 41
    { 0.94f, 0.71f, 0.71f, 0.53f, 0.36f, 0.27f, 0.46f, 0.35f, 0.31f }, // key 42
    { 0.93f, 0.71f, 0.71f, 0.51f, 0.32f, 0.26f, 0.44f, 0.34f, 0.30f }, // key 43
    { 0.93f, 0.71f, 0.72f, 0.50f, 0.29f, 0.25f, 0.42f, 0.33f, 0.29f }, // key 44
    { 0.92f, 0.72f, 0.73f, 0.48f, 0.26f, 0.24f, 0.41f, 0.32f, 0.28f }, // key 45
    { 0.92f, 0.72f, 0.73f, 0.47f, 0.24f, 0.24f, 0.39f, 0.31f, 0.28f }, // key 46
    { 0.92f, 0.72f, 0.74f, 0.46f, 0.23f, 0.23f, 0.38f, 0.31f, 0.27f }, // key 47
    { 0.91f, 0.72f, 0.74f, 0.44f, 0.22f, 0.23f, 0.37f, 0.30f, 0.26f }, // key 48 (measured)
    { 0.90f, 0.72f, 0.74f, 0.42f, 0.22f, 0.23f, 0.36f, 0.29f, 0.25f }, // key 49
    { 0.90f, 0.72f, 0.74f, 0.41f, 0.22f, 0.22f, 0.35f, 0.29f, 0.24f }, // key 50
    { 0.89f, 0.72f, 0.74f, 0.39f, 0.22f, 0.22f, 0.35f, 0.28f, 0.23f }, // key 51
    { 0.89f, 0.71f, 0.74f, 0.38f, 0.21f, 0.22f, 0.34f, 0.28f, 0.23f }, // key 52
    { 0.88f, 0.71f, 0.73f, 0.36f, 0.21f, 0.21f, 0.33f, 0.27f, 0.22f }, // key 53
    { 0.87f, 0.71f, 0.73f, 0.34f, 0.21f, 0.21f, 0.33f, 0.27f, 0.21f }, // key 54
    { 0.87f, 0.70f, 0.73f, 0.33f, 0.21f, 0.21f, 0.32f, 0.27f, 0.20f }, // key 55
    { 0.86f, 0.70f, 0.72f, 0.31f, 0.21f, 0.20f, 0.32f, 0.26f, 0.19f }, // key 56
    { 0.85f, 0.70f, 0.72f, 0.29f, 0.21f, 0.20f, 0.32f, 0.26f, 0.18f }, // key 57
    { 0.85f, 0.69f, 0.71f, 0.28f, 0.21f, 0.20f, 0.31f, 0.26f, 0.17f }, // key 58
    { 0.84f, 0.69f, 0.71f, 0.26f, 0.21f, 0.20f, 0.31f, 0.25f, 0.16f }, // key 59
    { 0.83f, 0.68f, 0.70f, 0.24f, 0.21f, 0.20f, 0.31f, 0.25f, 0.15f }, // key 60 (measured)
} };

const std::array<float, v1::manualKeyCount> v1KeyLeakTable {
    0.16f, 0.17f, 0.21f, 0.12f, 0.24f, 0.55f, 0.31f, 0.21f, 0.30f, 0.46f, 0.25f, 0.54f,
    0.80f, 0.87f, 0.95f, 0.76f, 0.72f, 0.87f, 0.63f, 0.74f, 0.61f, 0.76f, 0.56f, 1.11f,
    0.95f, 0.87f, 0.92f, 0.88f, 0.84f, 0.81f, 0.78f, 0.81f, 1.14f, 0.98f, 0.88f, 0.92f,
    0.76f, 0.77f, 0.75f, 0.35f, 0.88f, 0.92f, 0.95f, 0.84f, 0.72f, 1.11f, 1.21f, 0.72f,
    0.75f, 0.77f, 0.73f, 0.69f, 0.62f, 0.69f, 0.68f, 0.61f, 0.67f, 0.66f, 0.61f, 0.69f,
    0.67f
};

// Click brightness of each wheel's contact: 1 - 0.00878 w to two decimals,
// except the wheels 37, 62, 70 and 78.
const std::array<float, 92> v1WheelClickTable {
    0.00f, 0.99f, 0.98f, 0.97f, 0.96f, 0.96f, 0.95f, 0.94f, 0.93f, 0.92f,
    0.91f, 0.90f, 0.89f, 0.89f, 0.88f, 0.87f, 0.86f, 0.85f, 0.84f, 0.83f,
    0.82f, 0.82f, 0.81f, 0.80f, 0.79f, 0.78f, 0.77f, 0.76f, 0.75f, 0.75f,
    0.74f, 0.73f, 0.72f, 0.71f, 0.70f, 0.69f, 0.68f, 0.67f, 0.67f, 0.66f,
    0.65f, 0.64f, 0.63f, 0.62f, 0.61f, 0.60f, 0.60f, 0.59f, 0.58f, 0.57f,
    0.56f, 0.55f, 0.54f, 0.53f, 0.53f, 0.52f, 0.51f, 0.50f, 0.49f, 0.48f,
    0.47f, 0.46f, 0.45f, 0.45f, 0.44f, 0.43f, 0.42f, 0.41f, 0.40f, 0.39f,
    0.38f, 0.38f, 0.37f, 0.36f, 0.35f, 0.34f, 0.33f, 0.32f, 0.31f, 0.31f,
    0.30f, 0.29f, 0.28f, 0.27f, 0.26f, 0.25f, 0.24f, 0.24f, 0.23f, 0.22f,
    0.21f, 0.20f
};

const std::array<V1SlotTableRow, v1::slotCount> v1ParameterSlotTable { {
    { "A_UP_16", 0 }, // 0
    { "A_UP_513", 0 }, // 1
    { "A_UP_8", 0 }, // 2
    { "A_UP_4", 0 }, // 3
    { "A_UP_223", 0 }, // 4
    { "A_UP_2", 0 }, // 5
    { "A_UP_135", 0 }, // 6
    { "A_UP_113", 0 }, // 7
    { "A_UP_1", 0 }, // 8
    { "B_UP_16", 12 }, // 9
    { "B_UP_513", 13 }, // 10
    { "B_UP_8", 14 }, // 11
    { "B_UP_4", 15 }, // 12
    { "B_UP_223", 16 }, // 13
    { "B_UP_2", 17 }, // 14
    { "B_UP_135", 18 }, // 15
    { "B_UP_113", 19 }, // 16
    { "B_UP_1", 20 }, // 17
    { "PD_16", 33 }, // 18
    { "PD_8", 35 }, // 19
    { "A_LO_16", 0 }, // 20
    { "A_LO_513", 0 }, // 21
    { "A_LO_8", 0 }, // 22
    { "A_LO_4", 0 }, // 23
    { "A_LO_223", 0 }, // 24
    { "A_LO_2", 0 }, // 25
    { "A_LO_135", 0 }, // 26
    { "A_LO_113", 0 }, // 27
    { "A_LO_1", 0 }, // 28
    { "B_LO_16", 21 }, // 29
    { "B_LO_513", 22 }, // 30
    { "B_LO_8", 23 }, // 31
    { "B_LO_4", 24 }, // 32
    { "B_LO_223", 25 }, // 33
    { "B_LO_2", 26 }, // 34
    { "B_LO_135", 27 }, // 35
    { "B_LO_113", 28 }, // 36
    { "B_LO_1", 29 }, // 37
    { "UPPER_SET", 49 }, // 38
    { "LOWER SET", 59 }, // 39
    { "Percussion Switch", 66 }, // 40
    { "Percussion Volume", 70 }, // 41
    { "Percussion Decay", 71 }, // 42
    { "Percussion Harmonic", 72 }, // 43
    { "Vibrato Upper", 31 }, // 44
    { "Vibrato Lower", 30 }, // 45
    { "Vibrato Type", 73 }, // 46
    { "KeyClick Level", 75 }, // 47
    { "KeyClick Delay", 0 }, // 48
    { "Volume Pedal", 11 }, // 49
    { "Tube Overdrive", 67 }, // 50
    { "Od. Drive", 76 }, // 51
    { "Od. Edge", 78 }, // 52
    { "Spring Reverb", 0 }, // 53
    { "Rotary Speaker Switch", 0 }, // 54
    { "Rot. Speed", 1 }, // 55
    { "Rot. Horn Slow", 0 }, // 56
    { "Rot. Horn Fast", 0 }, // 57
    { "Rot. Horn Accel", 0 }, // 58
    { "Rot. Bass Slow", 0 }, // 59
    { "Rot. Bass Fast", 0 }, // 60
    { "Rot. Bass Accel", 0 }, // 61
    { "Rot. Mic. Distance", 93 }, // 62
    { "Rot. Mic. Balance", 90 }, // 63
    { "Rot. Mic. Spread", 0 }, // 64
    { "Ambience", 0 }, // 65
    { "Background Noise", 0 }, // 66
    { "Tone", 10 }, // 67
    { "Volume", 7 }, // 68
    { "String Bass Decay", 56 }, // 69
    { "Tonewheels Set", 0 }, // 70
    { "KeyClick Type", 0 }, // 71
} };

const std::array<float, v1::slotCount> v1SlotDefaults {
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, // 0..7
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, // 8..15
    0.0f, 0.0f, 0.85f, 0.125f, 0.0f, 0.0f, 1.0f, 1.0f, // 16..23
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.75f, // 24..31
    0.75f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, // 32..39
    0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.675f, // 40..47
    14.0f, 1.0f, 1.0f, 0.345f, 0.37f, 0.1f, 1.0f, 0.0f, // 48..55
    0.0765f, 0.66f, 0.12f, 0.072f, 0.62f, 0.8f, 0.25f, 0.5f, // 56..63
    1.0f, 0.2f, 0.0f, 1.0f, 0.7f, 0.0f, 0.0f, 0.0f, // 64..71
};

const std::array<const char*, v1::presetRegistrationCount> v1UpperPresetStrings {
    "005320000", "004432000", "008740000", "004544222", "005403000", "004675300", "005644320", "006876540", "327645222"
};

const std::array<const char*, v1::presetRegistrationCount> v1LowerPresetStrings {
    "004545440", "004432220", "007373430", "004544222", "006644322", "005642200", "006845433", "008030000", "427866244"
};

const std::array<float, v1::drawbarCount> v1DrawbarSetFactor { 1.0f, 1.0f, 1.05f, 0.91f, 0.92f, 0.92f, 0.92f, 0.92f, 0.9f };
