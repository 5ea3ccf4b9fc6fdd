/*
 * Tests the program XML helpers: how a parameter value is written as an attribute, which stored
 * values are applied and how they are limited, and how a program element's children are applied to
 * a host's parameters. A stored double passes through valueToApply, which caps it at 1 and yields
 * no value for negatives, NaN and infinities. applyParameterElements applies each child in
 * document order and skips ids a lock predicate accepts.
 */
#include "parameters/ProgramXml.h"
#include "parameters/StoredFiles.h"
#include "support/TestParameterHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (ProgramXml, NumbersAreWrittenInTheWritersDoubleForm)
{
    struct Case { float value; const char* text; };
    const Case cases[] = {
        { 780 * 0.001f, "0.7800000309944153" },   // a 0..1 parameter set to 0.78 (steps of 0.001)
        { 0.78f, "0.7799999713897705" },
        { 0.5f, "0.5" },
        { 0.1f, "0.1000000014901161" },
        { 1.0f, "1.0" },
        { 0.0f, "0.0" },
        { 0.05f, "0.05000000074505806" },
        { 1.0e-6f, "9.999999974752427e-7" },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement element ("Parameter");
        // The float is widened to double before writing, so the text shows the float's exact
        // binary value: 0.78f is written as "0.7799999713897705", not "0.78".
        element.setAttribute ("Value", (double) c.value);
        EXPECT_EQ (element.getStringAttribute ("Value"), c.text) << c.value;
    }
}

TEST (ProgramXml, ValuesToApplyAreClampedAndNonNumbersDropped)
{
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case { double stored; bool applied; float value; };
    const Case cases[] = {
        { 0.25, true, 0.25f },
        { 0.0, true, 0.0f },
        { 1.0, true, 1.0f },
        { 1.5, true, 1.0f },             // above the range: clamped
        { 1.0e300, true, 1.0f },         // beyond float: clamped, not infinite
        { -0.5, false, 0.0f },           // negative: "no numeric value"
        { -1.0e300, false, 0.0f },
        { std::nan (""), false, 0.0f },
        { inf, false, 0.0f },
        { -inf, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto value = ProgramXml::valueToApply (c.stored);
        ASSERT_EQ (value.has_value(), c.applied) << c.stored;
        if (c.applied)
        {
            // An exact comparison holds because each expected float is the stored value, or 1.0f
            // after capping.
            EXPECT_EQ (*value, c.value) << c.stored;
        }
    }

    // As read from attributes: a missing Value reads 0, text that is not a number too.
    juce::XmlElement element ("Parameter");
    EXPECT_EQ (ProgramXml::readValueToApply (element), 0.0f);
    element.setAttribute ("Value", "nan");
    // The text "nan" reads as NaN, which yields no value, while text that is not a number reads as
    // 0 and is applied.
    EXPECT_FALSE (ProgramXml::readValueToApply (element).has_value());
    element.setAttribute ("Value", "not a number");
    EXPECT_EQ (ProgramXml::readValueToApply (element), 0.0f);
}

TEST (ProgramXml, AppliesChildrenInParameterOrderWithLaterRepeatsWinning)
{
    TestParameterHost host;
    const auto program = StoredFiles::parseXml (
        "<Program>"
        "<Parameter ID=\"sld_Volume\" Value=\"0.2\"/>"
        "<Other ID=\"sld_Bass\" Value=\"0.9\"/>"              // any tag counts
        "<Parameter ID=\"sld_Volume\" Value=\"0.7\"/>"
        "<Parameter ID=\"sld_Treble\" Value=\"-1\"/>"
        "<Parameter ID=\"sld_Mid\" Value=\"4\"/>"
        "<Parameter ID=\"no_SuchParameter\" Value=\"0.3\"/>"
        "</Program>");
    ASSERT_NE (program, nullptr);

    // Treble's stored value is -1, which yields no value, so its value from before the apply must
    // stay.
    const float treble = host.value ("sld_Treble");
    ProgramXml::applyParameterElements (*program, host.getParameters());

    EXPECT_FLOAT_EQ (host.value ("sld_Volume"), 0.7f);
    // Both Volume children are applied in order, giving two notifications, and the later 0.7 wins.
    EXPECT_EQ (host.notificationsFor ("sld_Volume"), 2);
    EXPECT_FLOAT_EQ (host.value ("sld_Bass"), 0.9f);
    EXPECT_FLOAT_EQ (host.value ("sld_Treble"), treble);
    EXPECT_FLOAT_EQ (host.value ("sld_Mid"), 1.0f);
    // Four notifications: Volume twice, Bass, and Mid (4 capped to 1); Treble and the unknown id
    // add none.
    EXPECT_EQ (host.totalNotifications(), 4);

    // A lock predicate keeps its parameters.
    host.set ("sld_Volume", 0.1f);
    // The predicate accepts sld_Volume, so its 0.1 survives even though the program sets 0.2 and
    // then 0.7.
    ProgramXml::applyParameterElements (*program, host.getParameters(),
                                        [] (const juce::String& id) { return id == "sld_Volume"; });
    EXPECT_FLOAT_EQ (host.value ("sld_Volume"), 0.1f);
}
