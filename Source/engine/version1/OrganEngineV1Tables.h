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

// The slots by name (the numbers the engine container addresses).
namespace v1slot
{
    enum : int
    {
        upperSetA = 0,          // 0..8: upper A-set drawbars, 16' first
        upperSetB = 9,          // 9..17
        pedal16 = 18,
        pedal8 = 19,
        lowerSetA = 20,         // 20..28
        lowerSetB = 29,         // 29..37
        lastDrawbar = 37,
        upperSet = 38,
        lowerSet = 39,
        percussionSwitch = 40,
        percussionVolume = 41,
        percussionDecay = 42,
        percussionHarmonic = 43,
        vibratoUpper = 44,
        vibratoLower = 45,
        vibratoType = 46,
        keyClickLevel = 47,
        keyClickDelay = 48,     // milliseconds
        volumePedal = 49,
        tubeOverdrive = 50,
        overdriveDrive = 51,
        overdriveEdge = 52,
        springReverb = 53,
        rotarySpeakerSwitch = 54,
        rotarySpeed = 55,
        hornSlow = 56,
        hornFast = 57,
        hornAccel = 58,
        bassSlow = 59,
        bassFast = 60,
        bassAccel = 61,
        micDistance = 62,
        micBalance = 63,
        micSpread = 64,
        ambience = 65,
        backgroundNoise = 66,
        tone = 67,
        volume = 68,
        stringBassDecay = 69,
        tonewheelsSet = 70,
        keyClickType = 71,
        tuning = 72             // reference pitch in Hz
    };
}

// One row of the slot table (not the file format's slot, V1ParameterSlot).
struct V1SlotTableRow
{
    const char* name;
    int defaultController; // 0: none
};

extern const std::array<std::array<int, v1::pedalWheelCount>, v1::pedalKeyCount> v1PedalWheelTable;
extern const std::array<std::array<int, v1::drawbarCount>, v1::manualKeyCount> v1KeyToWheelTable;
extern const std::array<std::array<float, v1::drawbarCount>, v1::manualKeyCount> v1KeyGainTable;
extern const std::array<float, v1::manualKeyCount> v1KeyLeakTable;
extern const std::array<float, 92> v1WheelClickTable;

extern const std::array<V1SlotTableRow, v1::slotCount> v1ParameterSlotTable;
extern const std::array<float, v1::slotCount> v1SlotDefaults;

// Registrations 1..9 of each manual, one digit 0..8 per drawbar, 16' first.
extern const std::array<const char*, v1::presetRegistrationCount> v1UpperPresetStrings;
extern const std::array<const char*, v1::presetRegistrationCount> v1LowerPresetStrings;

// Trim of each drawbar when it follows the A or B set.
extern const std::array<float, v1::drawbarCount> v1DrawbarSetFactor;
