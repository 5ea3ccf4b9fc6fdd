#pragma once

#include <array>

// Constant data of the version-1 organ: which wheels each key and pedal
// plays, the per-key contact gains, leakage and click brightness, the
// parameter slots and the fixed drawbar registrations.

namespace v1
{
    constexpr int manualKeyCount = 61;   // MIDI notes 36..96
    constexpr int pedalKeyCount = 25;    // MIDI notes 36..60
    constexpr int drawbarCount = 9;      // 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'
    constexpr int pedalWheelCount = 8;
    constexpr int slotCount = 72;        // slots 0..71; slot 72 is the reference pitch
    constexpr int presetRegistrationCount = 9; // fixed registrations 1..9
}

struct V1ParameterSlot
{
    const char* name;
    int defaultController; // 0: none
};

extern const std::array<std::array<int, v1::pedalWheelCount>, v1::pedalKeyCount> v1PedalWheelTable;
extern const std::array<std::array<int, v1::drawbarCount>, v1::manualKeyCount> v1KeyToWheelTable;
extern const std::array<std::array<float, v1::drawbarCount>, v1::manualKeyCount> v1KeyGainTable;
extern const std::array<float, v1::manualKeyCount> v1KeyLeakTable;
extern const std::array<float, 92> v1WheelClickTable;

extern const std::array<V1ParameterSlot, v1::slotCount> v1ParameterSlotTable;
extern const std::array<float, v1::slotCount> v1SlotDefaults;

// Registrations 1..9 of each manual, one digit 0..8 per drawbar, 16' first.
extern const std::array<const char*, v1::presetRegistrationCount> v1UpperPresetStrings;
extern const std::array<const char*, v1::presetRegistrationCount> v1LowerPresetStrings;

// Trim of each drawbar when it follows the A or B set.
extern const std::array<float, v1::drawbarCount> v1DrawbarSetFactor;
