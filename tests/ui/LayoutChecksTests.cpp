#include "ui/LayoutChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
LayoutParameter knob (double minimum, double maximum, double defaultValue, double step = 0.0)
{
    LayoutParameter p;
    p.type = "ImgKnob";
    p.id = "k";
    p.minimum = minimum;
    p.maximum = maximum;
    p.defaultValue = defaultValue;
    p.step = step;
    return p;
}
}

TEST (LayoutChecks, AttributeTextsThatDoNotReadAsTheirKindAreNamedWithWhatTheyReadAs)
{
    struct Case { LayoutAttributeKind kind; const char* text; const char* fault; };
    constexpr auto whole = LayoutAttributeKind::wholeNumber;
    constexpr auto number = LayoutAttributeKind::number;
    constexpr auto colour = LayoutAttributeKind::colour;

    const Case cases[] =
    {
        { whole,  " -12 ",      "" },
        { whole,  "007",        "" },
        { whole,  "nine",       "is not a whole number; read as 0" },
        { whole,  "+5",         "" },
        { whole,  "- 5",        "is not a whole number; read as 0" },
        { whole,  "12.5",       "is not a whole number; read as 12" },
        { whole,  "0x10",       "is not a whole number; read as 0" },
        { whole,  "",           "is not a whole number; read as 0" },
        { number, "-.5",        "" },
        { number, "+1e3",       "" },
        { number, "1.5x",       "is not a number; read as 1.5" },
        { number, "wide",       "is not a number; read as 0" },
        { number, "-",          "is not a number; read as 0" },
        { number, "nan",        "is not a number; read as nan" },
        { colour, "0xFF202020", "" },
        { colour, "",           "" },                                   // not given
        { colour, "303030",     "has fewer than eight hexadecimal digits; read as transparent" },
        { colour, "zz",         "has fewer than eight hexadecimal digits; read as transparent" },
    };

    LayoutParameter p;
    p.type = "Keyboard";
    p.id = "kbd";

    for (auto& c : cases)
    {
        juce::XmlElement element ("Keyboard");
        element.setAttribute ("Value", c.text);
        juce::StringArray errors;
        checkLayoutAttributes (errors, p, element, { { "Value", c.kind }, { "Absent", c.kind } });

        auto expected = juce::String (c.fault).isEmpty()
                            ? juce::StringArray()
                            : juce::StringArray ("Keyboard \"kbd\": Value \"" + juce::String (c.text) + "\" " + c.fault);
        EXPECT_EQ (errors, expected) << "\"" << c.text << "\": " << errors.joinIntoString ("\n");
    }
}

TEST (LayoutChecks, RangesAreMadeUsableAsEachControlExpects)
{
    constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr auto widened = EmptyLayoutRange::widened;
    constexpr auto heldAtMin = EmptyLayoutRange::heldAtMin;

    struct Case
    {
        LayoutParameter given;
        EmptyLayoutRange empty;
        double minimum, maximum, defaultValue, step;
        bool movable;
        const char* fault;
    };

    const Case cases[] =
    {
        { knob (0, 10, 5, 1),         widened,    0,  10,  5,    1,  true,  nullptr },
        { knob (1, 1, 1.5),           widened,    1,  2,   1.5,  0,  true,  "Min 1 is not below Max 1; using 1..2" },
        { knob (1, 1, 1.5),           heldAtMin,  1,  2,   1,    0,  false, "Min 1 is not below Max 1; the control shows Min and does not move" },
        { knob (3, 1, 9),             widened,    3,  4,   4,    0,  true,  "Min 3 is not below Max 1; using 3..4" },
        { knob (0, 1, 3),             heldAtMin,  0,  1,   1,    0,  true,  "Default 3 is outside Min..Max (0..1); using 1" },
        { knob (notANumber, 1, 0.5),  widened,    0,  1,   0.5,  0,  true,  "Min is not a finite number; using 0" },
        { knob (2, HUGE_VAL, 2),      heldAtMin,  2,  3,   2,    0,  true,  "Max is not a finite number; using Min + 1" },
        { knob (0, 1, notANumber),    widened,    0,  1,   0,    0,  true,  "Default is not a finite number; using Min" },
        { knob (0, 1, 0, -1),         widened,    0,  1,   0,    0,  true,  "Step is not a number of 0 or more; using 0 (continuous)" },
    };

    for (auto& c : cases)
    {
        juce::StringArray errors;
        auto checked = checkLayoutRange (errors, c.given, c.empty);
        SCOPED_TRACE (errors.joinIntoString ("\n").toStdString());

        EXPECT_EQ (checked.parameter.minimum, c.minimum);
        EXPECT_EQ (checked.parameter.maximum, c.maximum);
        EXPECT_EQ (checked.parameter.defaultValue, c.defaultValue);
        EXPECT_EQ (checked.parameter.step, c.step);
        EXPECT_EQ (checked.movable, c.movable);
        EXPECT_EQ (errors, c.fault == nullptr ? juce::StringArray()
                                              : juce::StringArray (juce::String ("ImgKnob \"k\": ") + c.fault));
    }
}
