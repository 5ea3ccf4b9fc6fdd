#pragma once

#include "ui/LayoutElementAttributes.h"

#include <initializer_list>

// Messages for the layout's error list about values the interpreter cannot
// use as written. The framework's attribute readers turn text without a
// number into 0 and the control is still built with a sensible stand-in
// value; these checks say what was wrong and where, one line per fault, as
// 'Keyboard "kbd_Upper": Channel "x" is not a whole number; read as 0'.

void appendLayoutError (juce::StringArray& errors, const LayoutParameter&, const juce::String& message);

// What an attribute's text must read as in full: a whole number (an optional
// sign and digits), a number, or a colour of eight hexadecimal digits (an
// empty colour counts as not given).
enum class LayoutAttributeKind { wholeNumber, number, colour };

struct LayoutAttributeCheck
{
    const char* name;
    LayoutAttributeKind kind;
};

// Reports each attribute of the element that is present but does not read
// as its kind, with what the framework reads it as.
void checkLayoutAttributes (juce::StringArray& errors, const LayoutParameter&, const juce::XmlElement&,
                            std::initializer_list<LayoutAttributeCheck> checks);

// A Width or Height of 0 or less. Returns whether the size is usable.
bool checkLayoutSize (juce::StringArray& errors, const LayoutParameter&);

// What a control does with a range of nothing (Min not below Max): moves in
// Min..Min + 1, or shows Min and does not move.
enum class EmptyLayoutRange { widened, heldAtMin };

struct CheckedLayoutRange
{
    LayoutParameter parameter;  // with Min, Max, Step and Default a slider can use
    bool movable = true;        // false for a range of nothing held at Min
};

// Non-finite Min, Max, Step or Default, a Min not below Max, a negative Step
// and a Default outside Min..Max are reported and replaced: an empty range
// becomes Min..Min + 1 and Default is clamped into the range.
CheckedLayoutRange checkLayoutRange (juce::StringArray& errors, const LayoutParameter&, EmptyLayoutRange);

// An integer attribute outside lowest..highest; returns the value clamped.
int checkLayoutLimits (juce::StringArray& errors, const LayoutParameter&, const char* attributeName,
                       int value, int lowest, int highest);
