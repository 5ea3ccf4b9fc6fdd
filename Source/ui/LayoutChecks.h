#pragma once

#include "ui/LayoutElementAttributes.h"

#include <initializer_list>

// Messages for the layout's error list about values the interpreter cannot
// use as written. The framework's attribute readers turn text without a
// number into 0 and the control is still built with a sensible stand-in
// value; these checks say what was wrong and where, as
// 'Keyboard "kbd_Upper": Channel "x" is not an integer'.

void appendLayoutError (juce::StringArray& errors, const LayoutParameter&, const juce::String& message);

// Each attribute of the element that is present but does not start with an
// integer (optional sign and digits), a number, or a colour's hexadecimal
// digits.
void checkIntegerAttributes (juce::StringArray& errors, const LayoutParameter&, const juce::XmlElement&,
                             std::initializer_list<const char*> attributeNames);
void checkNumberAttributes (juce::StringArray& errors, const LayoutParameter&, const juce::XmlElement&,
                            std::initializer_list<const char*> attributeNames);
void checkColourAttributes (juce::StringArray& errors, const LayoutParameter&, const juce::XmlElement&,
                            std::initializer_list<const char*> attributeNames);

// A Width or Height of 0 or less. Returns whether the size is usable.
bool checkLayoutSize (juce::StringArray& errors, const LayoutParameter&);

// A Min that is not below Max, or a Default outside Min..Max. Returns the
// parameter with a range a slider can use (Max = Min + 1 when it was not
// above Min) and the Default clamped into it.
LayoutParameter checkLayoutRange (juce::StringArray& errors, const LayoutParameter&);

// An integer attribute outside lowest..highest; returns the value clamped.
int checkLayoutLimits (juce::StringArray& errors, const LayoutParameter&, const char* attributeName,
                       int value, int lowest, int highest);
