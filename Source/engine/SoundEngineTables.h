#pragma once

#include <array>

// Constant data of the engine container: the built-in drawbar registrations.
// (The parameter rows it dispatches are engine/ParameterRows.h.)

// Drawbar levels of the registration digits 0..8 (16' first in each
// registration). Digit 1 occurs in none of the built-in registrations.
extern const std::array<float, 9> drawbarDigitLevels;

// Built-in registrations of preset slots 1..9, one digit per drawbar.
constexpr int builtInRegistrationCount = 9;
extern const std::array<const char*, builtInRegistrationCount> builtInUpperRegistrations;
extern const std::array<const char*, builtInRegistrationCount> builtInLowerRegistrations;
