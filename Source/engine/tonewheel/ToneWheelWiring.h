#pragma once

#include <array>
#include <cstddef>

// How the tonewheel organ is wired: which wheel each key contact and pedal tap
// reads, the resistor wires in the contact leads, the neighbours that leak
// into each wheel and the key pairs whose contacts touch. Constants of the
// instrument; the render loop uses the crosstalk, key-pair and pedal tables at
// compile time, so their indices become fixed offsets.
namespace ToneWheelWiring
{
    constexpr int wheelCount = 91;       // wheels 1..91; index 0 means "no wheel"
    constexpr int keyCount = 61;         // key j is MIDI note 36 + j
    constexpr int pedalCount = 25;
    constexpr int drawbarCount = 9;      // 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'
    constexpr int resistorSetCount = 3;  // "Console: NEW", "Console: OLD", "Spinet"
    constexpr int lowestKey = 36;
    constexpr int highestKey = 96;
    constexpr int firstCrosstalkWheel = 13;
    constexpr int crosstalkNeighbourCount = 8;
    constexpr int keyPairKeyCount = 36;  // upper keys 0..35 have key-pair leaks
    constexpr int maxKeyPairsPerKey = 4;
    constexpr int pedalTapCount = 8;

    // A wheel number above the top wheel folds back by octaves into 80..91.
    constexpr int foldIntoTopOctave (int wheel)
    {
        while (wheel > wheelCount)
            wheel -= 12;
        return wheel;
    }

    // Semitones above the 8' pitch of each drawbar's contact, 5 1/3' .. 1'.
    constexpr int drawbarSemitones[drawbarCount] = { -12, 7, 0, 12, 19, 24, 28, 31, 36 };

    // Wheel of key j, contact k, with the lowest octave's 16' folding back onto
    // the 8' wheels (the console default) or reading the bottom wheels.
    constexpr int keyContactWheel (int key, int contact, bool foldback16)
    {
        if (contact == 0)
            return key < 12 ? (foldback16 ? 13 : 1) + key : key + 1;
        return foldIntoTopOctave (key + 13 + drawbarSemitones[contact]);
    }

    using KeyWheelTable = std::array<std::array<int, drawbarCount>, keyCount>;

    constexpr KeyWheelTable makeKeyToWheelTable()
    {
        KeyWheelTable table {};
        for (int j = 0; j < keyCount; ++j)
            for (int k = 0; k < drawbarCount; ++k)
                table[static_cast<std::size_t> (j)][static_cast<std::size_t> (k)] = keyContactWheel (j, k, true);
        return table;
    }

    constexpr KeyWheelTable keyToWheelTable = makeKeyToWheelTable();

    // Drawbar trims at factor 1, 16' .. 1'.
    constexpr float drawbarTrimTable[drawbarCount] = { 1.0f, 0.8f, 0.8f, 1.0f, 0.75f, 0.5f, 0.45f, 0.35f, 0.3f };

    // How much each pulled drawbar slows the keys down (1/s): the contact
    // springs carry the busbar load.
    constexpr int drawbarLoading[drawbarCount] = { 15, 10, 15, 10, 10, 15, 15, 15, 15 };

    // Crosstalk of wheel 13 + i: eight neighbour wheels (0 reads the silent
    // wheel), and the wheel that feeds the low part of the leak bus with its
    // weight.
    struct CrosstalkRow
    {
        int neighbours[crosstalkNeighbourCount];
        int source;
        float weight;
    };

    constexpr CrosstalkRow wheelCrosstalkTable[wheelCount - firstCrosstalkWheel + 1] = {
        { { 49, 25, 0, 0, 0, 61, 61, 61 }, 61, 2.0f },   // 13
        { { 50, 26, 0, 0, 0, 62, 62, 62 }, 62, 2.0f },
        { { 51, 27, 0, 0, 0, 63, 63, 63 }, 63, 3.0f },
        { { 52, 28, 0, 0, 0, 64, 64, 64 }, 64, 3.0f },
        { { 53, 29, 0, 0, 0, 65, 65, 65 }, 65, 2.0f },
        { { 54, 30, 0, 0, 0, 66, 66, 66 }, 66, 2.0f },
        { { 55, 31, 0, 0, 0, 67, 67, 67 }, 67, 2.0f },
        { { 56, 32, 78, 0, 0, 68, 68, 68 }, 68, 2.0f },  // 20
        { { 57, 33, 78, 0, 0, 0, 69, 69 }, 69, 2.0f },
        { { 58, 34, 78, 0, 0, 0, 70, 70 }, 70, 3.0f },
        { { 59, 35, 78, 73, 0, 0, 0, 71 }, 71, 3.0f },
        { { 60, 36, 78, 73, 0, 0, 0, 72 }, 72, 2.0f },
        { { 61, 37, 78, 73, 0, 0, 0, 73 }, 73, 2.0f },
        { { 62, 38, 78, 73, 0, 0, 0, 74 }, 74, 2.0f },
        { { 63, 39, 78, 73, 0, 0, 0, 75 }, 75, 2.0f },
        { { 64, 40, 78, 73, 0, 0, 0, 76 }, 76, 2.0f },
        { { 65, 41, 78, 73, 68, 0, 0, 77 }, 77, 2.0f },
        { { 66, 42, 78, 73, 68, 0, 0, 78 }, 78, 2.0f },  // 30
        { { 67, 43, 78, 73, 68, 0, 0, 79 }, 79, 2.0f },
        { { 68, 44, 78, 73, 68, 65, 0, 80 }, 80, 1.8f },
        { { 69, 45, 78, 73, 68, 65, 0, 81 }, 81, 1.7f },
        { { 70, 46, 78, 73, 68, 65, 0, 82 }, 82, 1.5f },
        { { 71, 47, 78, 73, 68, 65, 0, 83 }, 83, 1.5f },
        { { 72, 12, 19, 17, 68, 65, 0, 84 }, 84, 1.5f },
        { { 1, 13, 20, 18, 68, 65, 0, 80 }, 1, 8.0f },
        { { 2, 14, 21, 19, 68, 65, 0, 81 }, 2, 8.0f },
        { { 3, 15, 22, 20, 68, 65, 0, 82 }, 3, 8.0f },
        { { 4, 16, 23, 21, 68, 65, 0, 83 }, 4, 8.0f },   // 40
        { { 5, 17, 24, 22, 68, 65, 0, 84 }, 5, 8.0f },
        { { 6, 18, 25, 23, 68, 65, 0, 85 }, 6, 7.4f },
        { { 7, 19, 26, 24, 68, 65, 0, 86 }, 7, 7.5f },
        { { 8, 20, 27, 25, 68, 65, 0, 87 }, 8, 6.3f },
        { { 33, 9, 28, 26, 33, 77, 0, 88 }, 9, 6.3f },
        { { 34, 10, 29, 27, 34, 77, 0, 89 }, 10, 5.2f },
        { { 35, 11, 30, 28, 35, 77, 0, 90 }, 11, 4.4f },
        { { 36, 12, 31, 29, 36, 77, 0, 91 }, 12, 3.2f },
        { { 37, 13, 32, 30, 37, 77, 0, 0 }, 1, 4.5f },
        { { 38, 14, 33, 31, 38, 77, 1, 0 }, 2, 4.3f },   // 50
        { { 39, 15, 34, 32, 39, 77, 2, 0 }, 3, 4.0f },
        { { 40, 16, 35, 33, 40, 77, 3, 0 }, 4, 4.0f },
        { { 41, 17, 36, 34, 41, 77, 4, 0 }, 5, 3.7f },
        { { 42, 18, 37, 35, 42, 77, 5, 0 }, 6, 3.7f },
        { { 43, 19, 38, 36, 43, 77, 6, 0 }, 7, 3.5f },
        { { 44, 20, 39, 37, 44, 77, 7, 0 }, 8, 3.3f },
        { { 45, 21, 40, 38, 45, 77, 8, 0 }, 9, 3.3f },
        { { 46, 22, 41, 39, 46, 77, 9, 0 }, 10, 2.3f },
        { { 47, 23, 42, 40, 47, 77, 10, 0 }, 11, 2.3f },
        { { 48, 24, 43, 41, 48, 77, 11, 0 }, 12, 1.7f }, // 60
        { { 49, 25, 44, 42, 49, 77, 12, 0 }, 13, 3.2f },
        { { 50, 26, 45, 43, 50, 77, 13, 0 }, 14, 3.2f },
        { { 51, 27, 46, 44, 51, 77, 14, 0 }, 15, 3.2f },
        { { 52, 28, 47, 45, 52, 77, 15, 0 }, 16, 2.2f },
        { { 53, 29, 48, 46, 53, 77, 16, 0 }, 17, 2.2f },
        { { 54, 30, 49, 47, 54, 77, 5, 56 }, 18, 2.9f },
        { { 55, 31, 50, 48, 55, 77, 6, 56 }, 19, 2.2f },
        { { 56, 32, 51, 49, 56, 77, 7, 56 }, 20, 2.2f },
        { { 57, 33, 52, 50, 47, 49, 8, 56 }, 21, 1.2f },
        { { 58, 34, 53, 51, 48, 50, 9, 56 }, 22, 1.2f }, // 70
        { { 59, 35, 54, 52, 49, 51, 10, 56 }, 23, 1.2f },
        { { 60, 36, 55, 53, 50, 52, 11, 56 }, 24, 1.2f },
        { { 61, 37, 44, 47, 51, 53, 12, 56 }, 25, 1.1f },
        { { 62, 38, 45, 48, 52, 54, 13, 56 }, 26, 1.1f },
        { { 63, 39, 46, 49, 53, 55, 14, 56 }, 27, 1.1f },
        { { 64, 40, 47, 50, 54, 56, 15, 56 }, 28, 1.1f },
        { { 65, 41, 48, 51, 55, 57, 16, 56 }, 29, 1.1f },
        { { 66, 42, 49, 52, 56, 58, 17, 56 }, 30, 1.1f },
        { { 67, 43, 50, 53, 57, 59, 18, 56 }, 31, 1.1f },
        { { 68, 44, 51, 54, 58, 60, 19, 36 }, 32, 1.1f }, // 80
        { { 69, 45, 52, 55, 59, 61, 20, 36 }, 33, 1.1f },
        { { 70, 46, 53, 56, 60, 62, 21, 36 }, 34, 1.1f },
        { { 71, 47, 54, 57, 61, 63, 22, 36 }, 35, 1.1f },
        { { 72, 48, 55, 58, 62, 64, 23, 36 }, 36, 1.1f },
        { { 25, 49, 56, 59, 63, 65, 24, 36 }, 42, 2.0f },
        { { 26, 50, 57, 60, 64, 66, 25, 36 }, 43, 2.0f },
        { { 27, 51, 58, 61, 65, 67, 26, 36 }, 44, 2.0f },
        { { 28, 52, 59, 62, 66, 68, 27, 36 }, 45, 2.0f },
        { { 29, 53, 60, 63, 67, 69, 28, 36 }, 46, 2.0f },
        { { 30, 54, 61, 64, 68, 70, 29, 36 }, 47, 2.0f }, // 90
        { { 31, 55, 62, 65, 69, 71, 30, 36 }, 48, 2.0f },
    };

    // Key-pair leaks of upper key j (0..35): while the partner key is pressed
    // too, the leak wheel reaches the leak bus. Pairs whose partner would lie
    // above the top key do not exist (partner -1).
    struct KeyPair
    {
        int partner;
        int wheel;
    };

    using KeyPairTable = std::array<std::array<KeyPair, maxKeyPairsPerKey>, keyPairKeyCount>;

    constexpr KeyPairTable makeKeyPairTable()
    {
        KeyPairTable table {};
        for (int j = 0; j < keyPairKeyCount; ++j)
        {
            const KeyPair candidates[maxKeyPairsPerKey] = {
                { j + 36, foldIntoTopOctave (j + 73) },
                { j + 29, foldIntoTopOctave (j + 78) },
                { j + 24, foldIntoTopOctave (j + 61) },
                { j + 24, foldIntoTopOctave (j + 73) },
            };
            for (int p = 0; p < maxKeyPairsPerKey; ++p)
            {
                auto& pair = table[static_cast<std::size_t> (j)][static_cast<std::size_t> (p)];
                pair = candidates[p];
                if (pair.partner >= keyCount)
                    pair = { -1, 0 };
            }
        }
        return table;
    }

    constexpr KeyPairTable keyPairTable = makeKeyPairTable();

    // Pedal j reads eight wheels: the fundamental, a suboctave-ish mixture for
    // the 16' and the upper partials of the 8'.
    constexpr int pedalWheel (int pedal, int tap)
    {
        switch (tap)
        {
            case 0: return pedal + 1;
            case 1: return pedal < 12 ? pedal + 13 : pedal + 20;
            case 2: return pedal + 13;
            case 3: return pedal + 25;
            case 4: return pedal + 32;
            case 5: return pedal + 37;
            case 6: return pedal + 41;
            default: return pedal + 44;
        }
    }

    // Resistor value r of every contact (0 = no contact) for each set; the
    // contact's gain is 15 / r.
    using ResistorSet = std::array<std::array<int, drawbarCount>, keyCount>;
    extern const std::array<ResistorSet, resistorSetCount> resistorWireTable;
}
