#pragma once

#include <array>

// Constant data of the engine container: its view of the instrument's
// parameter rows and the built-in drawbar registrations.

// One parameter row as the engine needs it: the id names what the row drives,
// the range turns the normalised value into the parameter's own units.
struct SoundEngineParameterRow
{
    const char* id;
    float minValue;
    float maxValue;
    float defaultValue; // in the parameter's own units
};

constexpr int soundEngineParameterCount = 147;

// The rows in the order of the instrument's parameter table, whose row index
// is the parameter index everywhere. The engine includes no framework headers,
// so it keeps this plain copy; a test holds it equal to the parameter table.
extern const std::array<SoundEngineParameterRow, soundEngineParameterCount> soundEngineParameterRows;

// Drawbar levels of the registration digits 0..8 (16' first in each
// registration). Digit 1 occurs in none of the built-in registrations.
extern const std::array<float, 9> drawbarDigitLevels;

// Built-in registrations of preset slots 1..9, one digit per drawbar.
constexpr int builtInRegistrationCount = 9;
extern const std::array<const char*, builtInRegistrationCount> builtInUpperRegistrations;
extern const std::array<const char*, builtInRegistrationCount> builtInLowerRegistrations;
